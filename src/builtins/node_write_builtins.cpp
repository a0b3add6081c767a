// Writing instrument settings by node path.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"setInt", "setInt", nullptr, baltor | quensa | fendral},
    {"setDouble", "setDouble", nullptr, baltor | quensa | fendral},
};

}  // namespace

std::span<const BuiltinRow> nodeWriteBuiltinRows() { return kRows; }

}  // namespace tarvek
