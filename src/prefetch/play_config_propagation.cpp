// The play configuration in force at every node. Before a waveform plays,
// the sequencer's play configuration register must hold the play's settings;
// a configuration instruction is needed only where the one in force differs.
//
// optimizeCwvf carries the configuration, the global rate (rate nodes) and
// the default precompensation flags (setprecomp nodes) forward: plays at
// rate -1 take the global rate, every node gets the configuration in force
// after it, branches merge what their alternatives leave (the unknown
// configuration where they differ) and a loop leaves what its body leaves.
// computeIncomingCwvf then gives every node the configuration in force when
// it is reached; in a loop body that changes the configuration a later
// iteration may find any, so the body is entered with the unknown one.
//
// The walks follow `next` chains and recurse into bodies and alternatives,
// one level per nesting level of the program, within the thread's stack.

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "prefetch/play_config_equality.hpp"
#include "prefetch/prefetch.hpp"

namespace tarvek {

namespace {

// Whether the chain from `node` sets the precompensation flags before it
// plays, branches or loops (a chain that does none of these passes).
bool setsPrecompFirst(const Node* node) {
    for (; node != nullptr; node = node->next.get()) {
        switch (node->type) {
            case Node::NodeType::setprecomp:
                return true;
            case Node::NodeType::play:
            case Node::NodeType::branch:
            case Node::NodeType::loop:
                return false;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

bool Prefetch::isTransparentPlay(const Node& node) const {
    if (node.type != Node::NodeType::play || !(node.config.hold || node.config.dummy) ||
        !deviceConstants_.holdPlaysKeepConfig) {
        return false;
    }
    return node.config.rate == 0 || (node.config.rate == -1 && node.globalRate < 1);
}

void Prefetch::globalCwvf(const Node::Ptr& play) {
    if (!play || play->type != Node::NodeType::play || isTransparentPlay(*play)) {
        return;
    }
    if (globalPlayConfig_.channelMask == 0xFFFFFFFF) {
        globalPlayConfig_ = play->config;
        globalPlayConfigNode_ = play;
        uniformPlayConfig_ = true;
    } else if (!equalConfigurations(globalPlayConfig_, play->config)) {
        uniformPlayConfig_ = false;
    }
}

namespace {

// The running state of the forward propagation.
struct Flow {
    PlayConfig config;
    std::int32_t rate;
    std::uint32_t precomp;
};

// The first node of a loop body or branch alternative takes the state in
// force where the body is entered; a play (or table entry) keeps its own
// configuration, a rate node its rate and a setprecomp node its flags.
void enterBody(Node& head, const Flow& flow, const Prefetch& planner) {
    if (head.type == Node::NodeType::play || head.type == Node::NodeType::table) {
        head.globalRate = flow.rate;
        head.defaultPrecompFlags = flow.precomp;
        head.currentCwvf = planner.isTransparentPlay(head) ? flow.config : head.config;
        return;
    }
    head.config = flow.config;
    if (head.type == Node::NodeType::rate) {
        head.defaultPrecompFlags = flow.precomp;
    } else {
        head.globalRate = flow.rate;
        if (head.type != Node::NodeType::setprecomp) {
            head.defaultPrecompFlags = flow.precomp;
        }
    }
    head.currentCwvf = head.config;
}

}  // namespace

std::int32_t Prefetch::optimizeCwvf(const Node::Ptr& start) {
    if (!start) {
        return -1;
    }
    checkStack();
    // Enters a body or alternative from `flow`; returns its last node.
    const auto throughBody = [&](const Node::Ptr& head, const Flow& flow) {
        enterBody(*head, flow, *this);
        optimizeCwvf(head);
        return Node::last(head);
    };

    Flow flow{start->currentCwvf, start->globalRate, start->defaultPrecompFlags};
    for (Node* r = start.get(); r != nullptr; r = r->next.get()) {
        switch (r->type) {
            case Node::NodeType::setprecomp:
                r->config = flow.config;
                r->globalRate = flow.rate;
                flow.precomp = r->defaultPrecompFlags;
                break;
            case Node::NodeType::play:
            case Node::NodeType::table:
                r->globalRate = flow.rate;
                if (r->config.rate == -1) {
                    r->config.rate = flow.rate;
                }
                r->defaultPrecompFlags = flow.precomp;
                r->config.precompFlags = flow.precomp;
                if (!isTransparentPlay(*r)) {
                    flow.config = r->config;
                    globalCwvf(r->shared_from_this());
                }
                break;
            case Node::NodeType::rate:
                r->config = flow.config;
                flow.rate = r->globalRate;
                r->defaultPrecompFlags = flow.precomp;
                break;
            case Node::NodeType::branch: {
                PlayConfig reference = flow.config;
                std::uint32_t referenceFlags = flow.precomp;
                bool consistent = true;
                bool flagsConsistent = true;
                bool first = true;
                for (const auto& alternative : r->branches) {
                    if (!alternative) {
                        continue;
                    }
                    const Node::Ptr last = throughBody(alternative, flow);
                    if (first && !r->branchMaySkipAllBodies) {
                        // The branch always runs one of them: the first
                        // alternative sets what the others must match.
                        reference = last->currentCwvf;
                        referenceFlags = last->defaultPrecompFlags;
                    }
                    first = false;
                    if (!equalConfigurations(reference, last->currentCwvf) ||
                        isUnknownConfiguration(reference)) {
                        consistent = false;
                    }
                    flagsConsistent =
                        flagsConsistent && referenceFlags == last->defaultPrecompFlags;
                }
                if (!r->branches.empty()) {
                    flow.config = consistent ? reference : unknownPlayConfig();
                    flow.precomp = referenceFlags;
                }
                r->config = flow.config;
                if (!flagsConsistent && !setsPrecompFirst(r->next.get())) {
                    BOOST_THROW_EXCEPTION(RIZUZCompilerException(errMsg[ErrorMessageT::MSG_195]));
                }
                r->defaultPrecompFlags = flow.precomp;
                break;
            }
            case Node::NodeType::loop:
                r->config = flow.config;
                r->currentCwvf = flow.config;
                r->globalRate = flow.rate;
                r->defaultPrecompFlags = flow.precomp;
                if (r->loop) {
                    enterBody(*r->loop, flow, *this);
                    // The rate the body leaves, also when it ends in a branch
                    // or a loop of its own (whose node keeps the rate it was
                    // entered with).
                    flow.rate = optimizeCwvf(r->loop);
                    const Node::Ptr last = Node::last(r->loop);
                    r->config = last->config;
                    flow.config = last->config;
                    if (last->defaultPrecompFlags != flow.precomp &&
                        (!setsPrecompFirst(r->loop.get()) || !setsPrecompFirst(r->next.get()))) {
                        BOOST_THROW_EXCEPTION(
                            RIZUZCompilerException(errMsg[ErrorMessageT::MSG_196]));
                    }
                    flow.precomp = last->defaultPrecompFlags;
                }
                break;
            default:
                r->config = flow.config;
                r->globalRate = flow.rate;
                r->defaultPrecompFlags = flow.precomp;
                break;
        }
        r->currentCwvf = flow.config;
    }
    return flow.rate;
}

// A walk that writes the incoming configurations would, for a loop body that
// changes the configuration, walk the body a second time from the unknown
// configuration; nested such loops would double the work per level. Instead
// the configuration a chain leaves is computed without writing (remembered
// per loop and entry configuration), and every chain is then written once,
// with the configuration its last walk would have entered it with.

PlayConfig Prefetch::bodyOutcome(const Node& loop, const PlayConfig& in) {
    auto& known = loopOutcomes_[&loop];
    for (const auto& outcome : known) {
        if (outcome.in == in) {
            return outcome.out;
        }
    }
    const PlayConfig out = flowThrough(loop.loop.get(), in);
    loopOutcomes_[&loop].push_back({in, out});  // `known` may have moved
    return out;
}

PlayConfig Prefetch::flowThrough(const Node* start, PlayConfig in) {
    checkStack();
    PlayConfig current = in;
    for (const Node* r = start; r != nullptr; r = r->next.get()) {
        switch (r->type) {
            case Node::NodeType::play:
                if (!isTransparentPlay(*r)) {
                    current = r->config;
                }
                break;
            case Node::NodeType::table:
                current = r->config;
                break;
            case Node::NodeType::branch:
                current = r->currentCwvf;
                break;
            case Node::NodeType::loop:
                if (r->loop) {
                    const PlayConfig out = bodyOutcome(*r, current);
                    if (r->loopBodyRunsAtLeastOnce) {
                        current = out;
                    } else if (!equalConfigurations(out, current)) {
                        current = unknownPlayConfig();
                    }
                }
                break;
            default:
                break;
        }
    }
    return current;
}

PlayConfig Prefetch::computeIncomingCwvf(const Node::Ptr& start, PlayConfig in) {
    loopOutcomes_.clear();
    // Writes the chain from `start` entered with `in`; returns what it
    // leaves.
    const auto write = [this](const auto& self, Node* start, PlayConfig in) -> PlayConfig {
        checkStack();
        PlayConfig current = in;
        for (Node* r = start; r != nullptr; r = r->next.get()) {
            r->incomingCwvf = current;
            switch (r->type) {
                case Node::NodeType::play:
                    if (!isTransparentPlay(*r)) {
                        current = r->config;
                    }
                    break;
                case Node::NodeType::table:
                    current = r->config;
                    break;
                case Node::NodeType::branch:
                    for (const auto& alternative : r->branches) {
                        if (alternative) {
                            self(self, alternative.get(), current);
                        }
                    }
                    current = r->currentCwvf;
                    break;
                case Node::NodeType::loop:
                    if (r->loop) {
                        const PlayConfig out = bodyOutcome(*r, current);
                        const bool unchanged = equalConfigurations(out, current);
                        self(self, r->loop.get(), unchanged ? current : unknownPlayConfig());
                        if (r->loopBodyRunsAtLeastOnce) {
                            current = out;
                        } else if (!unchanged) {
                            current = unknownPlayConfig();
                        }
                    }
                    break;
                default:
                    break;
            }
        }
        return current;
    };
    const PlayConfig out = write(write, start.get(), in);
    loopOutcomes_.clear();
    return out;
}

}  // namespace tarvek
