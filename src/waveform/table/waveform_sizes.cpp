/*
 * Turns a sample count into the bytes it takes in waveform memory. The length is first padded by
 * alignedLength, then bytesFor multiplies it by channels and bits and rounds up to whole bytes,
 * saturating at 64 bits. payloadBytes, allocationBytes and checkLengthFits all go through that one
 * computation, so they agree on the size of a waveform. The last two enforce the 32-bit limit by
 * throwing.
 */
#include "waveform/table/waveform_sizes.hpp"

#include <algorithm>
#include <string>

#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {

namespace {

constexpr uint64_t kLimit32 = 0xFFFFFFFFu;

uint64_t positive(int32_t v) {
    return v > 0 ? static_cast<uint64_t>(v) : 0;
}

uint64_t bytesFor(uint64_t length, uint16_t channels, const DeviceConstants& constants) {
    // The factors have at most 64, 16 and 31 bits, so the product cannot overflow 128 bits. With
    // granularity 8 and 16-bit samples, 500 samples on 2 channels give 504 x 2 x 16 = 16128 bits,
    // or 2016 bytes.
    const unsigned __int128 bits =
        static_cast<unsigned __int128>(alignedLength(length, constants)) * channels *
        positive(constants.bitsPerSample);
    const unsigned __int128 bytes = (bits + 7) / 8;
    return bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

[[noreturn]] void tooLarge(const Waveform& wave, uint64_t length) {
    throw WavetableException("waveform '" + wave.name + "' of " + std::to_string(length) +
                             " samples on " + std::to_string(wave.signal.channels) +
                             " channels exceeds the 32-bit size of the waveform memory");
}

}  // namespace

uint64_t alignedLength(uint64_t length, const DeviceConstants& constants) {
    if (length == 0) {
        return 0;
    }
    const uint64_t granularity = std::max<uint64_t>(positive(constants.lengthGranularity), 1);
    const uint64_t rest = length % granularity;
    // The room left is compared before the addition, because the sum itself could wrap. For length
    // 500 and granularity 8 the rest is 4, so 4 are added.
    const uint64_t rounded =
        rest == 0 ? length
                  : (length > UINT64_MAX - (granularity - rest) ? UINT64_MAX
                                                                : length + (granularity - rest));
    // The minimum comes after the rounding: with granularity 48 and minimum 96, a length of 10
    // becomes 48 and then 96.
    return std::max(rounded, positive(constants.fillerWaveLength));
}

uint64_t payloadBytes(const Waveform& wave) {
    return bytesFor(wave.signal.length, wave.signal.channels, *wave.constants);
}

uint32_t allocationBytes(const Waveform& wave) {
    const uint64_t bytes = payloadBytes(wave);
    // 0xFFFFFFC0 is the largest multiple of 64 in 32 bits, so a larger payload would round up past
    // the limit and the cast would truncate it.
    if (bytes > kLimit32 - 63) {
        tooLarge(wave, wave.signal.length);
    }
    return static_cast<uint32_t>(roundUpTo(bytes, 64));
}

void checkLengthFits(const Waveform& wave, uint64_t length) {
    if (bytesFor(length, wave.signal.channels, *wave.constants) > kLimit32) {
        tooLarge(wave, length);
    }
}

WaveMemoryGeometry geometryOf(const DeviceConstants& c) {
    // The values are matched by position, so their order has to follow the member order of
    // WaveMemoryGeometry.
    return {c.waveformMemoryBytes, c.cacheLineBytes, c.loadBlockLines, c.linesPerBlock,
            c.allocationAlignment};
}

}  // namespace tarvek
