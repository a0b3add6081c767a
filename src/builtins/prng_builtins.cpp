// The sequencer's pseudo-random number generator.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"setPRNGSeed", "setPRNGSeed", nullptr, sgKinds},
    {"getPRNGValue", "getPRNGValue", nullptr, sgKinds},
    {"setPRNGRange", "setPRNGRange", nullptr, sgKinds},
};

}  // namespace

std::span<const BuiltinRow> prngBuiltinRows() { return kRows; }

}  // namespace tarvek
