#pragma once

#include <cstdint>
#include <vector>

#include "waveform/table/wave_memory_geometry.hpp"

namespace tarvek {

// The preload cache seen as a direct-mapped cache over the 32-bit waveform
// address space: one entry per line of waveform memory, holding the start
// address of the address-space line that the line now holds, or
// `unusedCacheLine` while it is free. Lines are only ever taken, never freed.
class CacheLineTable {
  public:
    explicit CacheLineTable(uint64_t lineCount);

    uint64_t size() const { return entries_.size(); }
    uint64_t freeCount() const { return freeCount_; }
    uint32_t entry(uint64_t line) const { return entries_[line]; }
    bool isFree(uint64_t line) const { return entries_[line] == unusedCacheLine; }
    const std::vector<uint32_t>& entries() const { return entries_; }

    // True when every line of [first, last] is free; `last` < size().
    // Logarithmic in the table size, so long preload windows stay cheap.
    bool rangeFree(uint64_t first, uint64_t last) const;

    // Gives the lines [first, last] the consecutive line start addresses
    // beginning at `lineStart`. The lines must be free.
    void take(uint64_t first, uint64_t last, uint32_t lineStart, uint32_t lineBytes);

  private:
    uint64_t takenBefore(uint64_t end) const;  // taken lines in [0, end)

    std::vector<uint32_t> entries_;
    std::vector<uint32_t> taken_;  // Fenwick tree of taken-line counts
    uint64_t freeCount_;
};

}  // namespace tarvek
