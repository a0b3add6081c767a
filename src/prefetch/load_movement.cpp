// Load movement, for programs whose waveforms do not fit into the waveform
// memory at once: a load moves in front of the node before it while the free
// memory there holds its waveform, so that the load overlaps the playing of
// earlier waveforms. A load at the head of a loop body leaves the loop (a
// copy at the end of the body reloads the waveform for the next iteration);
// a load right behind a loop moves into the end of its body. A load never
// passes the setvar of its own index register. A load right behind an equal
// load, or behind a play of its waveform, is merged into that play's load.
//
// The walk goes depth first over the tree (a loop body before what follows
// the loop, a branch's alternatives last first) and starts over after every
// change until a whole walk changes nothing. Starting over from the root
// would make that quadratic in the length of the program; instead the walk
// resumes at the first node whose situation the change touched, with the
// pending work a walk from the root would have there. A node's moves depend
// only on its parent, its grandparent and the loads above it, so every node
// the walk passed before that point would decide as before. That no longer
// holds when a node off the root has free memory of its own (which the
// accounting step draws on at every visit): then the walk restarts from the
// root.

#include <algorithm>
#include <unordered_set>

#include "prefetch/prefetch.hpp"

namespace tarvek {

std::optional<std::uint64_t> Prefetch::loadBytes(const Node& node) const {
    const auto wave = waveformOf(node);
    if (!wave) {
        return std::nullopt;
    }
    const std::int32_t pieces = recordOrDefault(node).splitCount;
    return std::uint64_t{wave->getSizePerDevice().value()} /
           static_cast<std::uint64_t>(std::max(pieces, 1));
}

bool Prefetch::sameLoads(const Node::Ptr& a, const Node::Ptr& b) const {
    if (!a || !b) {
        return false;
    }
    const auto waveA = a->waveAtCurrentDeviceIndex();
    const auto waveB = b->waveAtCurrentDeviceIndex();
    if (waveA.has_value() != waveB.has_value() || (waveA && *waveA != *waveB)) {
        return false;
    }
    // A node without a record has the record's defaults.
    const PrefetcherNodeState& recordA = recordOrDefault(*a);
    const PrefetcherNodeState& recordB = recordOrDefault(*b);
    return recordB.splitCount == recordA.splitCount && b->indexOffsetReg == a->indexOffsetReg;
}

void Prefetch::optimize(const Node::Ptr& start) {
    // Free memory off the root makes every visit count: restart from the
    // root as often as the changes ask.
    bool fromRoot = false;
    for (const auto& [node, record] : nodeStates_) {
        if (node != root_.get() && record.freeCache > 0) {
            fromRoot = true;
            break;
        }
    }

    // A pending node, and the loop or branch whose body or alternative holds
    // its chain (an index into `frames`, -1 for the chain walked first).
    struct Entry {
        Node::Ptr node;
        std::int32_t frame;
    };
    // A loop or branch the walk entered: its own pending depth and frame.
    struct Frame {
        const Node* container;
        std::size_t base;
        std::int32_t outer;
    };
    std::vector<Entry> stack{{start, -1}};
    std::vector<Frame> frames;
    // Loads merged away; a pending entry may still name one.
    std::unordered_set<const Node*> removed;

    while (!stack.empty()) {
        const Entry entry = std::move(stack.back());
        stack.pop_back();
        const Node::Ptr& node = entry.node;
        if (!node || removed.count(node.get()) != 0) {
            continue;
        }
        // The pending work at this node.
        const std::size_t base = stack.size();
        const Node::Ptr parent = node->parent.lock();

        // Cache accounting: the node's free memory less what its subtree
        // holds. A node without free memory keeps none.
        if (parent) {
            PrefetcherNodeState* const record = nodeStates_.find(node.get());
            if (record != nullptr && record->freeCache > 0) {
                const std::uint32_t used = usedCache(node.get());
                if (record->freeCache >= used) {
                    record->freeCache -= used;
                }
            }
        }

        const auto pushNext = [&] { stack.push_back({node->next, entry.frame}); };
        const auto enter = [&](const Node& container) {
            frames.push_back({&container, base, entry.frame});
            return static_cast<std::int32_t>(frames.size() - 1);
        };
        switch (node->type) {
            case Node::NodeType::loop: {
                pushNext();
                const std::int32_t frame = enter(*node);
                stack.push_back({node->loop, frame});
                continue;
            }
            case Node::NodeType::branch: {
                pushNext();
                const std::int32_t frame = enter(*node);
                for (const auto& alternative : node->branches) {
                    stack.push_back({alternative, frame});
                }
                continue;
            }
            case Node::NodeType::load:
                break;
            default:
                pushNext();
                continue;
        }

        // The ways to go on after a change.
        const auto restartFromRoot = [&] { stack.push_back({root_, -1}); };
        // At `resumeAt`, in the chain the node was in.
        const auto resumeInChain = [&](const Node::Ptr& resumeAt) {
            if (fromRoot) {
                restartFromRoot();
            } else {
                stack.push_back({resumeAt, entry.frame});
            }
        };
        // At the node, now in front of the loop or branch whose body or
        // alternative it headed.
        const auto resumeBeforeContainer = [&] {
            if (fromRoot || entry.frame < 0 ||
                frames[static_cast<std::size_t>(entry.frame)].container != parent.get()) {
                restartFromRoot();
                return;
            }
            const Frame& frame = frames[static_cast<std::size_t>(entry.frame)];
            stack.resize(frame.base);
            stack.push_back({node, frame.outer});
        };

        // A load without a live parent (the root) stays.
        if (!parent) {
            pushNext();
            continue;
        }
        // Never past the setvar of its own index register.
        if (parent->type == Node::NodeType::setvar &&
            parent->indexOffsetReg == node->indexOffsetReg) {
            const Node::Ptr grandparent = parent->parent.lock();
            if (grandparent && grandparent->type != Node::NodeType::loop) {
                node->asmId = parent->asmId;
            }
            pushNext();
            continue;
        }
        // Behind loads: merged into the nearest equal one above.
        if (parent->type == Node::NodeType::load) {
            node->asmId = parent->asmId;
            const Node::Ptr successor = node->next;
            bool merged = false;
            Node::Ptr above = parent;
            while (above && above->waveAtCurrentDeviceIndex()) {
                if (sameLoads(above, node)) {
                    merged = mergeLoads(node, above);
                    break;
                }
                above = above->parent.lock();
                if (above && above->type != Node::NodeType::load) {
                    break;
                }
            }
            if (merged) {
                removed.insert(node.get());
                resumeInChain(successor);
            } else {
                pushNext();
            }
            continue;
        }
        if (parent->type == Node::NodeType::play) {
            if (sameLoads(node, parent)) {
                // Behind a play of its waveform: that play's load serves it,
                // and the waveform stays in the memory after that play.
                const Node::Ptr playLoad = parent->loadNode.lock();
                const Node::Ptr successor = node->next;
                const bool mergeable = recordOrDefault(*node).splitCount < 2 && playLoad &&
                                       playLoad != node && playLoad->type == Node::NodeType::load &&
                                       (playLoad->loadNode.expired() || node->play.empty());
                if (!mergeable) {
                    pushNext();
                    continue;
                }
                state(parent).playState = Cache::PointerState::ready;
                mergeLoads(node, playLoad);
                removed.insert(node.get());
                resumeInChain(successor);
                continue;
            }
            const Node::Ptr grandparent = parent->parent.lock();
            const std::uint64_t free = grandparent ? recordOrDefault(*grandparent).freeCache : 0;
            const auto bytes = loadBytes(*node);
            if (!bytes || free < *bytes) {
                pushNext();
                continue;
            }
            Node::swap(parent, node);
            node->asmId = parent->asmId;
            resumeInChain(node);
            continue;
        }

        // Behind any other node (a setvar of another register included).
        const auto bytes = loadBytes(*node);
        if (!bytes || recordOrDefault(*parent).freeCache < *bytes) {
            pushNext();
            continue;
        }
        if (parent->type == Node::NodeType::loop && parent->loop == node) {
            // Out of the loop body; unless it came into the body from behind
            // the loop, a copy at the end of the body reloads the waveform
            // for the next iteration.
            PrefetcherNodeState& record = state(node);
            if (record.loopCounter <= 0 && node->loadNode.expired()) {
                const Node::Ptr copy = node->clone();
                const Node::Ptr bodyEnd = Node::last(node);
                Node::updateParent(bodyEnd, nullptr, copy);
                copy->asmId = bodyEnd->asmId;
                assignLoad(copy, node, config_.fifoAllocation);
            } else if (record.loopCounter > 0) {
                record.loopCounter -= 1;
            }
            Node::swap(parent, node);
            resumeBeforeContainer();
            continue;
        }
        if (parent->type == Node::NodeType::loop && parent->next == node) {
            // Into the end of the loop body. A loop without a body has no
            // end to take it: the load stays behind the loop.
            if (!parent->loop) {
                pushNext();
                continue;
            }
            state(node).loopCounter += 1;
            const Node::Ptr bodyEnd = Node::last(parent->loop);
            node->asmId = bodyEnd->asmId;
            Node::updateParent(parent, node, node->next);
            Node::updateParent(bodyEnd, nullptr, node);
            node->next.reset();
            if (fromRoot) {
                restartFromRoot();
            } else {
                // As a walk from the root meets it: in the body, with what
                // follows the loop still to come.
                stack.push_back({parent->next, entry.frame});
                frames.push_back({parent.get(), base, entry.frame});
                stack.push_back({node, static_cast<std::int32_t>(frames.size() - 1)});
            }
            continue;
        }
        const bool headedContainer = parent->next != node;
        Node::swap(parent, node);
        if (headedContainer) {
            resumeBeforeContainer();
        } else {
            resumeInChain(node);
        }
    }
}

}  // namespace tarvek
