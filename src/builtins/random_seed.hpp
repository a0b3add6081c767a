#pragma once

// Reseeding of the compilation's random engine from the operating system's
// random source, so that random waveforms made after it differ from one
// compilation to the next.

#include <cstdint>
#include <limits>
#include <random>

namespace tarvek {

// One value from the whole 64-bit range, drawn from `device` (which may
// deliver narrower words: then the first draw gives the upper bits).
template <typename Device>
std::uint64_t drawSeed(Device& device) {
    std::uniform_int_distribution<std::uint64_t> whole(0,
                                                       std::numeric_limits<std::uint64_t>::max());
    return whole(device);
}

// Seeds `engine` with one value drawn from "/dev/urandom". The device's
// failure to open (std::system_error) passes to the caller.
void seedRandom(std::mt19937_64& engine);

}  // namespace tarvek
