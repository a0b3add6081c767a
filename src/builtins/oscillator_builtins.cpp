// Oscillator phase, gain and frequency, and frequency sweeps.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"resetOscPhase", "resetOscPhase", nullptr, allBut(baltor)},
    {"setSinePhase", "setSinePhase", nullptr, sgKinds},
    {"incrementSinePhase", "incrementSinePhase", nullptr, sgKinds},
    {"setWaveGain", "setWaveGain", nullptr, newest},
    {"incrementWaveGain", "incrementWaveGain", nullptr, newest},
    {"configFreqSweep", "configFreqSweep", nullptr, allBut(baltor | quensa | fendral)},
    {"setSweepStep", "setSweepStep", nullptr, allBut(baltor | quensa | fendral)},
    {"setOscFreq", "setOscFreq", nullptr, allBut(baltor | quensa | fendral)},
};

}  // namespace

std::span<const BuiltinRow> oscillatorBuiltinRows() { return kRows; }

}  // namespace tarvek
