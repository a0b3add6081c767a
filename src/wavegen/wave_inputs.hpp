#pragma once

// What the functions that combine or edit waveforms share: the number of
// frames a signal really holds, and the budget check of a result's size.

#include <algorithm>
#include <cstdint>
#include <string>

#include "waveform/signal.hpp"
#include "wavegen/sample_budget.hpp"

namespace tarvek::wavegen {

// The frames a signal stands for: its length when it only reserves memory,
// else the whole frames of samples and marker bytes it holds (its length for
// every well-formed signal). Reading stays within what is held.
inline std::uint64_t frames(const Signal& signal) {
    if (signal.reserveOnly || signal.channels == 0) {
        return signal.channels == 0 ? 0 : signal.length;
    }
    const std::uint64_t held =
        std::min(signal.samples.size(), signal.marker.size()) / signal.channels;
    return std::min<std::uint64_t>(signal.length, held);
}

// Refuses a result of `framesCount` frames on `channels` channels beyond the
// budget of generated waveforms.
inline void checkFrames(const SampleBudget& budget, std::uint64_t framesCount,
                        std::uint64_t channels, const std::string& function,
                        std::uint64_t argumentIndex) {
    checkSampleBudget(budget, saturatingProduct(framesCount, channels), function, argumentIndex);
}

// A reserve-only input made to hold its zeros, after its size has passed the
// budget (materialising it costs memory).
inline void materialise(const SampleBudget& budget, Signal& signal, const std::string& function,
                        std::uint64_t argumentIndex) {
    if (signal.reserveOnly) {
        checkFrames(budget, signal.length, signal.channels, function, argumentIndex);
        signal.checkAllocation();
    }
}

}  // namespace tarvek::wavegen
