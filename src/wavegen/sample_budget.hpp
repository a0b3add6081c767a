#pragma once

// The most sample entries (frames x channels) one generated waveform may hold
// (kMaxGeneratedSamples).
// It is far above any waveform an instrument can play from one program and far
// below what would exhaust the memory of the machine that compiles, so a
// length typed by mistake becomes a compiler error instead of an allocation of
// many gigabytes.

#include <cstdint>
#include <string>

#include "foundation/compiler_limits.hpp"

namespace tarvek {

// Throws WaveformGeneratorValueException, naming the function and the limit,
// when `entries` exceeds kMaxGeneratedSamples. `argumentIndex` is the 1-based
// position of the argument that asked for the size, 0 when several did.
void checkSampleBudget(std::uint64_t entries, const std::string& function,
                       std::uint64_t argumentIndex);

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
