#pragma once

// What the built-ins of one compilation share with each other and hand to
// the driver after evaluation: the trigger source the program chose, the
// device options it relied on, the waveform names it indexed, and whatever
// further state a group of built-ins keeps across calls.

#include <set>
#include <string>
#include <unordered_set>

namespace tarvek {

struct BuiltinState {
    // 0 none, 1 digital I/O triggering, 2 Telar triggering.
    int triggerSource = 0;
    // The device options the program relied on.
    std::set<std::string> usedOptions;
    // The names given to waveforms by assignWaveIndex.
    std::unordered_set<std::string> indexedWaveNames;
};

}  // namespace tarvek
