/*
 * Lays waveforms out one after another, then reserves preload cache lines for their heads. Offsets
 * from place are relative to areaStart, which depends on the number of waveforms placed, so it is
 * final only after the last place call. Reservations need the final addresses and so come last.
 */
#include "waveform/table/sequential_packing.hpp"

#include <algorithm>

namespace tarvek {

SequentialPacker::Slot SequentialPacker::place(uint64_t size) {
    bool startsLine = false;
    const bool sharesLine = count_ > 0 && previousSize_ <= lineBytes_ &&
                            offset_ + size <= roundUpTo(offset_, lineBytes_);
    if (!sharesLine) {
        offset_ = roundUpTo(offset_, lineBytes_);
        startsLine = true;
    }
    const Slot slot{offset_, startsLine};
    offset_ += size;
    ++count_;
    previousSize_ = size;
    return slot;
}

uint64_t SequentialPacker::areaStart(bool mapped) const {
    if (mapped) {
        return 0;
    }
    return roundUpTo(84 + 32 * count_, lineBytes_);
}

bool PreloadReservation::reserveHead(uint64_t address, uint64_t bytes) {
    if (bytes == 0 || lines_.size() == 0) {
        return false;
    }
    const uint64_t memory = geometry_.waveformMemoryBytes;
    const uint64_t lineBytes = geometry_.cacheLineBytes;
    const uint64_t window = std::min(bytes, uint64_t{geometry_.loadBlockLines} * lineBytes);
    const uint64_t offset = address % memory;
    if (offset + window > memory) {
        return false;
    }
    // Reached only when loadBlockLines is 0; at offset 0 the `- 1` below would wrap around.
    if (window == 0) {
        return true;
    }
    const uint64_t first = offset / lineBytes;
    const uint64_t last = (offset + window - 1) / lineBytes;
    if (last >= lines_.size() || !lines_.rangeFree(first, last)) {
        return false;
    }
    lines_.take(first, last, static_cast<uint32_t>(roundDownTo(address, lineBytes)),
                geometry_.cacheLineBytes);
    return true;
}

}  // namespace tarvek
