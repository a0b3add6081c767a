#pragma once

// Positions grouped by register number: for every register number that occurs
// in a set of (number, position) pairs, the ascending positions it occurs at.
// Register numbers get dense ids in ascending number order, so tables indexed
// by id stay as small as the set of numbers, however large the numbers are.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
    explicit RegisterPositions(std::span<const Occurrence> occurrences);

    // Distinct register numbers.
    std::size_t size() const { return numbers_.size(); }
    // The number of an id; ids ascend with the numbers.
    std::int32_t number(std::size_t id) const { return numbers_[id]; }
    // The id of a number, or -1 when it does not occur.
    std::int64_t idOf(std::int32_t number) const;

    std::span<const std::int32_t> positions(std::size_t id) const {
        return {positions_.data() + offsets_[id], positions_.data() + offsets_[id + 1]};
    }
    // The tags of the occurrences, in the order of `positions(id)`.
    std::span<const std::uint8_t> tags(std::size_t id) const {
        return {tags_.data() + offsets_[id], tags_.data() + offsets_[id + 1]};
    }
    // Empty when the number does not occur.
    std::span<const std::int32_t> positionsOf(std::int32_t number) const;

  private:
    LargeBufferVector<std::int32_t> numbers_;
    // Number to id, when the numbers are dense enough for a direct table;
    // otherwise ids are found by binary search in `numbers_`.
    LargeBufferVector<std::int32_t> directIds_;
    LargeBufferVector<std::size_t> offsets_;
    LargeBufferVector<std::int32_t> positions_;
    LargeBufferVector<std::uint8_t> tags_;
};

}  // namespace tarvek
