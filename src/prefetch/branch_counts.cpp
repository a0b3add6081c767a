// The number of parallel paths each node lies on: a branch of k alternatives
// on a path of count n puts its alternatives on n + k - 1 paths; what follows
// the branch keeps n. The largest count (maxBranchCount) divides the memory
// among the paths when plays are sized and loads allocated. The count is
// written to the records of loads and the nodes they serve (and to any node
// that has a record already); other nodes get no record for it.

#include <algorithm>
#include <limits>

#include "prefetch/prefetch.hpp"

namespace tarvek {

void Prefetch::countBranches(const Node::Ptr& start) {
    // Each step carries the count of its node, written to the node's record
    // when the step was pushed.
    struct Step {
        Node::Ptr node;
        std::int32_t count;
    };
    std::vector<Step> stack;
    if (start) {
        stack.push_back({start, recordOrDefault(*start).branchCount});
    }
    const auto record = [&](const Node::Ptr& node, std::int32_t count) {
        if (keepsRecord(*node) || hasState(*node)) {
            state(node).branchCount = count;
        }
    };
    const auto follow = [&](const Node::Ptr& child, std::int32_t count) {
        record(child, count);
        stack.push_back({child, count});
    };
    while (!stack.empty()) {
        const Step step = std::move(stack.back());
        stack.pop_back();
        const Node& node = *step.node;
        const std::int32_t n = step.count;
        switch (node.type) {
            case Node::NodeType::play:
            case Node::NodeType::table:
                if (node.next) {
                    follow(node.next, n == 0 ? 1 : n);
                }
                break;
            case Node::NodeType::branch: {
                // Saturates instead of overflowing; no program gets near it.
                const std::int64_t wide = std::int64_t{n} +
                                          static_cast<std::int64_t>(node.branches.size()) - 1;
                const auto m = static_cast<std::int32_t>(
                    std::min<std::int64_t>(wide, std::numeric_limits<std::int32_t>::max()));
                maxBranchCount_ = std::max(maxBranchCount_, m);
                if (node.next) {
                    follow(node.next, n);
                }
                for (const auto& alternative : node.branches) {
                    // An alternative already on m paths or more is not walked
                    // again.
                    if (alternative && recordOrDefault(*alternative).branchCount < m) {
                        record(alternative, m);
                        stack.push_back({alternative, m});
                    }
                }
                break;
            }
            default:
                if (node.next) {
                    follow(node.next, n);
                }
                if (node.loop) {
                    follow(node.loop, n);
                }
                break;
        }
    }
}

}  // namespace tarvek
