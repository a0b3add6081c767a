// Playing waveforms: playWave and its indexed, immediate and auxiliary
// forms, silence and hold plays, plays on a digital trigger, prefetch and
// explicit wave indices.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"assignWaveIndex", "assignWaveIndex", nullptr, allBut(vardelQa)},
    {"prefetch", "prefetch", nullptr, quensa},
    {"prefetchIndexed", "prefetchIndexed", nullptr, none, {}, true},
    {"playWave", "playWave", nullptr, allBut(vardelQa)},
    {"playWaveNow", "playWaveNow", nullptr, baltorFendral, {}, true},
    {"playWaveIndexed", "playWaveIndexed", nullptr, baltorFendral, {}, true},
    {"playWaveIndexedNow", "playWaveIndexedNow", nullptr, baltorFendral, {}, true},
    {"playAuxWave", "playAuxWave", nullptr, baltorFendral},
    {"playAuxWaveIndexed", "playAuxWaveIndexed", nullptr, baltorFendral},
    {"playWaveDigTrigger", "playWaveDigTrigger", nullptr, quensa},
    {"playZero", "playZero", nullptr, all},
    {"playHold", "playHold", nullptr, sgKinds},
};

}  // namespace

std::span<const BuiltinRow> playBuiltinRows() { return kRows; }

}  // namespace tarvek
