#include "asm/node.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include <boost/container/small_vector.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "foundation/pool_allocator.hpp"

namespace tarvek {
namespace {

// A program has a node per assignment of a var, branch and loop: with its
// shared pointer's count (32 bytes) a node takes a 304-byte small piece.
static_assert(sizeof(Node) <= 272);

// Per thread, so compilations on different threads number their nodes apart.
// Unsigned, so that it wraps instead of overflowing.
thread_local std::uint32_t nodeIdCounter = 0;

struct TypeName {
    Node::NodeType type;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {Node::NodeType::load, "load"},
    {Node::NodeType::play, "play"},
    {Node::NodeType::branch, "branch"},
    {Node::NodeType::loop, "loop"},
    {Node::NodeType::setvar, "setvar"},
    {Node::NodeType::rate, "rate"},
    {Node::NodeType::lock, "lock"},
    {Node::NodeType::unlock, "unlock"},
    {Node::NodeType::sync_baltor, "sync_baltor"},
    {Node::NodeType::table, "table"},
    {Node::NodeType::setprecomp, "setprecomp"},
    {Node::NodeType::sync_quensa, "sync_quensa"},
    {Node::NodeType::plainload, "plainload"},
    {Node::NodeType::awg_ready, "awg_ready"},
};

DeviceWaves unnamedEntries(std::int32_t deviceCount) {
    return DeviceWaves(static_cast<std::size_t>(std::max<std::int32_t>(deviceCount, 0)));
}

}  // namespace

Node::Node(NodeType type, std::int32_t asmId, std::int32_t deviceCount)
    : nodeId(static_cast<std::int32_t>(nodeIdCounter++)),
      asmId(asmId),
      wavesPerDev(unnamedEntries(deviceCount)),
      type(type) {}

Node::Node(std::int32_t nodeId, std::int32_t asmId,
           std::vector<std::optional<std::string>> wavesPerDev, std::int32_t deviceIndex,
           NodeType type, PlayConfig config, PlayConfig currentCwvf, PlayConfig incomingCwvf,
           AsmRegister indexOffsetReg, std::int32_t length, AsmRegister lengthReg,
           std::int32_t tableIndex, Ptr next, std::vector<Ptr> branches, Ptr loop, WeakPtr parent,
           std::int32_t globalRate, std::uint32_t defaultPrecompFlags, bool loopBodyRunsAtLeastOnce,
           bool branchMaySkipAllBodies, std::int32_t trig)
    : nodeId(nodeId),
      asmId(asmId),
      wavesPerDev(wavesPerDev),
      deviceIndex(deviceIndex),
      type(type),
      config(config),
      currentCwvf(currentCwvf),
      incomingCwvf(incomingCwvf),
      indexOffsetReg(indexOffsetReg),
      length(length),
      lengthReg(lengthReg),
      tableIndex(tableIndex),
      next(std::move(next)),
      branches(std::move(branches)),
      loop(std::move(loop)),
      parent(std::move(parent)),
      globalRate(globalRate),
      defaultPrecompFlags(defaultPrecompFlags),
      loopBodyRunsAtLeastOnce(loopBodyRunsAtLeastOnce),
      branchMaySkipAllBodies(branchMaySkipAllBodies),
      trig(trig) {}

Node::~Node() {
    // Release owned nodes one at a time: a node that only this tree still
    // owns hands its own children to the list before it goes, so no
    // destructor below this one has anything left to release. The list
    // rarely holds more than a few nodes at once (a chain is walked one
    // link at a time), so it takes no heap block for them: a node that an
    // instruction record still holds when its chain goes is released with
    // its own links, once per node of a long program.
    boost::container::small_vector<Ptr, 4> pending;
    const auto take = [&pending](Node& node) {
        if (node.next) {
            pending.push_back(std::move(node.next));
        }
        if (node.loop) {
            pending.push_back(std::move(node.loop));
        }
        for (auto& branch : node.branches) {
            if (branch) {
                pending.push_back(std::move(branch));
            }
        }
        node.branches.clear();
    };
    take(*this);
    while (!pending.empty()) {
        Ptr node = std::move(pending.back());
        pending.pop_back();
        if (node.use_count() == 1) {
            take(*node);
        }
    }
}

std::string Node::type2str(NodeType type) {
    for (const auto& entry : kTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    return "unknown";
}

Node::NodeType Node::str2type(const std::string& name) {
    static const auto table = [] {
        std::unordered_map<std::string, NodeType> byName;
        for (const auto& entry : kTypeNames) {
            byName.emplace(entry.name, entry.type);
        }
        return byName;
    }();
    const auto it = table.find(name);
    if (it == table.end()) {
        throw std::out_of_range("map::at:  key not found");
    }
    return it->second;
}

std::string Node::toString() const {
    return "Node (asm id " + std::to_string(asmId) + ", type " + type2str(type) + ")";
}

std::int32_t Node::idCounter() {
    return static_cast<std::int32_t>(nodeIdCounter);
}

void Node::resetIdCounter(std::int32_t value) {
    nodeIdCounter = static_cast<std::uint32_t>(value);
}

std::optional<std::string> Node::waveAtCurrentDeviceIndex() const {
    if (deviceIndex < 0) {
        return std::nullopt;
    }
    if (static_cast<std::size_t>(deviceIndex) >= wavesPerDev.size()) {
        throw std::out_of_range("play node device index " + std::to_string(deviceIndex) +
                                " beyond its " + std::to_string(wavesPerDev.size()) + " devices");
    }
    return wavesPerDev[static_cast<std::size_t>(deviceIndex)];
}

std::vector<std::optional<std::string>> Node::allValidWaves() const {
    std::vector<std::optional<std::string>> waves;
    for (const auto& wave : wavesPerDev) {
        if (wave) {
            waves.push_back(wave);
        }
    }
    return waves;
}

void Node::updateParent(const Ptr& parentRef, const Ptr& oldChildRef, const Ptr& newChildRef) {
    // Copies: a caller may pass one of the links that change below.
    const Ptr parent = parentRef;
    const Ptr oldChild = oldChildRef;
    const Ptr newChild = newChildRef;
    if (!parent) {
        return;
    }
    if (parent->next == oldChild) {
        parent->next = newChild;
    } else if (parent->type == NodeType::branch) {
        auto& list = parent->branches;
        const auto it = std::find(list.begin(), list.end(), oldChild);
        if (it != list.end()) {
            if (newChild) {
                *it = newChild;
            } else {
                list.erase(it);
            }
        }
    } else if (parent->loop == oldChild) {
        parent->loop = newChild;
    }
    if (newChild) {
        newChild->parent = parent;
    }
}

void Node::remove(const Ptr& node) {
    // The removal of a node goes on with the first node of its loop body and
    // then with each of its alternatives; a stack of (node, step) keeps that
    // order without recursion.
    enum class Step { unlink, loopBody, alternatives };
    std::vector<std::pair<Ptr, Step>> stack;
    if (node) {
        stack.emplace_back(node, Step::unlink);
    }
    while (!stack.empty()) {
        auto [current, step] = std::move(stack.back());
        stack.pop_back();
        switch (step) {
            case Step::unlink: {
                const Ptr parent = current->parent.lock();
                if (current->next) {
                    Ptr successor = current->next;
                    if (parent) {
                        successor->parent = parent;
                        updateParent(parent, current, successor);
                    }
                    current->next.reset();
                } else if (parent) {
                    updateParent(parent, current, nullptr);
                }
                stack.emplace_back(current, Step::loopBody);
                break;
            }
            case Step::loopBody: {
                Ptr body = current->loop;
                stack.emplace_back(current, Step::alternatives);
                if (body) {
                    stack.emplace_back(std::move(body), Step::unlink);
                }
                break;
            }
            case Step::alternatives: {
                const auto it = std::find_if(current->branches.begin(), current->branches.end(),
                                             [](const Ptr& p) { return p != nullptr; });
                if (it != current->branches.end()) {
                    Ptr alternative = std::move(*it);  // leaves its place empty
                    stack.emplace_back(current, Step::alternatives);
                    stack.emplace_back(std::move(alternative), Step::unlink);
                }
                break;
            }
        }
    }
}

void Node::insertBefore(const Ptr& nodeRef) {
    const Ptr self = shared_from_this();  // throws before anything changes
    const Ptr node = nodeRef;
    if (!node) {
        throw std::invalid_argument("no node to insert");
    }
    node->next = self;
    node->parent = parent;
    updateParent(parent.lock(), self, node);
    parent = node;
}

void Node::swap(const Ptr& aRef, const Ptr& bRef) {
    // Copies: a caller may pass one of the links that change below.
    const Ptr a = aRef;
    const Ptr b = bRef;
    if (!a || !b || b->parent.lock() != a) {
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(
            ErrorMessages::format(ErrorMessageT::MSG_162, errMsg[ErrorMessageT::MSG_164])));
    }
    // b moves in front of a, so it takes the program position of a: that of
    // the nearest node at or above a that is neither a loop nor a branch.
    Ptr anchor = a;
    while (anchor && (anchor->type == NodeType::loop || anchor->type == NodeType::branch)) {
        anchor = anchor->parent.lock();
    }
    if (anchor && anchor->asmId > 0) {
        b->asmId = anchor->asmId;
    }
    const Ptr p = a->parent.lock();
    const Ptr n = b->next;
    updateParent(p, a, b);
    updateParent(b, n, a);
    updateParent(a, b, n);
}

Node::Ptr Node::last(const Ptr& node) {
    if (!node) {
        return nullptr;
    }
    const Ptr* current = &node;
    while ((*current)->next) {
        current = &(*current)->next;
    }
    return *current;
}

Node::Ptr Node::clone() const {
    auto copy = make(type, asmId, static_cast<std::int32_t>(wavesPerDev.size()));
    copy->deviceIndex = deviceIndex;
    copy->wavesPerDev = wavesPerDev;
    copy->play = play;
    copy->indexOffsetReg = indexOffsetReg;
    copy->lengthReg = lengthReg;
    copy->trig = trig;
    return copy;
}

}  // namespace tarvek

namespace tarvek {

Node::Ptr Node::make(NodeType type, std::int32_t asmId, std::int32_t deviceCount) {
    return std::allocate_shared<Node>(PoolAllocator<Node, SmallPool::tree>(), type, asmId,
                                      deviceCount);
}

}  // namespace tarvek
