/*
 * Places blocks first-fit in a 32-bit address range and tracks which preload-cache lines are held
 * for which addresses. For each request `firstFit` asks the gap index for the lowest gap whose
 * stored capacity reaches the size, a placement rule looks for an exact start in it, and `commit`
 * records the block. Capacities are upper bounds: the index may offer a gap that then fails, but
 * must not hide one that would fit. A change to a placement rule therefore needs the same change
 * in its room function. Addresses are computed in 64 bits because rounding up near the limit can
 * pass 0xFFFFFFFF.
 */
#include "waveform/table/memory_allocator.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

namespace tarvek {

namespace {
constexpr uint64_t atLeastOne(uint64_t v) {
    return v == 0 ? 1 : v;
}
}  // namespace

MemoryAllocator::MemoryAllocator(const WaveMemoryGeometry& geometry, uint32_t baseAddress)
    : geometry_(geometry), baseAddress_(baseAddress), lines_(geometry.lineCount()) {
    if (geometry_.cacheLineBytes == 0) {
        throw AllocatorException("the cache line size of the device is 0");
    }
    const uint64_t memory = geometry_.waveformMemoryBytes;
    if (memory != 0) {
        // Number of line steps until the offset in the memory repeats. With 10240 bytes and
        // 4096-byte lines the offsets run 0, 4096, 8192, 2048, 6144 and then 0 again: 10240 / gcd
        // 2048 = 5.
        cycle_ = memory / std::gcd(memory, uint64_t{geometry_.cacheLineBytes});
    }
}

// Start step for blocks above one line, for example 2 * 4096 = 8192. Zero lines per block count as
// one, which keeps the rounding step non-zero.
uint64_t MemoryAllocator::largeStep() const {
    return uint64_t{geometry_.cacheLineBytes} * atLeastOne(geometry_.linesPerBlock);
}

// Divides by the memory size, which must not be 0. If the memory ends in a partial line the index
// can lie past the line table, so check it before a table lookup.
uint64_t MemoryAllocator::lineOf(uint64_t address) const {
    return (address % geometry_.waveformMemoryBytes) / geometry_.cacheLineBytes;
}

MemoryBlock MemoryAllocator::allocateCLAligned(uint32_t size) {
    if (size == 0) {
        throw AllocatorException("cannot allocate an empty block");
    }
    if (size < geometry_.cacheLineBytes) {
        const MemoryBlock joined = firstFit(Rule::joinLine, size);
        if (joined.valid) {
            return joined;
        }
    }
    return firstFit(Rule::lineAligned, size);
}

MemoryBlock MemoryAllocator::allocateReloadingCL(uint32_t size, std::set<uint64_t> fixedLines) {
    if (size == 0) {
        throw AllocatorException("cannot allocate an empty block");
    }
    // Reloading capacities depend on the fixed set, so a new set makes the stored ones stale. The
    // flag covers the first call: until then gaps carry a reloading capacity of 0, and an empty
    // set would equal the initial `fixedLines_` and skip the refresh.
    if (!fixedLinesKnown_ || fixedLines != fixedLines_) {
        fixedLines_ = std::move(fixedLines);
        fixedLinesKnown_ = true;
        for (int id : gaps_.inOrder()) {
            const auto& gap = gaps_.gap(id);
            gaps_.setCapacity(id, Capacity::reloading,
                              static_cast<uint32_t>(reloadingRoom(gap.start, gap.end)));
        }
    }
    return firstFit(Rule::reloading, size);
}

// An index entry describes a block together with the gap behind it: the block is [blockStart,
// start), the gap [start, end). A block with no space behind it keeps its entry, with an empty
// gap.
std::vector<MemoryBlock> MemoryAllocator::blocks() const {
    std::vector<MemoryBlock> out;
    for (int id : gaps_.inOrder()) {
        const auto& gap = gaps_.gap(id);
        out.push_back(MemoryBlock{gap.blockStart, gap.start, true, gap.cached});
    }
    return out;
}

std::optional<uint32_t> MemoryAllocator::lastBlockEnd() const {
    const int id = gaps_.last();
    if (id == detail::GapTree::none) {
        return std::nullopt;
    }
    return gaps_.gap(id).start;
}

MemoryAllocator::Capacity MemoryAllocator::capacityFor(Rule rule, uint64_t size) const {
    switch (rule) {
        case Rule::joinLine:
            return Capacity::joinLine;
        case Rule::reloading:
            return Capacity::reloading;
        case Rule::lineAligned:
            break;
    }
    // Sizes up to one line and larger ones start on different steps, so each class has its own
    // bound. Once no line is free, alignment alone decides and the plain aligned capacities apply.
    const bool small = size <= geometry_.cacheLineBytes;
    if (freeLines() == 0) {
        return small ? Capacity::alignedSmall : Capacity::alignedLarge;
    }
    return small ? Capacity::freeLinesSmall : Capacity::freeLinesLarge;
}

// The index holds just the gaps behind blocks, so the first block is placed directly between base
// address and limit. After that, each turn of the loop either returns or lowers one capacity below
// `size`, which is what ends the search.
MemoryBlock MemoryAllocator::firstFit(Rule rule, uint64_t size) {
    if (gaps_.empty()) {
        const Placement placement = place(rule, baseAddress_, limitAddress_, size);
        return placement.found ? commit(detail::GapTree::none, placement, size) : MemoryBlock{};
    }
    const Capacity which = capacityFor(rule, size);
    while (true) {
        const int id = gaps_.findFirst(which, size);
        if (id == detail::GapTree::none) {
            return MemoryBlock{};
        }
        const auto gap = gaps_.gap(id);
        const Placement placement = place(rule, gap.start, gap.end, size);
        if (placement.found) {
            return commit(id, placement, size);
        }
        // The capacity was an upper bound that no longer holds (free lines
        // have been taken since); lower it below this size so the search
        // moves on.
        const uint64_t room = capacities(gap.start, gap.end)[which];
        // `room` is computed for the smallest window of the class and may still reach `size`, so
        // `size - 1` is needed for progress. Larger sizes are not hidden wrongly: they need at
        // least as wide a window and more room. Size 0 was refused earlier, so the subtraction
        // cannot wrap.
        gaps_.setCapacity(id, which, static_cast<uint32_t>(std::min(room, size - 1)));
    }
}

MemoryAllocator::Placement MemoryAllocator::place(Rule rule, uint64_t gapStart, uint64_t gapEnd,
                                                  uint64_t size) const {
    switch (rule) {
        case Rule::joinLine:
            return joinLine(gapStart, gapEnd, size);
        case Rule::lineAligned:
            return lineAligned(gapStart, gapEnd, size);
        case Rule::reloading:
            return reloading(gapStart, gapEnd, size);
    }
    return {};
}

// Splits the gap around the new block: the old entry keeps the part before it, a new entry gets
// the part behind it. The lines are taken first so that the capacities of both parts already count
// them as held. For the first block there is no entry to shorten, and the space below it is given
// up.
MemoryBlock MemoryAllocator::commit(int gapId, const Placement& placement, uint64_t size) {
    const uint64_t lineBytes = geometry_.cacheLineBytes;
    const uint64_t start = placement.start;
    const uint64_t end = start + size;
    uint64_t heldFrom = 0;
    uint64_t heldTo = 0;
    if (placement.lineCount > 0) {
        heldFrom = roundDownTo(start, lineBytes);
        heldTo = heldFrom + placement.lineCount * lineBytes;
        lines_.take(placement.firstLine, placement.firstLine + placement.lineCount - 1,
                    static_cast<uint32_t>(heldFrom), geometry_.cacheLineBytes);
    }

    uint64_t gapEnd = limitAddress_;
    if (gapId != detail::GapTree::none) {
        const auto gap = gaps_.gap(gapId);
        gapEnd = gap.end;
        gaps_.update(gapId, static_cast<uint32_t>(start), capacities(gap.start, start));
    }
    gaps_.insert(detail::GapTree::Gap{static_cast<uint32_t>(start), static_cast<uint32_t>(end),
                                      static_cast<uint32_t>(gapEnd), placement.cached,
                                      capacities(end, gapEnd)});

    if (placement.lineCount > 0) {
        // Gaps whose join-line candidate lies on a line that is held now.
        const uint64_t align = atLeastOne(geometry_.allocationAlignment);
        // A gap start is rounded up before its line is looked up, so starts just below the held
        // range matter too. With alignment 64 and `heldFrom` 4096, a start of 4033 rounds to 4096,
        // while 4032 stays on the line before.
        const uint64_t first = heldFrom >= align ? heldFrom - align + 1 : 0;
        for (int id : gaps_.inRange(first, heldTo - 1)) {
            const auto& gap = gaps_.gap(id);
            // Join room can grow here, unlike the free-line rooms; a stale, lower value would make
            // the search pass over this gap.
            gaps_.setCapacity(id, Capacity::joinLine,
                              static_cast<uint32_t>(joinLineRoom(gap.start, gap.end)));
        }
    }
    return MemoryBlock{static_cast<uint32_t>(start), static_cast<uint32_t>(end), true,
                       placement.cached};
}

// ---- placement rules -------------------------------------------------------

MemoryAllocator::Placement MemoryAllocator::joinLine(uint64_t g, uint64_t e, uint64_t size) const {
    if (joinLineRoom(g, e) < size) {
        return {};
    }
    return Placement{true, roundUpTo(g, geometry_.allocationAlignment), false, 0, 0};
}

MemoryAllocator::Placement MemoryAllocator::lineAligned(uint64_t g, uint64_t e,
                                                        uint64_t size) const {
    const uint64_t lineBytes = geometry_.cacheLineBytes;
    const uint64_t first = roundUpTo(g, size <= lineBytes ? lineBytes : largeStep());
    if (first >= e) {
        return {};
    }
    if (freeLines() == 0) {
        if (e - first < size) {
            return {};
        }
        return Placement{true, first, false, 0, 0};
    }
    // Cache lines are wanted for the head of the block alone. With 4096-byte lines, two per block,
    // a 10000-byte block needs an 8192-byte free window and takes two lines.
    const uint64_t window = std::min(size, uint64_t{geometry_.linesPerBlock} * lineBytes);
    const uint64_t candidate = firstFreeWindow(first, e, window);
    // Later candidates leave even less room, so the gap is given up at once.
    if (candidate >= e || e - candidate < size) {
        return {};
    }
    uint64_t firstLine = 0;
    uint64_t lastLine = 0;
    // Called again for its outputs, the line indices that `commit` takes.
    const bool free = windowFree(candidate, window, firstLine, lastLine);
    (void)free;
    return Placement{true, candidate, true, firstLine, window == 0 ? 0 : lastLine - firstLine + 1};
}

MemoryAllocator::Placement MemoryAllocator::reloading(uint64_t g, uint64_t e, uint64_t size) const {
    const uint64_t first = roundUpTo(g, geometry_.cacheLineBytes);
    if (first >= e) {
        return {};
    }
    const uint64_t candidate = firstClearOfFixed(first, e);
    if (candidate >= e || e - candidate < size) {
        return {};
    }
    return Placement{true, candidate, false, 0, 0};
}

// ---- capacities --------------------------------------------------------------

detail::GapTree::Capacities MemoryAllocator::capacities(uint64_t g, uint64_t e) const {
    const uint64_t lineBytes = geometry_.cacheLineBytes;
    detail::GapTree::Capacities room{};
    // No room exceeds `e`, which is at most 0xFFFFFFFF, so the casts lose nothing.
    room[Capacity::joinLine] = static_cast<uint32_t>(joinLineRoom(g, e));
    room[Capacity::alignedSmall] = static_cast<uint32_t>(alignedRoom(g, e, lineBytes));
    room[Capacity::alignedLarge] = static_cast<uint32_t>(alignedRoom(g, e, largeStep()));
    if (freeLines() > 0) {
        // The least demanding window of each size class, so the room is an
        // upper bound for every size of the class.
        room[Capacity::freeLinesSmall] = static_cast<uint32_t>(freeLinesRoom(g, e, lineBytes, 1));
        room[Capacity::freeLinesLarge] = static_cast<uint32_t>(
            freeLinesRoom(g, e, largeStep(),
                          std::min(lineBytes + 1, uint64_t{geometry_.linesPerBlock} * lineBytes)));
    }
    if (fixedLinesKnown_) {
        room[Capacity::reloading] = static_cast<uint32_t>(reloadingRoom(g, e));
    }
    return room;
}

uint64_t MemoryAllocator::joinLineRoom(uint64_t g, uint64_t e) const {
    if (lines_.size() == 0) {
        return 0;
    }
    const uint64_t lineBytes = geometry_.cacheLineBytes;
    const uint64_t c = roundUpTo(g, geometry_.allocationAlignment);
    if (c >= e) {
        return 0;
    }
    const uint64_t line = lineOf(c);
    if (line >= lines_.size() || lines_.entry(line) != roundDownTo(c, lineBytes)) {
        return 0;
    }
    // A candidate on a boundary gets a whole line: 4096 gives the boundary 8192. One at 2176 gives
    // 4096 and so 1920 bytes of room.
    const uint64_t boundary = (c / lineBytes + 1) * lineBytes;
    return std::min(e, boundary) - c;
}

uint64_t MemoryAllocator::alignedRoom(uint64_t g, uint64_t e, uint64_t step) const {
    const uint64_t first = roundUpTo(g, step);
    return first >= e ? 0 : e - first;
}

uint64_t MemoryAllocator::freeLinesRoom(uint64_t g, uint64_t e, uint64_t step,
                                        uint64_t window) const {
    const uint64_t first = roundUpTo(g, step);
    if (first >= e) {
        return 0;
    }
    const uint64_t candidate = firstFreeWindow(first, e, window);
    return candidate >= e ? 0 : e - candidate;
}

uint64_t MemoryAllocator::reloadingRoom(uint64_t g, uint64_t e) const {
    const uint64_t first = roundUpTo(g, geometry_.cacheLineBytes);
    if (first >= e) {
        return 0;
    }
    const uint64_t candidate = firstClearOfFixed(first, e);
    return candidate >= e ? 0 : e - candidate;
}

// ---- candidate searches ------------------------------------------------------

bool MemoryAllocator::windowFree(uint64_t address, uint64_t window, uint64_t& firstLine,
                                 uint64_t& lastLine) const {
    const uint64_t memory = geometry_.waveformMemoryBytes;
    if (lines_.size() == 0) {
        return false;
    }
    const uint64_t offset = address % memory;
    // The window must not wrap from the end of the memory to its start.
    if (offset + window > memory) {
        return false;
    }
    if (window == 0) {
        return true;
    }
    firstLine = offset / geometry_.cacheLineBytes;
    lastLine = (offset + window - 1) / geometry_.cacheLineBytes;
    return lastLine < lines_.size() && lines_.rangeFree(firstLine, lastLine);
}

uint64_t MemoryAllocator::firstFreeWindow(uint64_t first, uint64_t e, uint64_t window) const {
    // Which lines a candidate tests depends only on its position modulo the
    // memory size, and the line table does not change during the search: once
    // a full cycle of candidates has failed, every later one fails too.
    uint64_t tried = 0;
    for (uint64_t candidate = first; candidate < e && tried < cycle_;
         candidate += geometry_.cacheLineBytes, ++tried) {
        uint64_t firstLine = 0;
        uint64_t lastLine = 0;
        if (windowFree(candidate, window, firstLine, lastLine)) {
            return candidate;
        }
    }
    return e;
}

bool MemoryAllocator::clearOfFixed(uint64_t address, uint64_t e) const {
    const uint64_t lineBytes = geometry_.cacheLineBytes;
    for (uint64_t j = 0; j < geometry_.linesPerBlock; ++j) {
        const uint64_t lineStart = address + j * lineBytes;
        // Lines starting at or past the gap's end are not tested. Candidates near the end thus
        // face fewer tests and may pass where earlier ones failed.
        if (lineStart >= e) {
            break;
        }
        if (fixedLines_.count(lineOf(lineStart)) != 0) {
            return false;
        }
    }
    return true;
}

uint64_t MemoryAllocator::firstClearOfFixed(uint64_t first, uint64_t e) const {
    // Besides having nothing to avoid, these cases would underflow `span` or divide by 0 in
    // `lineOf`.
    if (geometry_.linesPerBlock == 0 || fixedLines_.empty() || geometry_.waveformMemoryBytes == 0) {
        return first;
    }
    const uint64_t lineBytes = geometry_.cacheLineBytes;
    // A candidate whose head lines all lie below e tests lines that depend
    // only on its position modulo the memory size; after a full cycle of such
    // failures only the last few candidates, which test fewer lines, remain.
    const uint64_t span = (uint64_t{geometry_.linesPerBlock} - 1) * lineBytes;
    uint64_t fullFailures = 0;
    for (uint64_t candidate = first; candidate < e;) {
        if (clearOfFixed(candidate, e)) {
            return candidate;
        }
        if (candidate + span < e && ++fullFailures >= cycle_) {
            const uint64_t tail = e - span;  // > candidate
            candidate = first + roundUpTo(tail - first, lineBytes);
            fullFailures = 0;
            continue;
        }
        candidate += lineBytes;
    }
    return e;
}

}  // namespace tarvek
