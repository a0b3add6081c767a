/*
 * Computes which oscillators a core may use and how sequencers and sine generators are numbered
 * across a device group. The mask check builds on the core's own mask, and the generator number on
 * the sequencer number.
 */
#include "nodes/oscillator_grouping.hpp"

namespace tarvek {

std::optional<std::uint32_t> tavikCoreOscillators(std::int64_t deviceCount, std::int64_t awgIndex,
                                                  bool multiFrequency) {
    // Oscillators per device of the group; the group's cores split them.
    const std::int64_t perDevice = multiFrequency ? 4 : 1;
    std::int64_t cores = 0;
    switch (deviceCount) {
        case 1:
            cores = 4;
            break;
        case 2:
            cores = 2;
            break;
        case 4:
            // One core owns every oscillator here, so awgIndex is ignored.
            return multiFrequency ? 0xFFFFu : 0xFu;
        default:
            return std::nullopt;
    }
    if (awgIndex < 0 || awgIndex >= cores) {
        return std::nullopt;
    }
    const std::int64_t width = perDevice * deviceCount;
    const std::uint64_t own = (std::uint64_t{1} << width) - 1;
    // With two devices, multi-frequency and core 1, the width is 8 and 0xFF moves up to 0xFF00.
    return static_cast<std::uint32_t>(own << (width * awgIndex));
}

bool tavikOscillatorMaskAllowed(std::uint32_t mask, std::int64_t deviceCount,
                                std::int64_t awgIndex, bool multiFrequency) {
    const std::uint32_t limit = multiFrequency ? 0xFFFFu : 0xFu;
    if (mask > limit) {
        return false;
    }
    const auto own = tavikCoreOscillators(deviceCount, awgIndex, multiFrequency);
    // An empty result refuses even mask 0.
    return own && (mask & ~*own) == 0;
}

std::int64_t sequencerNumber(std::int64_t deviceIndex, std::int64_t deviceCount,
                             std::int64_t awgIndex) {
    // Devices vary fastest: with two devices, core 1 of device 0 is number 2.
    return deviceIndex + deviceCount * awgIndex;
}

std::int64_t tavikSineGenerator(std::int64_t generator, std::int64_t deviceIndex,
                                std::int64_t deviceCount, std::int64_t awgIndex) {
    return generator + 2 * sequencerNumber(deviceIndex, deviceCount, awgIndex);
}

}  // namespace tarvek
