/*
 * Turns a play tree without waveforms into instructions placed in the program's list.
 * placeStartNode has to run before fillInPlaceholders, which emits just what the tree holds at
 * that moment. Filling matches node ids to list positions, gathers the nodes' sequences by
 * position and splices them in one pass at the end, so a missing placeholder is found before the
 * list is touched. findPlayback and print only read the tree.
 */
#include "prefetch/playback_free_planner.hpp"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <unordered_map>
#include <vector>

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"

namespace tarvek {

namespace {

using NodeType = Node::NodeType;

// The five listed kinds count as playback whatever they name. Any other kind counts just when it
// names a waveform, so a root load without one passes.
bool needsWaveformPlanning(const Node& node) {
    switch (node.type) {
        case NodeType::play:
        case NodeType::table:
        case NodeType::lock:
        case NodeType::unlock:
        case NodeType::plainload:
            return true;
        default:
            return !node.allValidWaves().empty();
    }
}

constexpr std::uint32_t kAwgReadyAddress = 146;

}  // namespace

// config is kept by reference and must outlive the planner. The cancel callback is held weakly, so
// the planner does not prolong its life.
PlaybackFreePlanner::PlaybackFreePlanner(const AWGCompilerConfig& config,
                                         std::shared_ptr<AsmCommands> asmCommands,
                                         std::shared_ptr<Node> root, RegisterSource newRegister,
                                         std::weak_ptr<CancelCallback> cancelCallback)
    : config_(config),
      asmCommands_(std::move(asmCommands)),
      root_(std::move(root)),
      newRegister_(std::move(newRegister)),
      cancelCallback_(std::move(cancelCallback)) {}

std::shared_ptr<Node> PlaybackFreePlanner::findPlayback() const {
    Node* found = nullptr;
    Node::walk(root_, [&](Node& node) {
        // A hit does not cut the walk short; the null test keeps the first match and turns later
        // visits into no-ops.
        if (found == nullptr && needsWaveformPlanning(node)) {
            found = &node;
        }
    });
    return found == nullptr ? nullptr : found->shared_from_this();
}

void PlaybackFreePlanner::placeStartNode() {
    if (!root_) {
        return;
    }
    const auto kind = config_.deviceType;
    NodeType type;
    // The group test comes first: a quensa with a deviceCount of 2 gets sync_quensa, one with 1
    // falls through to awg_ready. Kinds not named here leave the tree as it is.
    if (kind == AwgDeviceType::quensa && config_.deviceCount >= 2) {
        type = NodeType::sync_quensa;
    } else if (kind == AwgDeviceType::quensa || kind == AwgDeviceType::vardel_qa ||
               kind == AwgDeviceType::vardel_sg || kind == AwgDeviceType::vardel_qc_sg) {
        type = NodeType::awg_ready;
    } else {
        return;
    }
    // The start node borrows the root's asmId because it has no placeholder of its own, so
    // fillInPlaceholders puts its instructions in front of the root's entry. With an id absent
    // from the list, the lookup there would throw.
    auto start = std::make_shared<Node>(type, root_->asmId, config_.deviceCount);
    if (root_->next) {
        root_->next->insertBefore(start);
    } else {
        // With nothing behind the root there is no node to insert before, so both directions of
        // the link are set by hand.
        root_->next = start;
        start->parent = root_;
    }
}

AsmList PlaybackFreePlanner::sequenceOf(const Node& node) const {
    const AsmCommands& cmds = *asmCommands_;
    AsmList sequence;
    switch (node.type) {
        case NodeType::sync_baltor:
            if (config_.deviceCount >= 2) {
                // The registers are drawn inside the device test, so a lone device uses up none.
                // The last argument tells device 0 from the others.
                const AsmRegister a = newRegister_();
                const AsmRegister b = newRegister_();
                sequence.append(cmds.syncBaltor(a, b, config_.deviceIndex == 0));
            }
            break;
        case NodeType::sync_quensa:
            if (config_.deviceCount >= 2 && config_.deviceType == AwgDeviceType::quensa) {
                sequence.append(cmds.asmSyncQuensa());
            }
            break;
        case NodeType::awg_ready:
            sequence.append(cmds.st(AsmRegister(0), kAwgReadyAddress));
            break;
        default:
            break;  // setvar, rate, setprecomp and the root emit nothing of their own
    }
    return sequence;
}

void PlaybackFreePlanner::fillInPlaceholders(AsmList& list) {
    // The first entry of each id a node names; sequences go in front of it.
    std::unordered_map<std::int32_t, std::size_t> placeholderOf;
    // A value of list.size() marks an id not yet met in the list. Nodes with the same id share one
    // slot.
    Node::walk(root_, [&](Node& node) { placeholderOf.emplace(node.asmId, list.size()); });
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto named = placeholderOf.find(list[i].id);
        // Later entries with the same id are ignored: for list ids 5, 7, 5 the slot of 5 stays at
        // 0.
        if (named != placeholderOf.end() && named->second == list.size()) {
            named->second = i;
        }
    }
    // Sequences keyed by the position they go in front of. Nodes that share a placeholder append
    // to the same sequence in walk order.
    std::unordered_map<std::size_t, AsmList> before;

    const auto cancel = cancelCallback_.lock();
    // Chains to fill, last first: a branch's alternatives and a loop's body are
    // filled before the rest of the chain they stand in.
    std::vector<const Node*> pending;
    if (root_) {
        pending.push_back(root_.get());
    }
    // After a cancel, the sequences gathered so far are still spliced in below. cancelled_ is not
    // reset, so a later call fills in no node.
    while (!pending.empty() && !cancelled_) {
        const Node* node = pending.back();
        pending.pop_back();
        const auto at = placeholderOf.find(node->asmId);
        if (at == placeholderOf.end() || at->second == list.size()) {
            BOOST_THROW_EXCEPTION(RIZUZCompilerException(errMsg[ErrorMessageT::MSG_163]));
        }
        // Set before sequenceOf, so the node's instructions are made while the placeholder's line
        // is the current one.
        asmCommands_->lineNr = list[at->second].line;
        AsmList sequence = sequenceOf(*node);
        if (!sequence.empty()) {
            before[at->second].append(std::move(sequence));
        }
        // The successor goes on the stack first and comes off last. For a branch with alternatives
        // A and B and successor N the pushes are N, B, A, so the chain of A is filled, then that
        // of B, then N.
        if (node->next) {
            pending.push_back(node->next.get());
        }
        if (node->type == NodeType::branch) {
            for (auto it = node->branches.rbegin(); it != node->branches.rend(); ++it) {
                if (*it) {
                    pending.push_back(it->get());
                }
            }
        } else if (node->type == NodeType::loop && node->loop) {
            pending.push_back(node->loop.get());
        }
        if (cancel && cancel->shouldCancel()) {
            cancelled_ = true;
        }
    }

    // Stays at list.size() when the list holds nothing but comments, and then no initial
    // configuration is written.
    std::size_t firstInstruction = list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].instruction.command != Assembler::COMMENT) {
            firstInstruction = i;
            break;
        }
    }
    if (root_ && firstInstruction < list.size()) {
        // The slot may already hold sequences for that position; inserting at the front keeps the
        // play configuration ahead of them.
        AsmList& first = before[firstInstruction];
        first.insert(first.begin(), asmCommands_->cwvf(kInitialPlayWord));
    }
    spliceInPlace(list, before);
}

void PlaybackFreePlanner::spliceInPlace(AsmList& list,
                                         std::unordered_map<std::size_t, AsmList>& before) {
    std::vector<std::size_t> positions;
    positions.reserve(before.size());
    std::size_t inserted = 0;
    for (const auto& [position, sequence] : before) {
        positions.push_back(position);
        inserted += sequence.size();
    }
    if (inserted == 0) {
        return;
    }
    std::sort(positions.begin(), positions.end());
    // Room at the end, then one backward sweep: every entry moves once, to
    // its final place, within the list's own buffer.
    std::vector<AsmList::Asm>& entries = list.entries();
    // Example: A, B, C with X due before index 1. read is 3 and write is 4; C moves to 3, B to 2,
    // X lands at 1 and A stays put. The gap between write and read equals the entries still to be
    // inserted, so no unread entry is overwritten.
    std::size_t read = entries.size();
    entries.insert(entries.end(), inserted, AsmList::Asm(0, Assembler(), 0, nullptr, false));
    std::size_t write = entries.size();
    for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
        while (read > *at) {
            entries[--write] = std::move(entries[--read]);
        }
        AsmList& sequence = before[*at];
        // Filled from its last entry backwards, which keeps the sequence's own order.
        for (auto entry = sequence.end(); entry != sequence.begin();) {
            entries[--write] = std::move(*--entry);
        }
    }
}

void PlaybackFreePlanner::print(std::ostream& out) const {
    // printChain changes the number base as it goes; saving the flags outside the recursion
    // restores them once for the whole tree.
    const std::ios_base::fmtflags flags = out.flags();
    printChain(root_.get(), 0, out);
    out.flags(flags);
}

// Recurses only into branch alternatives and loop bodies, so its depth is the
// program's nesting depth; chains are followed in a loop.
void PlaybackFreePlanner::printChain(const Node* node, int depth, std::ostream& out) const {
    const std::string indent(static_cast<std::size_t>(depth), ' ');
    for (; node != nullptr; node = node->next.get()) {
        // The suppress value is decimal and what follows is hex, so an asmID of 26 prints as 1a.
        // The base is set anew for each node because nested chains and the setprecomp case change
        // it.
        out << std::dec << '[' << std::setw(8) << node->config.suppress << ']' << indent
            << std::hex;
        switch (node->type) {
            case NodeType::load:
                out << "load asmID " << node->asmId << '\n';
                break;
            case NodeType::branch: {
                bool first = true;
                for (const auto& alternative : node->branches) {
                    if (!alternative) {
                        first = false;
                        continue;
                    }
                    if (!first) {
                        // The first alternative continues the line the bracket opened. Later ones
                        // start with ten blanks, the width of the bracket and its field: 1 + 8 +
                        // 1.
                        out << std::string(10, ' ') << indent;
                    }
                    first = false;
                    out << "branch\n";
                    printChain(alternative.get(), depth + 2, out);
                }
                break;
            }
            case NodeType::loop:
                if (node->loop) {
                    out << "loop\n";
                    printChain(node->loop.get(), depth + 2, out);
                }
                break;
            case NodeType::setvar:
                // The register number is in hex like the ids: 16 shows as R10.
                out << "setvar  R" << static_cast<int>(node->indexOffsetReg) << " asmID "
                    << node->asmId << '\n';
                break;
            case NodeType::rate:
                out << "rate " << node->globalRate << '\n';
                break;
            case NodeType::sync_baltor:
                out << "sync_baltor\n";
                break;
            case NodeType::setprecomp:
                // The flags are decimal: 12 prints as 12, not as c.
                out << "setPrecomp " << std::dec << node->config.precompFlags << '\n';
                break;
            case NodeType::sync_quensa:
                out << "sync_quensa asmID " << node->asmId << '\n';
                break;
            case NodeType::awg_ready:
                out << "awg_ready asmID " << node->asmId << '\n';
                break;
            default:
                out << Node::type2str(node->type) << " asmID " << node->asmId << '\n';
                break;
        }
    }
}

}  // namespace tarvek
