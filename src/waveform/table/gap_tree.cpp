/*
 * Stores the gaps as a treap whose nodes sit in one vector and link to each other by index. Nodes
 * are appended and never removed, so an id stays valid as the tree grows. Each node's `best` must
 * equal the maxima over its subtree, since findFirst steers by it; insertAt restores it on the way
 * back up, and update and setCapacity do so through refreshPath.
 */
#include "waveform/table/gap_tree.hpp"

#include <algorithm>
#include <cassert>

namespace tarvek::detail {

// Reads only the direct children, so their `best` must be right before this runs: callers work
// from the bottom up.
void GapTree::pull(int id) {
    Node& n = nodes_[id];
    n.best = n.gap.capacity;
    for (int child : {n.left, n.right}) {
        if (child != none) {
            const Capacities& sub = nodes_[child].best;
            for (unsigned k = 0; k < capacityCount; ++k) {
                n.best[k] = std::max(n.best[k], sub[k]);
            }
        }
    }
}

// Returns the root of the changed subtree, which may be a different node, so the caller has to
// store it. A new leaf needs no pull because insert sets its `best` to its own capacities.
int GapTree::insertAt(int root, int id) {
    if (root == none) {
        return id;
    }
    const uint32_t key = nodes_[id].gap.start;
    assert(key != nodes_[root].gap.start);
    if (key < nodes_[root].gap.start) {
        const int child = insertAt(nodes_[root].left, id);
        nodes_[root].left = child;
        // The child rotates up to keep higher priorities on top. Its right subtree holds keys
        // between child and root, so it becomes root's left subtree. Root is pulled first because
        // it now lies below child.
        if (nodes_[child].priority > nodes_[root].priority) {
            nodes_[root].left = nodes_[child].right;
            nodes_[child].right = root;
            pull(root);
            pull(child);
            return child;
        }
    } else {
        const int child = insertAt(nodes_[root].right, id);
        nodes_[root].right = child;
        if (nodes_[child].priority > nodes_[root].priority) {
            nodes_[root].right = nodes_[child].left;
            nodes_[child].left = root;
            pull(root);
            pull(child);
            return child;
        }
    }
    pull(root);
    return root;
}

int GapTree::insert(const Gap& gap) {
    // xorshift: a fixed sequence keeps the tree shape, and so the run time,
    // reproducible.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 7;
    seed_ ^= seed_ << 17;
    const int id = static_cast<int>(nodes_.size());
    // push_back may move the nodes, so a reference obtained from gap() must not be kept across an
    // insert.
    nodes_.push_back(Node{gap, gap.capacity, static_cast<uint32_t>(seed_ >> 32)});
    root_ = insertAt(root_, id);
    return id;
}

void GapTree::refreshPath(uint32_t key) {
    path_.clear();
    for (int id = root_; id != none;) {
        path_.push_back(id);
        const uint32_t here = nodes_[id].gap.start;
        if (key == here) {
            break;
        }
        id = key < here ? nodes_[id].left : nodes_[id].right;
    }
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
        pull(*it);
    }
}

void GapTree::update(int id, uint32_t end, const Capacities& capacity) {
    nodes_[id].gap.end = end;
    nodes_[id].gap.capacity = capacity;
    refreshPath(nodes_[id].gap.start);
}

void GapTree::setCapacity(int id, Capacity which, uint32_t value) {
    nodes_[id].gap.capacity[which] = value;
    refreshPath(nodes_[id].gap.start);
}

int GapTree::findFirst(Capacity which, uint64_t size) const {
    int id = root_;
    if (id == none || nodes_[id].best[which] < size) {
        return none;
    }
    // The subtree at `id` is known to hold a match; each step goes to the
    // leftmost part that still does.
    while (true) {
        const Node& n = nodes_[id];
        // For size 100, with a best of 80 on the left, 120 here and 500 on the right, this node is
        // returned: a lower start wins over a larger gap.
        if (n.left != none && nodes_[n.left].best[which] >= size) {
            id = n.left;
        } else if (n.gap.capacity[which] >= size) {
            return id;
        } else {
            id = n.right;
            assert(id != none && nodes_[id].best[which] >= size);
        }
    }
}

void GapTree::collect(int id, uint64_t first, uint64_t last, std::vector<int>& out) const {
    while (id != none) {
        const Node& n = nodes_[id];
        if (n.gap.start < first) {
            id = n.right;
        } else if (n.gap.start > last) {
            id = n.left;
        } else {
            collect(n.left, first, last, out);
            out.push_back(id);
            id = n.right;
        }
    }
}

std::vector<int> GapTree::inRange(uint64_t first, uint64_t last) const {
    std::vector<int> out;
    collect(root_, first, last, out);
    return out;
}

std::vector<int> GapTree::inOrder() const {
    // Starts are 32-bit, so this range covers them all.
    return inRange(0, UINT64_MAX);
}

int GapTree::last() const {
    int id = root_;
    while (id != none && nodes_[id].right != none) {
        id = nodes_[id].right;
    }
    return id;
}

}  // namespace tarvek::detail
