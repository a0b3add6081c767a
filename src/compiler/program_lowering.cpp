#include "compiler/program_lowering.hpp"

#include <boost/throw_exception.hpp>

#include "foundation/exception.hpp"

namespace tarvek {

LoweredProgram lowerProgram(const LoweringRequest&) {
    BOOST_THROW_EXCEPTION(
        RIZUZCompilerException("evaluation of Tesk programs is not supported yet"));
}

}  // namespace tarvek
