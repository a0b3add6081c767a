#pragma once

// Positions grouped by register number: for every register number that occurs
// in a set of (number, position) pairs, the ascending positions it occurs at.
// Register numbers get dense ids in ascending number order, so tables indexed
// by id stay as small as the set of numbers, however large the numbers are.
//
// The pairs are not gathered first: the builder walks them a few times (to
// find the numbers, to count, to place), so what it takes is one 32-bit
// position (and a tag byte when asked for) per pair and a few 32-bit words
// per register number, never a copy of the pairs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>

#include "foundation/large_buffer_allocator.hpp"

namespace tarvek {

class RegisterPositions {
  public:
    struct Occurrence {
        std::int32_t number;
        std::int32_t position;
        // Anything the builder wants to keep with the occurrence.
        std::uint8_t tag = 0;
    };

    RegisterPositions() = default;
    // `occurrences` in ascending position order; numbers are not negative.
    explicit RegisterPositions(std::span<const Occurrence> occurrences)
        : RegisterPositions(collect(
              [&](const auto& emit) {
                  for (const auto& o : occurrences) {
                      emit(o.number, o.position, o.tag);
                  }
              },
              true)) {}

    // The pairs that `walk(emit)` hands to `emit(number, position, tag)`, in
    // ascending position order with numbers not negative; `walk` is called
    // up to four times and must hand over the same pairs each time. The tags
    // are kept only `withTags`. Throws std::length_error beyond 2^32 - 1
    // pairs.
    template <class Walk>
    static RegisterPositions collect(const Walk& walk, bool withTags);

    // Distinct register numbers.
    std::size_t size() const { return numbers_.size(); }
    // The number of an id; ids ascend with the numbers.
    std::int32_t number(std::size_t id) const { return numbers_[id]; }
    // The id of a number, or -1 when it does not occur.
    std::int64_t idOf(std::int32_t number) const;

    std::span<const std::int32_t> positions(std::size_t id) const {
        return {positions_.data() + offsets_[id], positions_.data() + offsets_[id + 1]};
    }
    // The tags of the occurrences, in the order of `positions(id)`; only
    // when built with tags.
    std::span<const std::uint8_t> tags(std::size_t id) const {
        return {tags_.data() + offsets_[id], tags_.data() + offsets_[id + 1]};
    }
    // Empty when the number does not occur.
    std::span<const std::int32_t> positionsOf(std::int32_t number) const;

  private:
    // Ids and offsets from the pair count and highest number (the first walk).
    template <class Walk>
    void numberIds(const Walk& walk, std::uint64_t pairs, std::int32_t highest);

    LargeBufferVector<std::int32_t> numbers_;
    // Number to id, when the numbers are dense enough for a direct table;
    // otherwise ids are found by binary search in `numbers_`.
    LargeBufferVector<std::int32_t> directIds_;
    // The positions of id k are positions_[offsets_[k] .. offsets_[k + 1]).
    LargeBufferVector<std::uint32_t> offsets_;
    LargeBufferVector<std::int32_t> positions_;
    LargeBufferVector<std::uint8_t> tags_;
};

template <class Walk>
RegisterPositions RegisterPositions::collect(const Walk& walk, bool withTags) {
    RegisterPositions result;
    std::uint64_t pairs = 0;
    std::int32_t highest = -1;
    walk([&](std::int32_t number, std::int32_t, std::uint8_t) {
        ++pairs;
        highest = std::max(highest, number);
    });
    if (pairs > std::numeric_limits<std::uint32_t>::max() - 1) {
        throw std::length_error("register positions");
    }
    result.numberIds(walk, pairs, highest);
    // Each id's offset serves as its fill cursor and ends up at the next
    // id's start; one shift puts the starts back.
    result.positions_.resize(static_cast<std::size_t>(pairs));
    if (withTags) {
        result.tags_.resize(static_cast<std::size_t>(pairs));
    }
    auto& offsets = result.offsets_;
    walk([&](std::int32_t number, std::int32_t position, std::uint8_t tag) {
        const auto at = offsets[static_cast<std::size_t>(result.idOf(number))]++;
        result.positions_[at] = position;
        if (withTags) {
            result.tags_[at] = tag;
        }
    });
    for (std::size_t id = offsets.size() - 1; id > 0; --id) {
        offsets[id] = offsets[id - 1];
    }
    offsets[0] = 0;
    return result;
}

template <class Walk>
void RegisterPositions::numberIds(const Walk& walk, std::uint64_t pairs, std::int32_t highest) {
    // A direct table costs one word per number up to the highest; take it
    // when that is not much more than the pairs themselves. It first counts
    // the pairs of each number.
    if (highest >= 0 && static_cast<std::uint64_t>(highest) < 4 * pairs + 4096) {
        directIds_.assign(static_cast<std::size_t>(highest) + 1, 0);
        walk([&](std::int32_t number, std::int32_t, std::uint8_t) {
            ++directIds_[static_cast<std::size_t>(number)];
        });
        const auto distinct = static_cast<std::size_t>(
            directIds_.size() - static_cast<std::size_t>(
                                    std::count(directIds_.begin(), directIds_.end(), 0)));
        numbers_.reserve(distinct);
        offsets_.reserve(distinct + 1);
        std::uint32_t start = 0;
        for (std::size_t n = 0; n < directIds_.size(); ++n) {
            const auto count = static_cast<std::uint32_t>(directIds_[n]);
            if (count == 0) {
                directIds_[n] = -1;
                continue;
            }
            directIds_[n] = static_cast<std::int32_t>(numbers_.size());
            numbers_.push_back(static_cast<std::int32_t>(n));
            offsets_.push_back(start);
            start += count;
        }
        offsets_.push_back(start);
        return;
    }
    // Sparse numbers: every number once, sorted; then counts by id.
    {
        LargeBufferVector<std::int32_t> all;
        all.reserve(static_cast<std::size_t>(pairs));
        walk([&](std::int32_t number, std::int32_t, std::uint8_t) { all.push_back(number); });
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        numbers_.assign(all.begin(), all.end());
    }
    offsets_.assign(numbers_.size() + 1, 0);
    walk([&](std::int32_t number, std::int32_t, std::uint8_t) {
        ++offsets_[static_cast<std::size_t>(idOf(number)) + 1];
    });
    for (std::size_t id = 0; id < numbers_.size(); ++id) {
        offsets_[id + 1] += offsets_[id];
    }
}

}  // namespace tarvek
