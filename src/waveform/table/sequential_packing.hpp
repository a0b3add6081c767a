#pragma once

#include <cstdint>

#include "waveform/table/cache_line_table.hpp"
#include "waveform/table/wave_memory_geometry.hpp"

namespace tarvek {

// Normal-mode placement: waveforms packed one after another into the address
// space. A waveform that follows one of at most a line and still fits into the
// rest of the current line shares it; every other waveform starts a new line.
// Offsets are 64-bit; the caller checks that the final addresses fit 32 bits.
class SequentialPacker {
  public:
    explicit SequentialPacker(uint32_t lineBytes) : lineBytes_(lineBytes) {}

    struct Slot {
        uint64_t offset;
        bool startsLine;  // the waveform was moved to a line boundary
    };

    Slot place(uint64_t size);

    uint64_t endOffset() const { return offset_; }
    uint64_t count() const { return count_; }

    // Where the waveform area starts: 0 for mapped placement; otherwise behind
    // room for the 52-byte ELF header and one 32-byte program header per
    // waveform plus one for the code, rounded up to a line.
    uint64_t areaStart(bool mapped) const;

  private:
    uint64_t lineBytes_;
    uint64_t offset_ = 0;
    uint64_t count_ = 0;
    uint64_t previousSize_ = 0;
};

// Normal-mode preload: the head of each waveform, at most `loadBlockLines`
// lines, is reserved in the preload cache when all of those lines are free.
class PreloadReservation {
  public:
    explicit PreloadReservation(const WaveMemoryGeometry& geometry)
        : geometry_(geometry), lines_(geometry.lineCount()) {}

    // Reserves the head of `bytes` bytes at `address`; true when reserved.
    bool reserveHead(uint64_t address, uint64_t bytes);

    const CacheLineTable& cacheLines() const { return lines_; }

  private:
    WaveMemoryGeometry geometry_;
    CacheLineTable lines_;
};

}  // namespace tarvek
