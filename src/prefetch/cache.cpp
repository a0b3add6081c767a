/*
 * Places waveforms in a modelled memory and follows each placement through its play states. A
 * request enters through allocate, which chooses between a whole placement and a double buffer,
 * asks getBestPosition for an address and enters the record with memoryWrite, evicting what lies
 * beneath. The list stays sorted by start address, which both the gap search and the insertion
 * depend on. Scopes share the list until one changes it, so code that adds or removes entries must
 * go through ownItems, while state changes act directly on the shared records.
 */
#include "prefetch/cache.hpp"

#include <algorithm>
#include <limits>
#include <ostream>

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "prefetch/cache_exception.hpp"
#include "waveform/waveform_ir.hpp"

namespace tarvek {

namespace {

using Ptr = Cache::Pointer::Ptr;

// The single exit for requests that do not fit. Being noreturn, it lets the callers use the
// checked values right after the test.
[[noreturn]] void refuseFull() {
    BOOST_THROW_EXCEPTION(CacheException(errMsg[ErrorMessageT::MSG_21]));
}

// One past the last byte, widened first because start plus size can exceed 32 bits.
std::uint64_t endOf(const Cache::Pointer& p) {
    return std::uint64_t{p.start} + p.size.value();
}

// Rounded up to a multiple of `alignment`, in 64 bits so that nothing wraps.
std::uint64_t roundUp(std::uint64_t size, std::uint64_t alignment) {
    // For example 100 with alignment 32 gives 131 / 32 * 32 = 128; 0 stays 0. The alignment must
    // not be 0, which the callers ensure by raising the page size to at least 1.
    return (size + alignment - 1) / alignment * alignment;
}

// Two records without a waveform count as the same; one with and one without do not.
bool sameWaveformName(const Cache::Pointer& a, const Cache::Pointer& b) {
    if (!a.waveform || !b.waveform) {
        return !a.waveform && !b.waveform;
    }
    return a.waveform->name == b.waveform->name;
}

bool sameRange(const Cache::Pointer& a, const Cache::Pointer& b) {
    return a.start == b.start && a.size == b.size;
}

}  // namespace

std::string Cache::Pointer::str() const {
    // The last byte is inclusive: start 128 with 64 bytes reads 128 - 191.
    std::string text = std::to_string(start) + " - " +
                       std::to_string(static_cast<std::uint32_t>(start + size.value() - 1u)) +
                       " -> ";
    switch (state) {
        case PointerState::ready:
            return text + "ready";
        case PointerState::lastPlayed:
            return text + "last played";
        case PointerState::playing:
            return text + "playing";
        case PointerState::free:
            return text + "free";
    }
    // Reached only when the state holds a value outside the enumerators.
    return text + "INVALID STATE";
}

Cache::Cache(Address32 size, std::int32_t pageSize, bool fifoAllocation)
    : size_(size), pageSize_(pageSize), fifoAllocation_(fifoAllocation) {}

MemSize32 Cache::getFreeMemory() const {
    std::uint32_t remaining = size_.value();
    for (const auto& p : items()) {
        if (p->state == PointerState::free) {
            continue;
        }
        // Tested before subtracting, since the unsigned remainder would wrap. memoryWrite does not
        // check the capacity, so the sum can exceed it.
        if (p->size.value() > remaining) {
            return MemSize32{0};
        }
        remaining -= p->size.value();
    }
    return MemSize32{remaining};
}

// Copies the vector of pointers, not the records, so states remain shared after the split. The
// copy may replace the list, so iterators taken before this call must not be used on the result.
std::vector<Cache::Pointer::Ptr>& Cache::ownItems() {
    if (items_.use_count() > 1) {
        items_ = std::make_shared<std::vector<Ptr>>(*items_);
    }
    return *items_;
}

std::shared_ptr<Cache> Cache::getScope() const {
    // The copy shares this list until either of them enters or removes an
    // allocation: a scope costs nothing until it allocates.
    return std::make_shared<Cache>(*this);
}

Ptr Cache::allocate(std::shared_ptr<WaveformIR> waveform, MemSize32 size,
                    const NamesInUse& namesInUse, std::int32_t divisor, bool loadsAtFront) {
    // A divisor of zero or less counts as 1.
    const std::uint32_t share = getFreeMemory().value() / static_cast<std::uint32_t>(
                                                              std::max<std::int32_t>(divisor, 1));
    // The comparison is strict: a request equal to the share is streamed.
    if (loadsAtFront || size.value() < share) {
        return allocate(std::move(waveform), size, namesInUse, CacheType::single);
    }
    // The waveform streams through a double buffer. With no free share at all
    // (more parallel paths than free bytes) nothing can stream: the memory is
    // full.
    if (share == 0) {
        refuseFull();
    }
    const std::uint32_t halfCache = size_.value() / 2;
    // The added 1 keeps a piece below the share before rounding. For 300 bytes with a share of 292
    // and a capacity of 1000, 300 / 292 + 1 = 2 pieces of 150 bytes.
    std::uint32_t pieceCount = size.value() / share + 1;
    if (halfCache != 0) {
        pieceCount = std::max(pieceCount, size.value() / halfCache);
    }
    const std::uint32_t piece = size.value() / pieceCount;
    const std::uint64_t alignment = 2 * std::uint64_t(std::max<std::int32_t>(pageSize_, 1));
    // The alignment is at least 2, so this holds only for a piece of 0, as with size 1 and share
    // 1. Refusing here leaves the list untouched and keeps the division by half below from
    // dividing by zero.
    if (roundUp(piece, alignment) / 2 == 0) {
        refuseFull();  // no half to stream through
    }
    Ptr p = allocate(std::move(waveform), MemSize32{piece}, namesInUse, CacheType::doubleBuffer);
    // Taken from the rounded size, not from piece: 150 bytes at a page size of 32 become 192, the
    // half is 96, and 300 / 96 + 1 gives 4 pieces.
    const std::uint32_t half = p->size.value() / 2;
    p->xnorMask = ~((p->start + half) ^ p->start);
    p->pieces = size.value() / half + 1;
    return p;
}

// Everything that can refuse the request runs before memoryWrite, so a full memory leaves the list
// as it was. The record comes back from getBestPosition as free and becomes occupied here.
Ptr Cache::allocate(std::shared_ptr<WaveformIR> waveform, MemSize32 size,
                    const NamesInUse& namesInUse, CacheType type) {
    std::uint64_t alignment = std::uint64_t(std::max<std::int32_t>(pageSize_, 1));
    if (type == CacheType::doubleBuffer) {
        alignment *= 2;
    }
    const std::uint64_t rounded = roundUp(size.value(), alignment);
    // Without this test the cast below would cut the rounded size down to a small number.
    if (rounded > std::numeric_limits<std::uint32_t>::max()) {
        refuseFull();
    }
    Ptr p = getBestPosition(MemSize32{static_cast<std::uint32_t>(rounded)}, namesInUse, false);
    p->state = PointerState::ready;
    p->waveform = std::move(waveform);
    memoryWrite(p);
    return p;
}

Ptr Cache::getBestPosition(MemSize32 size, const NamesInUse& namesInUse, bool searchGaps) const {
    auto p = std::make_shared<Pointer>();
    p->size = size;
    // In this mode the start stays 0 and neither the capacity nor the list is consulted;
    // memoryWrite then evicts what the new range covers.
    if (fifoAllocation_) {
        return p;
    }
    const std::uint64_t capacity = size_.value();
    const std::uint64_t wanted = size.value();
    if (items().empty()) {
        // Placed at 0; memoryWrite enters it. A request beyond the whole
        // memory fits nowhere, even into an empty one.
        if (wanted > capacity) {
            refuseFull();
        }
        return p;
    }
    if (!searchGaps) {
        // The list is ascending, so its last entry lies highest. It counts here even when it is
        // free. The end is compared with the capacity first because the unsigned subtraction would
        // otherwise wrap.
        const std::uint64_t end = endOf(*items().back());
        if (end <= capacity && capacity - end >= wanted) {
            p->start = static_cast<std::uint32_t>(end);
            return p;
        }
    }

    // Ranges that are not obstacles may be covered by the new allocation, and memoryWrite then
    // drops them. A name mapped to false still blocks.
    const auto isObstacle = [&namesInUse](const Pointer& q) {
        if (q.state == PointerState::free) {
            return false;
        }
        if (q.waveform) {
            const auto it = namesInUse.find(q.waveform->name);
            if (it != namesInUse.end() && it->second) {
                return false;
            }
        }
        return true;
    };
    std::uint64_t prevEnd = 0;
    std::uint64_t best = capacity;
    // The capacity serves as the mark for no gap found.
    std::uint64_t bestStart = capacity;
    for (const auto& q : items()) {
        if (!isObstacle(*q)) {
            continue;
        }
        const std::uint64_t gap = q->start >= prevEnd ? q->start - prevEnd : 0;
        if (gap == wanted) {
            bestStart = prevEnd;  // the first exact fit wins
            break;
        }
        // The strict comparison with best keeps the lower address when two gaps are equally small.
        if (gap > wanted && gap < best) {
            best = gap;
            bestStart = prevEnd;
        }
        prevEnd = endOf(*q);
    }
    if (bestStart != capacity) {
        p->start = static_cast<std::uint32_t>(bestStart);
        return p;
    }
    // Behind the last obstacle (prevEnd is its end, 0 without obstacles).
    if (prevEnd > capacity || capacity - prevEnd < wanted) {
        refuseFull();
    }
    p->start = static_cast<std::uint32_t>(prevEnd);
    return p;
}

void Cache::memoryWrite(const Ptr& pointer) {
    const std::uint64_t start = pointer->start;
    const std::uint64_t end = endOf(*pointer);
    std::vector<Ptr>& pointers = ownItems();
    // Ranges are half open, so neighbours that only touch survive: writing 100 to 300 keeps 0 to
    // 100 but removes 250 to 350.
    std::erase_if(pointers, [&](const Ptr& q) {
        const std::uint64_t qStart = q->start;
        return (qStart < start && endOf(*q) > start) || (qStart >= start && qStart < end);
    });
    // Restores the ascending order; the search is valid because erasing kept the remaining entries
    // sorted.
    const auto at = std::upper_bound(pointers.begin(), pointers.end(), pointer->start,
                                     [](std::uint32_t s, const Ptr& q) { return s < q->start; });
    pointers.insert(at, pointer);
}

bool Cache::stillInMemory(const Ptr& pointer) const {
    if (!pointer) {
        return false;
    }
    return std::any_of(items().begin(), items().end(), [&](const Ptr& q) {
        return sameRange(*q, *pointer) && sameWaveformName(*q, *pointer);
    });
}

void Cache::reuse(const Ptr& pointer) {
    if (!pointer) {
        return;
    }
    for (const auto& q : items()) {
        if (sameRange(*q, *pointer) && sameWaveformName(*q, *pointer)) {
            // The state is set on the listed record, which may be a different object from the one
            // passed in.
            q->state = PointerState::ready;
            return;
        }
    }
}

void Cache::play(const Ptr& pointer, PointerState after) {
    if (!pointer) {
        throw CacheException(errMsg[ErrorMessageT::MSG_22]);
    }
    // Has to precede the marking, or the allocation marked now could be released at once. The
    // match below is by range alone, without the waveform name.
    resetPlay();
    for (const auto& q : items()) {
        if (sameRange(*q, *pointer)) {
            q->state = after == PointerState::free ? PointerState::lastPlayed
                                                   : PointerState::playing;
            return;
        }
    }
}

// Stops at the first played allocation in address order, so one call releases at most one.
void Cache::resetPlay() {
    for (const auto& q : items()) {
        if (q->state == PointerState::lastPlayed) {
            q->state = PointerState::free;
            return;
        }
        if (q->state == PointerState::playing) {
            q->state = PointerState::ready;
            return;
        }
    }
}

void Cache::free(const Ptr& pointer) {
    if (!pointer) {
        throw CacheException(errMsg[ErrorMessageT::MSG_19]);
    }
    const auto& listed = items();
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [&](const Ptr& q) { return sameRange(*q, *pointer); });
    if (it == listed.end()) {
        throw CacheException(errMsg[ErrorMessageT::MSG_20]);
    }
    // Kept as an index because ownItems may switch to a copied list, in which the iterator would
    // not be valid.
    const auto index = it - listed.begin();
    std::vector<Ptr>& pointers = ownItems();
    pointers.erase(pointers.begin() + index);
}

void Cache::print(std::ostream& out) const {
    for (const auto& p : items()) {
        out << p->str() << '\n';
    }
}

}  // namespace tarvek
