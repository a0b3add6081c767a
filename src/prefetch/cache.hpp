#pragma once

// The planner's model of the sequencer's waveform memory: a list of
// allocations, each a byte range with the waveform that occupies it and a
// state telling whether the range may be overwritten. New allocations go
// behind the last allocation when there is room, else into the exact or the
// smallest sufficient gap between the ranges still needed, else behind the
// last of those; an allocation evicts every range it overlaps. A request that
// does not fit raises CacheException "cache memory full".
//
// The alternatives of a branch and the body of a loop are planned on copies
// (getScope) that share the allocation records: a play seen through one copy
// changes the state seen through every other, while allocations made in a
// copy stay in that copy's list.
//
// All sizes and addresses are byte counts from the start of the waveform
// memory.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "waveform/address.hpp"

namespace tarvek {

class WaveformIR;

class Cache {
  public:
    enum class PointerState : std::int32_t {
        ready = 0,       // loaded and needed again; occupied
        lastPlayed = 1,  // played for the last time; free after the next play
        playing = 2,     // played and needed again; ready after the next play
        free = 3,        // may be overwritten
    };

    // 0: aligned to the page size; 1: a double buffer, aligned to two pages.
    enum class CacheType : std::int32_t { single = 0, doubleBuffer = 1 };

    struct Pointer {
        using Ptr = std::shared_ptr<Pointer>;

        // "<first byte> - <last byte> -> <state>".
        std::string str() const;

        std::uint32_t start = 0;
        MemSize32 size{0};
        // For a double buffer: NOT(start XOR (start + size / 2)); an XNOR with
        // it switches an address register between the two halves.
        std::uint32_t xnorMask = 0;
        // For a double buffer: how many halves of the waveform stream through
        // the range.
        std::uint32_t pieces = 1;
        std::shared_ptr<WaveformIR> waveform;
        PointerState state = PointerState::free;
    };

    // Waveform name -> true: the allocations of that waveform do not count as
    // occupied in the gap search.
    using NamesInUse = std::unordered_map<std::string, bool>;

    Cache(Address32 size, std::int32_t pageSize, bool fifoAllocation);

    Address32 getSize() const { return size_; }
    std::int32_t getPageSize() const { return pageSize_; }
    // The capacity less every allocation that is not free (0 once they
    // exceed it).
    MemSize32 getFreeMemory() const;
    // A copy with the same records in its own list (copied when it first
    // changes).
    std::shared_ptr<Cache> getScope() const;

    // Claims room for `size` bytes of `waveform`. Unless `loadsAtFront`, a
    // request not below the free memory divided by `divisor` (the number of
    // parallel paths) gets a double buffer through which the waveform streams
    // in pieces. Throws CacheException "cache memory full" when nothing fits,
    // also when the free share is zero; the list is then unchanged.
    Pointer::Ptr allocate(std::shared_ptr<WaveformIR> waveform, MemSize32 size,
                          const NamesInUse& namesInUse, std::int32_t divisor, bool loadsAtFront);
    Pointer::Ptr allocate(std::shared_ptr<WaveformIR> waveform, MemSize32 size,
                          const NamesInUse& namesInUse, CacheType type);
    // A new, unclaimed allocation of `size` bytes at the best place; the list
    // is not changed. searchGaps skips the first try behind the last
    // allocation.
    Pointer::Ptr getBestPosition(MemSize32 size, const NamesInUse& namesInUse,
                                 bool searchGaps) const;
    // Enters the allocation, evicting every allocation it overlaps.
    void memoryWrite(const Pointer::Ptr& pointer);

    // Whether an allocation of the same range and waveform name is listed, in
    // any state.
    bool stillInMemory(const Pointer::Ptr& pointer) const;
    // The first such allocation becomes ready.
    void reuse(const Pointer::Ptr& pointer);
    // Releases the allocation played before (last played -> free, playing ->
    // ready), then marks the one of the same range last played (after ==
    // free) or playing. Throws CacheException for an empty pointer.
    void play(const Pointer::Ptr& pointer, PointerState after);
    // The release step of play alone.
    void resetPlay();
    // Removes the allocation of the same range. Throws CacheException for an
    // empty pointer or a range that is not listed.
    void free(const Pointer::Ptr& pointer);
    // One line per allocation, in address order.
    void print(std::ostream& out) const;

    const std::vector<Pointer::Ptr>& pointers() const { return *items_; }

  private:
    Address32 size_;
    std::int32_t pageSize_;
    bool fifoAllocation_;
    const std::vector<Pointer::Ptr>& items() const { return *items_; }
    // The list, copied first while another scope shares it.
    std::vector<Pointer::Ptr>& ownItems();

    // Ascending start, no overlaps; shared between scopes until one of them
    // changes it.
    std::shared_ptr<std::vector<Pointer::Ptr>> items_ =
        std::make_shared<std::vector<Pointer::Ptr>>();
};

}  // namespace tarvek
