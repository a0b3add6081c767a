#pragma once

// A set of positions below a fixed universe with the largest member at or below
// a position found in a few word operations: one bit per position, and above
// that one bit per non-empty word, level by level up to a single word.
// Clearing costs what the members inserted since the last clearing cost.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvek {

class PositionSet {
  public:
    explicit PositionSet(std::size_t universe) {
        std::size_t words = universe / 64 + 1;
        for (;;) {
            levels_.emplace_back(words, 0);
            if (words == 1) {
                break;
            }
            words = (words - 1) / 64 + 1;
        }
    }

    void insert(std::size_t position) {
        inserted_.push_back(position);
        for (auto& level : levels_) {
            level[position / 64] |= std::uint64_t{1} << (position % 64);
            position /= 64;
        }
    }

    // The largest member not above `position`, or -1.
    std::int64_t predecessor(std::size_t position) const { return predecessor(0, position); }

    void clear() {
        for (std::size_t position : inserted_) {
            for (auto& level : levels_) {
                level[position / 64] = 0;
                position /= 64;
            }
        }
        inserted_.clear();
    }

  private:
    std::int64_t predecessor(std::size_t level, std::size_t position) const {
        const std::size_t word = position / 64;
        const unsigned bit = position % 64;
        const std::uint64_t upTo = bit == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << bit) - 1;
        if (const std::uint64_t bits = levels_[level][word] & upTo) {
            return static_cast<std::int64_t>(word * 64 + 63 - std::countl_zero(bits));
        }
        if (word == 0 || level + 1 == levels_.size()) {
            return -1;
        }
        const std::int64_t below = predecessor(level + 1, word - 1);
        if (below < 0) {
            return -1;
        }
        const auto w = static_cast<std::size_t>(below);
        return static_cast<std::int64_t>(w * 64 + 63 - std::countl_zero(levels_[level][w]));
    }

    std::vector<std::vector<std::uint64_t>> levels_;
    std::vector<std::size_t> inserted_;
};

}  // namespace tarvek
