#pragma once

// The planner's record of each play-tree node it has met, found by the
// node's address: one flat table from address to a record index, the records
// in a deque so that a reference to one stays valid while others are added.
// Flat probing keeps the look-ups of large trees out of a chain of heap
// nodes; the records and the table live in the compilation's memory.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>

#include "foundation/large_buffer_allocator.hpp"
#include "foundation/pool_allocator.hpp"

namespace tarvek {

class Node;

template <class State>
class NodeStateTable {
  public:
    using Entry = std::pair<const Node*, State>;

    // Room for `nodes` records; an empty table takes its records from the
    // memory of the compilation running now (see PoolAllocator).
    void reserve(std::size_t nodes) {
        if (entries_.empty()) {
            entries_ = std::deque<Entry, PoolAllocator<Entry>>(PoolAllocator<Entry>());
        }
        index_.reserve(nodes);
    }

    // The record of `node`, made with default values when there is none;
    // true when it was made.
    std::pair<State*, bool> tryEmplace(const Node* node) {
        const auto [it, made] = index_.try_emplace(node, entries_.size());
        if (made) {
            entries_.emplace_back(node, State{});
        }
        return {&entries_[it->second].second, made};
    }

    // The record of `node`, or null.
    State* find(const Node* node) {
        const auto it = index_.find(node);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    const State* find(const Node* node) const {
        const auto it = index_.find(node);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool contains(const Node* node) const { return index_.contains(node); }

    // The records in the order they were made.
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

  private:
    boost::unordered_flat_map<const Node*, std::size_t, boost::hash<const Node*>,
                              std::equal_to<const Node*>,
                              LargeBufferAllocator<std::pair<const Node* const, std::size_t>>>
        index_;
    std::deque<Entry, PoolAllocator<Entry>> entries_;
};

}  // namespace tarvek
