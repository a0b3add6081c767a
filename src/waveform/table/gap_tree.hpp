#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarvek::detail {

// The free gaps of a first-fit allocator, ordered by start address, each with
// a few capacities: for each way of placing a block, an upper bound of the
// largest block that could be placed in the gap that way. Subtree maxima let
// a first-fit search skip, in logarithmic time, every gap that cannot hold the
// request, so allocating thousands of blocks stays close to linear.
//
// A treap keyed by the gap start; gap starts are unique because every gap
// lies behind a block of non-zero size.
class GapTree {
  public:
    enum Capacity : unsigned {
        joinLine,        // a small block sharing a line already held
        alignedSmall,    // line-aligned, no line check
        alignedLarge,    // block-aligned, no line check
        freeLinesSmall,  // line-aligned with one free line
        freeLinesLarge,  // block-aligned with free lines
        reloading,       // line-aligned, clear of fixed lines
        capacityCount
    };
    using Capacities = std::array<uint32_t, capacityCount>;

    struct Gap {
        uint32_t blockStart;  // the block this gap lies behind
        uint32_t start;       // end of that block: the key
        uint32_t end;
        bool cached;  // the block took lines of the preload cache
        Capacities capacity;
    };

    static constexpr int none = -1;

    bool empty() const { return root_ == none; }
    uint64_t size() const { return nodes_.size(); }
    const Gap& gap(int id) const { return nodes_[id].gap; }

    int insert(const Gap& gap);
    // Replaces the gap's end and capacities; its start stays.
    void update(int id, uint32_t end, const Capacities& capacity);
    void setCapacity(int id, Capacity which, uint32_t value);

    // The first gap in address order whose capacity `which` is at least
    // `size`; none when there is no such gap.
    int findFirst(Capacity which, uint64_t size) const;

    // The gaps whose start lies in [first, last], in address order.
    std::vector<int> inRange(uint64_t first, uint64_t last) const;

    // Every gap in address order.
    std::vector<int> inOrder() const;

    // The gap with the highest start; none when empty.
    int last() const;

  private:
    struct Node {
        Gap gap;
        Capacities best;  // maxima over the subtree
        uint32_t priority;
        int left = none;
        int right = none;
    };

    void pull(int id);
    int insertAt(int root, int id);
    void refreshPath(uint32_t key);
    void collect(int id, uint64_t first, uint64_t last, std::vector<int>& out) const;

    std::vector<Node> nodes_;
    std::vector<int> path_;  // scratch of refreshPath
    int root_ = none;
    uint64_t seed_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace tarvek::detail
