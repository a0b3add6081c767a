/*
 * Turns a failure message of the scanner's machinery into a compiler exception; a null message
 * leaves just the prefix.
 */
#include "frontend/tesk_scanner_failure.hpp"

#include <string>

#include "foundation/exception.hpp"

namespace tarvek::detail {

void teskScannerFailure(const char* message) {
    BOOST_THROW_EXCEPTION(RIZUZCompilerException(
        std::string("Lexer error while parsing sequence: ") + (message != nullptr ? message : "")));
}

}  // namespace tarvek::detail
