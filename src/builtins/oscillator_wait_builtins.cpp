// Waiting for an oscillator's phase or a demodulator's sample.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"waitOscPhaseOfDemod", "waitDemodOscPhase", nullptr, baltor, {"waitDemodOscPhase", nullptr}},
    {"waitDemodOscPhase", "waitDemodOscPhase", nullptr, baltor},
    {"waitSineOscPhase", "waitSineOscPhase", nullptr, sgKinds},
    {"waitDemodSample", "waitDemodSample", nullptr, baltor},
};

}  // namespace

std::span<const BuiltinRow> oscillatorWaitBuiltinRows() { return kRows; }

}  // namespace tarvek
