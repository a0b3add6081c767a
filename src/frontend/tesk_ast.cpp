#include "frontend/tesk_ast.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "frontend/node_arena.hpp"
#include "frontend/tesk_ast_evaluator.hpp"

namespace tarvek {

void* TeskAstNode::operator new(std::size_t size) {
    detail::NodeArena* arena = detail::ScopedNodeArena::current();
    const std::size_t total = size + sizeof(NodeHeader);
    void* block =
        arena != nullptr ? arena->allocate(total, alignof(NodeHeader)) : ::operator new(total);
    auto* header = static_cast<NodeHeader*>(block);
    header->arena = arena;
    return header + 1;
}

void TeskAstNode::operator delete(void* pointer, std::size_t size) noexcept {
    if (pointer == nullptr) {
        return;
    }
    NodeHeader* header = static_cast<NodeHeader*>(pointer) - 1;
    if (header->arena != nullptr) {
        header->arena->release(header, size + sizeof(NodeHeader));
    } else {
        ::operator delete(header, size + sizeof(NodeHeader));
    }
}

detail::NodeArena* TeskAstNode::arenaOf(const TeskAstNode* node) noexcept {
    return (reinterpret_cast<const NodeHeader*>(node) - 1)->arena;
}

namespace {

// Destroys a node whose children are gone; the block of a node from an arena
// is counted in `batch`. Under AddressSanitizer every node goes the usual
// way, so that its block is poisoned.
void destroyNode(TeskAstNode* node, detail::NodeArena* arena, detail::NodeReleaseBatch& batch) {
#if defined(__SANITIZE_ADDRESS__)
    (void)arena;
    (void)batch;
    delete node;
#else
    if (arena != nullptr) {
        node->~TeskAstNode();
        batch.add(arena);
    } else {
        delete node;
    }
#endif
}

}  // namespace

TeskAstNode::~TeskAstNode() {
    if (slots_.empty()) {
        return;
    }
    // Unwind the subtree one node at a time, first child first, so that no
    // destructor recurses into its children; one entry per level below this
    // node. The conversion lays a subtree out below its root in that order.
    struct Level {
        TeskAstNode* node;
        std::size_t next;
    };
    std::vector<Level> levels;
    try {
        levels.reserve(32);
    } catch (...) {
        return;  // out of memory: the members go the recursive way
    }
    levels.push_back({this, 0});
    detail::NodeReleaseBatch batch;
    while (!levels.empty()) {
        Level& level = levels.back();
        auto& slots = level.node->slots_;
        if (level.next < slots.size()) {
            TeskAstNode* child = slots[level.next++].release();
            if (child == nullptr) {
                continue;
            }
            if (!child->slots_.empty()) {
                try {
                    levels.push_back({child, 0});
                    continue;
                } catch (...) {
                    // out of memory: this subtree goes the recursive way
                }
            }
            destroyNode(child, arenaOf(child), batch);
            continue;
        }
        TeskAstNode* done = level.node;
        levels.pop_back();
        done->slots_.clear();
        if (done != this) {
            destroyNode(done, arenaOf(done), batch);
        }
    }
}

TeskEvalResult TeskAstNode::evaluate(const TeskScope&, FrontendLoweringContext&,
                                     FrontendLoweringState&) const {
    return {};
}

std::vector<std::string> TeskAstNode::getListElements() const {
    return {std::string()};
}

std::vector<const TeskAstNode*> TeskAstNode::children() const {
    return slotPointers();
}

void TeskAstNode::swap(TeskAstNode& other) noexcept {
    std::swap(category, other.category);
    std::swap(line, other.line);
    std::swap(direction, other.direction);
}

std::vector<const TeskAstNode*> TeskAstNode::slotPointers() const {
    std::vector<const TeskAstNode*> pointers;
    pointers.reserve(slots_.size());
    for (const auto& child : slots_) {
        pointers.push_back(child.get());
    }
    return pointers;
}

void TeskAstNode::cloneSlotsFrom(const TeskAstNode& source, bool dropEmpty) {
    slots_.reserve(source.slots_.size());
    for (const auto& child : source.slots_) {
        if (child) {
            slots_.push_back(child->clone());
        } else if (!dropEmpty) {
            slots_.emplace_back();
        }
    }
}

TeskOperation::TeskOperation(const TeskOperation& other) : TeskOperation(other, false) {}

TeskOperation::TeskOperation(const TeskOperation& other, bool dropEmptySlots)
    : TeskAstNode(other), type(other.type) {
    cloneSlotsFrom(other, dropEmptySlots);
}

TeskOperation& TeskOperation::operator=(TeskOperation other) noexcept {
    swap(other);
    return *this;
}

void TeskOperation::swap(TeskOperation& other) noexcept {
    std::swap(type, other.type);
    slots_.swap(other.slots_);
}

TeskEvalResult TeskOperation::evaluate(const TeskScope&, FrontendLoweringContext&,
                                       FrontendLoweringState&) const {
    return {};
}

void TeskOperation::print() const {
    std::cout << "Operation";
}

TeskAstNodePtr TeskOperation::clone() const {
    return std::make_unique<TeskOperation>(*this);
}

TeskOperation::~TeskOperation() = default;

std::vector<std::string> TeskOperation::getVarTypes() const {
    return {str(type)};
}

TeskCommand::TeskCommand(EValueCategory category, int line, EDirection direction, VarType type)
    : TeskOperation(category, line, direction, type) {}

TeskCommand::TeskCommand(EValueCategory category, int line, EDirection direction, VarType type,
                         TeskAstSlots children)
    : TeskOperation(category, line, direction, type) {
    slots_ = std::move(children);
}

TeskCommand::TeskCommand(const TeskCommand& other) = default;

TeskCommand& TeskCommand::operator=(TeskCommand other) noexcept {
    swap(other);
    return *this;
}

void TeskCommand::swap(TeskCommand& other) noexcept {
    TeskOperation::swap(other);
}

TeskEvalResult TeskCommand::evaluate(const TeskScope&, FrontendLoweringContext&,
                                     FrontendLoweringState&) const {
    return {};
}

void TeskCommand::print() const {
    std::cout << "Command";
}

TeskAstNodePtr TeskCommand::clone() const {
    return std::make_unique<TeskCommand>(*this);
}

TeskCommand::~TeskCommand() = default;

TeskOperator::TeskOperator(EValueCategory category, int line, EDirection direction, VarType type,
                           TeskAstNodePtr lhs, TeskAstNodePtr rhs)
    : TeskOperation(category, line, direction, type) {
    slots_.reserve(2);
    slots_.push_back(std::move(lhs));
    slots_.push_back(std::move(rhs));
}

TeskOperator::TeskOperator(const TeskOperator& other) = default;

TeskOperator& TeskOperator::operator=(TeskOperator other) noexcept {
    swap(other);
    return *this;
}

void TeskOperator::swap(TeskOperator& other) noexcept {
    TeskOperation::swap(other);
}

TeskEvalResult TeskOperator::evaluate(const TeskScope& scope, FrontendLoweringContext& context,
                                      FrontendLoweringState& state) const {
    return teskAstEvaluator().evaluate(*this, scope, context, state);
}

TeskEvalResult TeskOperator::evaluate(const TeskScope&, FrontendLoweringContext&,
                                      FrontendLoweringState&, const EvalResults&,
                                      const EvalResults&) const {
    return {};
}

void TeskOperator::print() const {
    std::cout << "Operator";
}

TeskAstNodePtr TeskOperator::clone() const {
    return std::make_unique<TeskOperator>(*this);
}

TeskOperator::~TeskOperator() = default;

}  // namespace tarvek
