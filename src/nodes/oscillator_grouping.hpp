#pragma once

// How the oscillators and sine generators of a Tavik instrument are divided
// among its AWG cores. The channel grouping (1, 2 or 4 devices per group,
// that is four, two or one core) decides which oscillators a core may use:
// 4 oscillators in all, 16 with the multi-frequency option. All index
// arithmetic is done in 64 bits; a core index outside the grouping has no
// oscillators.

#include <cstdint>
#include <optional>

namespace tarvek {

// The mask of the oscillators that core `awgIndex` drives; none when the
// grouping has no such core (or `deviceCount` is not 1, 2 or 4).
std::optional<std::uint32_t> tavikCoreOscillators(std::int64_t deviceCount, std::int64_t awgIndex,
                                                  bool multiFrequency);

// Whether core `awgIndex` may reset the oscillators of `mask`: the mask
// lies within the instrument's oscillators and names only the core's own.
bool tavikOscillatorMaskAllowed(std::uint32_t mask, std::int64_t deviceCount,
                                std::int64_t awgIndex, bool multiFrequency);

// The number of the sequencer of device `deviceIndex` of core `awgIndex`
// in a group of `deviceCount` devices: deviceIndex + deviceCount × awgIndex.
std::int64_t sequencerNumber(std::int64_t deviceIndex, std::int64_t deviceCount,
                             std::int64_t awgIndex);

// The instrument-wide number of sine generator `generator` (0 or 1) of that
// sequencer: generator + 2 × sequencerNumber.
std::int64_t tavikSineGenerator(std::int64_t generator, std::int64_t deviceIndex,
                                std::int64_t deviceCount, std::int64_t awgIndex);

}  // namespace tarvek
