#pragma once

#include <cstdint>

namespace tarvek {

// Marks a free entry of the preload line table.
inline constexpr uint32_t unusedCacheLine = 0xFFFFFFFFu;

// The device constants that shape waveform memory allocation.
struct WaveMemoryGeometry {
    uint32_t waveformMemoryBytes = 0;
    uint32_t cacheLineBytes = 0;
    uint32_t loadBlockLines = 0;
    uint32_t linesPerBlock = 0;
    uint32_t allocationAlignment = 0;

    // Lines of the preload cache; none when the memory is smaller than a line.
    uint64_t lineCount() const {
        return cacheLineBytes == 0 ? 0 : waveformMemoryBytes / cacheLineBytes;
    }
};

// Rounding by division, so line sizes that are not powers of two (48 bytes)
// round correctly. `step` 0 leaves the value unchanged.
constexpr uint64_t roundUpTo(uint64_t value, uint64_t step) {
    if (step == 0) {
        return value;
    }
    const uint64_t rest = value % step;
    return rest == 0 ? value : value + (step - rest);
}

constexpr uint64_t roundDownTo(uint64_t value, uint64_t step) {
    return step == 0 ? value : value - value % step;
}

}  // namespace tarvek
