#pragma once

// The size check every waveform function makes before it allocates a result:
// the samples of one waveform and of all waveforms of a program are bounded
// (SampleBudget of the front-end table, with the bounds of the compiler's
// limits), so a length typed by mistake becomes a compiler error at its line
// instead of an allocation of many gigabytes.

#include <cstdint>
#include <string>

#include "foundation/compiler_limits.hpp"
#include "waveform/table/sample_budget.hpp"

namespace tarvek {

// Throws WaveformGeneratorValueException, naming the function and the limit,
// when a result of `entries` sample entries (frames x channels) would not fit
// `budget`. `argumentIndex` is the 1-based position of the argument that
// asked for the size, 0 when several did.
void checkSampleBudget(const SampleBudget& budget, std::uint64_t entries,
                       const std::string& function, std::uint64_t argumentIndex);

// a x b, saturated at UINT64_MAX, for size computations that are checked
// against the budget afterwards.
inline std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

inline std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

}  // namespace tarvek
