#pragma once

// The control flow of a program list as the register passes see it: where
// its labels and branches stand, where each branch goes, and its loops (a
// branch back to an earlier label), with range-maximum queries over them. A
// label name on two labels means the later one.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "asm/asm_list.hpp"
#include "foundation/large_buffer_allocator.hpp"

namespace tarvek {

class ListControlFlow {
  public:
    static constexpr std::int32_t kNoSource = std::numeric_limits<std::int32_t>::max();

    explicit ListControlFlow(const AsmList& list);

    // Positions of the labels and of the branches, ascending.
    const LargeBufferVector<std::int32_t>& labels() const { return labels_; }
    const LargeBufferVector<std::int32_t>& branches() const { return branches_; }
    // For the branch at index b of branches(): the index in labels() of the
    // label it goes to, or -1 when no label has its name.
    std::int32_t targetOf(std::size_t b) const { return targets_[b]; }
    // For the label at index l of labels(): the position of the first branch
    // before it that goes to it, or kNoSource.
    std::int32_t firstForwardSource(std::size_t l) const { return forwardSources_[l]; }
    // The largest label or branch position below `position`, or -1.
    std::int32_t lastControlBefore(std::int32_t position) const {
        return std::max(lastBefore(labels_, position), lastBefore(branches_, position));
    }

    // The furthest backward branch to a label at a position in [from, to];
    // -1 when there is none.
    std::int32_t furthestBranch(std::int32_t from, std::int32_t to) const {
        if (from > to || heads_.empty()) {
            return -1;
        }
        const auto lo = static_cast<std::size_t>(
            std::lower_bound(heads_.begin(), heads_.end(), from) - heads_.begin());
        const auto hi = static_cast<std::size_t>(
            std::upper_bound(heads_.begin(), heads_.end(), to) - heads_.begin());
        return lo >= hi ? -1 : rangeMax(lo, hi);
    }
    // The outermost loop around `position`: the first loop label before it
    // whose furthest backward branch is at `position` or after, with the
    // furthest backward branch of the loops from that label on. None when no
    // loop runs across `position`.
    std::optional<std::pair<std::int32_t, std::int32_t>> outermostLoopAround(
        std::int32_t position) const;

  private:
    // The largest of `sorted` below `position`, or -1.
    static std::int32_t lastBefore(const LargeBufferVector<std::int32_t>& sorted,
                                   std::int32_t position) {
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), position);
        return it == sorted.begin() ? -1 : *std::prev(it);
    }
    // The largest furthest branch of the loop heads [lo, hi) (lo < hi).
    std::int32_t rangeMax(std::size_t lo, std::size_t hi) const {
        const auto k = static_cast<std::size_t>(std::bit_width(hi - lo) - 1);
        return std::max(table_[k][lo], table_[k][hi - (std::size_t{1} << k)]);
    }

    LargeBufferVector<std::int32_t> labels_;
    LargeBufferVector<std::int32_t> branches_;
    LargeBufferVector<std::int32_t> targets_;
    LargeBufferVector<std::int32_t> forwardSources_;
    // Labels that a later branch goes back to, ascending, and the sparse
    // table of their furthest backward branches: table_[k][i] is the maximum
    // over the loop heads from i up to, not including, i + 2^k.
    LargeBufferVector<std::int32_t> heads_;
    std::vector<LargeBufferVector<std::int32_t>> table_;
};

}  // namespace tarvek
