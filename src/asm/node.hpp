#pragma once

// A node of the play tree. Lowering emits every operation whose instructions
// depend on where waveforms end up in the waveform memory (a play, a load, a
// lock, a rate change, a synchronisation point) as a placeholder entry of the
// program list that carries a node; the nodes form a tree that mirrors the
// program's control flow: `next` for sequence, `branches` for the
// alternatives of a branch, `loop` for a loop body. The prefetch planner walks
// and edits the tree and finally replaces the placeholders by instructions.
//
// A node owns what follows it (`next`, `branches`, `loop`); `parent`, `play`
// and `loadNode` are weak, so the tree has no ownership cycle. Destroying a
// node releases the nodes it owns without recursion, so chains of any length
// go safely.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/json/fwd.hpp>

#include "asm/asm_register.hpp"
#include "asm/device_waves.hpp"
#include "asm/play_config.hpp"

namespace tarvek {

class Node : public std::enable_shared_from_this<Node> {
  public:
    // One bit per kind.
    enum class NodeType : std::int32_t {
        load = 1,
        play = 2,
        branch = 4,
        loop = 8,
        setvar = 16,
        rate = 32,
        lock = 64,
        unlock = 128,
        sync_baltor = 256,
        table = 512,
        setprecomp = 4096,
        sync_quensa = 8192,
        plainload = 0x4000,
        awg_ready = 0x8000,
    };

    using Ptr = std::shared_ptr<Node>;
    using WeakPtr = std::weak_ptr<Node>;

    // A new node numbered by the thread's node counter, with one unnamed
    // waveform entry per device (none for a negative count).
    Node(NodeType type, std::int32_t asmId, std::int32_t deviceCount);
    // Every field as given (the reader of the text form); the node counter
    // does not move. `play` and `loadNode` start empty.
    Node(std::int32_t nodeId, std::int32_t asmId,
         std::vector<std::optional<std::string>> wavesPerDev, std::int32_t deviceIndex,
         NodeType type, PlayConfig config, PlayConfig currentCwvf, PlayConfig incomingCwvf,
         AsmRegister indexOffsetReg, std::int32_t length, AsmRegister lengthReg,
         std::int32_t tableIndex, Ptr next, std::vector<Ptr> branches, Ptr loop, WeakPtr parent,
         std::int32_t globalRate, std::uint32_t defaultPrecompFlags, bool loopBodyRunsAtLeastOnce,
         bool branchMaySkipAllBodies, std::int32_t trig);
    ~Node();

    // A node of Node(type, asmId, deviceCount), held in the memory of the
    // compilation running on this thread (the heap outside one): a program
    // has a node per play, load and assignment of a var.
    static Ptr make(NodeType type, std::int32_t asmId, std::int32_t deviceCount);

    // A copy would share the subtrees of the original: nodes are copied with
    // clone() instead.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // "load", "play", ... for the fourteen kinds, "unknown" for any other
    // value (combinations included).
    static std::string type2str(NodeType type);
    // The inverse over the fourteen names; any other text throws
    // std::out_of_range.
    static NodeType str2type(const std::string& name);

    // From the id of a program-list entry to the number that entry gets when
    // the list's text form is read back.
    using AsmIdNumbering = std::unordered_map<std::int32_t, std::int32_t>;
    // Nodes by nodeId, as the reader of the text form collects them.
    using NodesById = std::unordered_map<std::int32_t, Ptr>;

    // The JSON form (22 members): numbers, configurations and the links by
    // the nodeId of their target (-1 for none); "asmId" is written through
    // `numbering`, which throws std::out_of_range when it lacks the node's
    // asmId. loadNode is not written.
    boost::json::object toJson(const AsmIdNumbering& numbering) const;
    // A node of the fields of `json`, keeping the nodeId and asmId written
    // there (the node counter does not move); links stay empty until
    // installPointers. A missing member or one of the wrong kind throws the
    // JSON library's exception, an unknown "type" std::out_of_range.
    static Ptr fromJson(const boost::json::value& json);
    // Restores the links of a node read by fromJson from the same `json`: each
    // number names a node of `nodes`; -1 gives an empty link, and a number
    // not in `nodes` is reported on standard output and gives an empty link.
    void installPointers(const NodesById& nodes, const boost::json::value& json);

    // "Node (asm id <asmId>, type <type>)".
    std::string toString() const;

    // The thread's node counter: the number the next node gets. It wraps from
    // the largest int32 to the smallest instead of overflowing.
    static std::int32_t idCounter();
    static void resetIdCounter(std::int32_t value = 0);

    // The waveform name at `deviceIndex`; none when the index is negative or
    // the entry is empty. An index beyond `wavesPerDev` throws
    // std::out_of_range.
    std::optional<std::string> waveAtCurrentDeviceIndex() const;
    // The named entries of `wavesPerDev`, in device order.
    std::vector<std::optional<std::string>> allValidWaves() const;

    // Tree editing. Whenever a node is put into a link of another node, its
    // `parent` is pointed at that node.

    // Replaces oldChild by newChild in the parent's `next`, else (branch
    // nodes) in its `branches` (an empty newChild erases the alternative),
    // else in its `loop`. Nothing happens without a parent.
    static void updateParent(const Ptr& parent, const Ptr& oldChild, const Ptr& newChild);
    // Unlinks the node: its successor takes its place; a node without
    // successor leaves its parent's link. The first node of its loop body and
    // each of its alternatives are removed the same way. The node keeps its
    // `parent`.
    static void remove(const Ptr& node);
    // Puts `node` between this node and its parent. Throws
    // std::bad_weak_ptr, before any change, when no shared pointer owns this
    // node, and std::invalid_argument for an empty `node`.
    void insertBefore(const Ptr& node);
    // Exchanges a and its child b. Throws RIZUZCompilerException "prefetch
    // Error: tried to swap two not connected nodes" when b's parent is not a
    // (or either is empty).
    static void swap(const Ptr& a, const Ptr& b);
    // The last node of the `next` chain starting at the node; empty for an
    // empty node.
    static Ptr last(const Ptr& node);
    // A new node (new number) of the same type and asmId with the same
    // deviceIndex, wavesPerDev, play list, indexOffsetReg, lengthReg and trig;
    // no links, default configurations.
    Ptr clone() const;

    // Visits the node and everything it owns, depth first: a node, then its
    // loop body, then its alternatives in order, then its successor. Uses an
    // explicit stack, so any depth is safe. The visitor may change the
    // visited node's fields but must not unlink nodes.
    template <typename Visit>
    static void walk(const Ptr& root, Visit&& visit);

    std::int32_t nodeId;
    std::int32_t asmId;
    WeakPtr loadNode;
    // Per device, the name of the waveform the node concerns, or none.
    DeviceWaves wavesPerDev;
    std::int32_t deviceIndex = -1;
    NodeType type;
    PlayConfig config;
    PlayConfig currentCwvf;
    PlayConfig incomingCwvf;
    AsmRegister indexOffsetReg;
    std::int32_t length = 0;
    AsmRegister lengthReg;
    std::int32_t tableIndex = -1;
    std::vector<WeakPtr> play;
    Ptr next;
    std::vector<Ptr> branches;
    Ptr loop;
    WeakPtr parent;
    std::int32_t globalRate = -1;
    std::uint32_t defaultPrecompFlags = 0;
    bool loopBodyRunsAtLeastOnce = false;
    bool branchMaySkipAllBodies = false;
    std::int32_t trig = 0;
};

template <typename Visit>
void Node::walk(const Ptr& root, Visit&& visit) {
    std::vector<Node*> stack;
    if (root) {
        stack.push_back(root.get());
    }
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        visit(*node);
        if (node->next) {
            stack.push_back(node->next.get());
        }
        for (auto it = node->branches.rbegin(); it != node->branches.rend(); ++it) {
            if (*it) {
                stack.push_back(it->get());
            }
        }
        if (node->loop) {
            stack.push_back(node->loop.get());
        }
    }
}

}  // namespace tarvek
