// Fixed waveforms (FIFO play mode): a waveform that stays resident in the
// waveform memory for the whole program instead of streaming through it. A
// short waveform (below one load block) always stays. A long one stays when
// it is the first waveform to decide on, when it is played inside a loop or
// branch, or when the nearest earlier play (plays of resident waveforms not
// counting) streams its waveform; a long play met first lets it stream.
//
// Also here: the cache bytes a subtree holds, and the rebuilding of parent
// links. All walks use explicit stacks.

#include <unordered_map>

#include "prefetch/prefetch.hpp"

namespace tarvek {

void Prefetch::determineFixedWaves() {
    const std::uint64_t blockBytes =
        std::uint64_t{deviceConstants_.linesPerBlock} * deviceConstants_.cacheLineBytes;
    const std::int64_t longPlayBytes =
        std::int64_t{deviceConstants_.fixedPlayMaxLines} * deviceConstants_.cacheLineBytes;

    const auto isLongPlay = [&](const Node& play) {
        return std::int64_t{play.length} * deviceConstants_.bitsPerSample / 8 > longPlayBytes;
    };
    // An ancestor the search for a reason to fix climbs past: neither a loop
    // nor a branch, and not a play that decides (a long play, or one of a
    // waveform that streams). Once passable, a node stays so: waveforms only
    // become fixed.
    const auto passable = [&](const Node& node) {
        switch (node.type) {
            case Node::NodeType::loop:
            case Node::NodeType::branch:
                return false;
            case Node::NodeType::play: {
                if (isLongPlay(node)) {
                    return false;
                }
                const auto wave = waveformOf(node);
                return !wave || wave->fixed;
            }
            default:
                return true;
        }
    };
    // Where the climb from a node went on last time: the first ancestor that
    // was not passable then (nullptr: none up to the root). The nodes in
    // between stay passable, so later climbs jump over them.
    std::unordered_map<const Node*, Node*> resumeAt;
    const auto climb = [&](const Node& play) -> Node* {
        std::vector<const Node*> path;
        Node* at = play.parent.lock().get();
        while (at != nullptr && passable(*at)) {
            path.push_back(at);
            const auto known = resumeAt.find(at);
            at = known != resumeAt.end() ? known->second : at->parent.lock().get();
        }
        for (const Node* visited : path) {
            resumeAt[visited] = at;
        }
        return at;
    };

    bool first = true;
    std::vector<Node::Ptr> stack{root_};
    while (!stack.empty()) {
        const Node::Ptr node = std::move(stack.back());
        stack.pop_back();
        if (!node) {
            continue;
        }
        if (node->type == Node::NodeType::play) {
            const auto wave = waveformOf(*node);
            if (wave && !wave->fixed) {
                if (wave->allocationSize.value() < blockBytes || first) {
                    wave->fixed = true;
                } else if (const Node* decider = climb(*node)) {
                    // A loop or branch, or a play that streams its waveform,
                    // fixes it; a long play does not.
                    wave->fixed = decider->type != Node::NodeType::play || !isLongPlay(*decider);
                }
                first = false;
            }
        }
        if (node->next) {
            stack.push_back(node->next);
        }
        if (node->type == Node::NodeType::loop && node->loop) {
            stack.push_back(node->loop);
        } else if (node->type == Node::NodeType::branch) {
            for (const auto& alternative : node->branches) {
                stack.push_back(alternative);
            }
        }
    }
}

std::uint32_t Prefetch::getUsedCache(const Node::Ptr& start) const {
    return usedCache(start.get());
}

std::uint32_t Prefetch::usedCache(const Node* start) const {
    // The shares are signed (a play frees what its load took); the sum wraps
    // to 32 bits like the memory's byte counts.
    std::int64_t sum = 0;
    const auto shareOf = [&](const Node& node, const WaveformIR& wave) -> std::int64_t {
        const PrefetcherNodeState& s = stateAt(node);
        const std::int64_t pieces = s.splitCount > 0 ? s.splitCount : 1;
        if (node.length != 0) {
            return std::int64_t{node.length} * wave.signal.channels / pieces;
        }
        return std::int64_t{wave.getSizePerDevice().value()} / pieces;
    };
    std::vector<const Node*> stack{start};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node == nullptr) {
            continue;
        }
        if (node->type == Node::NodeType::load || node->type == Node::NodeType::play) {
            const auto name = node->waveAtCurrentDeviceIndex();
            if (const auto wave = name ? wavetable_->getWaveformByName(name) : nullptr) {
                if (node->type == Node::NodeType::load) {
                    sum += shareOf(*node, *wave);
                } else if (stateAt(*node).playState != Cache::PointerState::ready) {
                    sum -= shareOf(*node, *wave);
                }
            }
        }
        stack.push_back(node->next.get());
        stack.push_back(node->loop.get());
        for (const auto& alternative : node->branches) {
            stack.push_back(alternative.get());
        }
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum));
}

void Prefetch::backwardTree(const Node::Ptr& start) const {
    std::vector<Node::Ptr> stack{start};
    while (!stack.empty()) {
        const Node::Ptr node = std::move(stack.back());
        stack.pop_back();
        if (!node) {
            continue;
        }
        const auto adopt = [&](const Node::Ptr& child) {
            if (child) {
                child->parent = node;
                stack.push_back(child);
            }
        };
        adopt(node->next);
        for (const auto& alternative : node->branches) {
            adopt(alternative);
        }
        adopt(node->loop);
    }
}

}  // namespace tarvek
