#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "waveform/table/cache_line_table.hpp"
#include "waveform/table/gap_tree.hpp"
#include "waveform/table/wave_memory_geometry.hpp"

namespace tarvek {

struct MemoryBlock {
    uint32_t start = 0;
    uint32_t end = 0;     // start + size
    bool valid = false;   // false in the result of a failed search
    bool cached = false;  // the block took free lines of the preload cache
};

class AllocatorException : public std::exception {
  public:
    explicit AllocatorException(const std::string& message) : message_(message) {}
    const char* what() const noexcept override {
        return message_.empty() ? "Allocator Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

// First-fit block allocator of FIFO play mode over [base address, 0xFFFFFFFF).
//
// Gaps are tried in ascending address order: the gap behind each block up to
// the next one, the last up to the limit; the space below the first block is
// never tried. Three placement rules:
//  - join line: a block smaller than a line at the first 64-byte aligned place
//    of a gap whose line the preload cache already holds for that address,
//    without crossing into the next line;
//  - line aligned: at a line (or, above one line, a lines-per-block) boundary,
//    preferably taking free lines of the preload cache for the block's head;
//  - reloading: at a line boundary whose head lines are not held by fixed
//    waveforms.
// A gap index answers "first gap that can hold this" in logarithmic time;
// within a gap the candidate search stops after one full cycle of the preload
// cache, after which no later candidate could succeed.
class MemoryAllocator {
  public:
    MemoryAllocator(const WaveMemoryGeometry& geometry, uint32_t baseAddress);

    // Join line for blocks smaller than a line, else (or when that fails)
    // line aligned. An invalid block when no gap can hold it.
    MemoryBlock allocateCLAligned(uint32_t size);

    // The reloading rule; `fixedLines` are line indices of the preload cache.
    MemoryBlock allocateReloadingCL(uint32_t size, std::set<uint64_t> fixedLines);

    uint64_t freeLines() const { return lines_.freeCount(); }
    const CacheLineTable& cacheLines() const { return lines_; }
    uint32_t baseAddress() const { return baseAddress_; }
    uint32_t limitAddress() const { return limitAddress_; }

    // Every block in ascending address order.
    std::vector<MemoryBlock> blocks() const;
    // End of the block with the highest address; empty while there is none.
    std::optional<uint32_t> lastBlockEnd() const;

  private:
    enum class Rule { joinLine, lineAligned, reloading };
    using Capacity = detail::GapTree::Capacity;

    struct Placement {
        bool found = false;
        uint64_t start = 0;
        bool cached = false;
        uint64_t firstLine = 0;  // lines taken when `lineCount` > 0
        uint64_t lineCount = 0;
    };

    MemoryBlock firstFit(Rule rule, uint64_t size);
    Placement place(Rule rule, uint64_t gapStart, uint64_t gapEnd, uint64_t size) const;
    Capacity capacityFor(Rule rule, uint64_t size) const;
    MemoryBlock commit(int gapId, const Placement& placement, uint64_t size);

    // Placement rules on one gap [g, e).
    Placement joinLine(uint64_t g, uint64_t e, uint64_t size) const;
    Placement lineAligned(uint64_t g, uint64_t e, uint64_t size) const;
    Placement reloading(uint64_t g, uint64_t e, uint64_t size) const;

    // Capacities of a gap: upper bounds of the size each rule can place.
    detail::GapTree::Capacities capacities(uint64_t g, uint64_t e) const;
    uint64_t joinLineRoom(uint64_t g, uint64_t e) const;
    uint64_t alignedRoom(uint64_t g, uint64_t e, uint64_t step) const;
    uint64_t freeLinesRoom(uint64_t g, uint64_t e, uint64_t step, uint64_t window) const;
    uint64_t reloadingRoom(uint64_t g, uint64_t e) const;

    // First candidate from `first` on (stepping one line, below `e`) whose
    // head window of `window` bytes lies on free lines; `e` when none.
    uint64_t firstFreeWindow(uint64_t first, uint64_t e, uint64_t window) const;
    bool windowFree(uint64_t address, uint64_t window, uint64_t& firstLine,
                    uint64_t& lastLine) const;
    // First line-aligned candidate from `first` on whose head lines below `e`
    // avoid the fixed lines; `e` when none.
    uint64_t firstClearOfFixed(uint64_t first, uint64_t e) const;
    bool clearOfFixed(uint64_t address, uint64_t e) const;

    uint64_t largeStep() const;
    uint64_t lineOf(uint64_t address) const;

    WaveMemoryGeometry geometry_;
    uint32_t baseAddress_;
    uint32_t limitAddress_ = 0xFFFFFFFFu;
    uint64_t cycle_ = 0;  // candidates after which line positions repeat
    CacheLineTable lines_;
    detail::GapTree gaps_;
    std::set<uint64_t> fixedLines_;
    bool fixedLinesKnown_ = false;
};

}  // namespace tarvek
