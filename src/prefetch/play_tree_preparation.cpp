// The first preparation walk: every play and table entry gets its load,
// directly in front of it or, for the first play of a locked waveform, in
// front of the lock; loads that serve no play mark their waveforms as loaded;
// setvar nodes are repeated at the head of each loop body that holds them
// (the indexed plays of every iteration need the register set); empty branch
// alternatives go, and so do branches left without any.
//
// The walk is depth first with an explicit stack; a loop's body is walked
// before what follows the loop, a branch's alternatives last first and its
// continuation after them. Each step carries the loops whose bodies hold it,
// so a setvar finds them without climbing the tree.

#include <algorithm>
#include <string>

#include <boost/throw_exception.hpp>

#include "foundation/compiler_limits.hpp"
#include "prefetch/prefetch.hpp"

namespace tarvek {

void Prefetch::prepareTree(const Node::Ptr& start) {
    std::vector<LoopFrame> frames;
    std::vector<TreeStep> stack{{start, -1}};
    while (!stack.empty()) {
        TreeStep step = std::move(stack.back());
        stack.pop_back();
        const Node::Ptr& node = step.node;
        if (!node) {
            continue;
        }
        switch (node->type) {
            case Node::NodeType::load:
                if (node->waveAtCurrentDeviceIndex() && node->play.empty()) {
                    for (const auto& name : node->allValidWaves()) {
                        if (const auto wave = wavetable_->getWaveformByName(name)) {
                            wave->used = true;
                        }
                    }
                    collectUsedWaves(*node);
                }
                break;
            case Node::NodeType::play:
            case Node::NodeType::table:
                linkLoad(node);
                break;
            case Node::NodeType::branch:
                removeBranches(node, stack, step.loops);
                continue;  // removeBranches pushed what follows
            case Node::NodeType::loop:
                if (node->next) {
                    stack.push_back({node->next, step.loops});
                }
                if (node->loop) {
                    frames.push_back({node.get(), step.loops});
                    stack.push_back({node->loop, static_cast<std::int32_t>(frames.size() - 1)});
                }
                continue;
            case Node::NodeType::setvar:
                if (setvarCopies_) {
                    expandSetVar(*node, frames, step.loops);
                }
                break;
            case Node::NodeType::lock:
                if (!config_.fifoAllocation) {
                    gatherLockedPlays(node);
                }
                break;
            case Node::NodeType::plainload:
                collectUsedWaves(*node);
                break;
            default:
                break;
        }
        if (node->next) {
            stack.push_back({node->next, step.loops});
        }
    }
}

void Prefetch::removeBranches(const Node::Ptr& branch, std::vector<TreeStep>& stack,
                              std::int32_t loops) const {
    if (branch->type != Node::NodeType::branch) {
        return;
    }
    auto& alternatives = branch->branches;
    const std::size_t before = alternatives.size();
    std::erase(alternatives, nullptr);
    if (alternatives.size() != before) {
        // One alternative does nothing: the branch may be passed without
        // playing any of its bodies.
        branch->branchMaySkipAllBodies = true;
    }
    stack.push_back({branch->next, loops});
    if (!alternatives.empty()) {
        for (const auto& alternative : alternatives) {
            stack.push_back({alternative, loops});
        }
        return;
    }
    // Nothing left to choose from: the branch's successor takes its place.
    // The root is never a branch, so a branch in the tree has a parent. A
    // branch that was the last alternative of an outer branch (walked
    // before it) leaves that one without alternatives: it goes the same way.
    Node::Ptr gone = branch;
    for (Node::Ptr parent = branch->parent.lock(); parent; parent = parent->parent.lock()) {
        const bool lastAlternative = parent->type == Node::NodeType::branch && !gone->next &&
                                     parent->next != gone && parent->branches.size() == 1 &&
                                     parent->branches.front() == gone;
        Node::updateParent(parent, gone, gone->next);
        if (!lastAlternative) {
            break;
        }
        gone = parent;
    }
}

void Prefetch::expandSetVar(const Node& setvar, const std::vector<LoopFrame>& frames,
                            std::int32_t loops) {
    for (std::int32_t f = loops; f >= 0; f = frames[static_cast<std::size_t>(f)].outer) {
        const Node::Ptr head = frames[static_cast<std::size_t>(f)].loop->loop;
        if (!head) {
            continue;
        }
        if (++setvarCopiesMade_ > kMaxPlannerSetVarCopies) {
            BOOST_THROW_EXCEPTION(PlannerLimitException(
                "program too large for the waveform planner: its assignments of var variables "
                "inside loops need more than " +
                std::to_string(kMaxPlannerSetVarCopies) +
                " copies, one for each loop around each assignment (nest fewer loops around "
                "them)"));
        }
        auto copy = Node::make(Node::NodeType::setvar, setvar.asmId,
                                           config_.deviceCount);
        copy->indexOffsetReg = setvar.indexOffsetReg;
        head->insertBefore(copy);
    }
}

void Prefetch::gatherLockedPlays(const Node::Ptr& lock) {
    const auto locked = waveformOf(*lock);
    if (!locked) {
        return;  // a lock without waveform holds nothing
    }
    Node::Ptr position = lock;
    Node::Ptr load;
    while (const Node::Ptr play = findLockedPlay(position->next, *locked)) {
        const Node::Ptr oldLoad = play->loadNode.lock();
        if (oldLoad) {
            Node::remove(oldLoad);
        }
        if (!load) {
            // The play's earlier load (that of an enclosing lock of the same
            // waveform) has left the tree: the new load takes its place and
            // its plays.
            if (oldLoad) {
                play->loadNode.reset();
            }
            load = createLoad(play);
            if (load) {
                load->asmId = lock->asmId;
                lock->insertBefore(load);
                mergeLoads(oldLoad, load);
            }
        } else {
            mergeLoads(oldLoad, load);
        }
        position = play;
    }
}

}  // namespace tarvek
