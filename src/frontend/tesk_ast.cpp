#include "frontend/tesk_ast.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "frontend/node_arena.hpp"
#include "frontend/tesk_ast_evaluator.hpp"

namespace tarvek {

namespace {

// Every node is preceded by a header naming the arena it came from (null for
// the heap); the header keeps the node at the default new alignment.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) NodeHeader {
    detail::NodeArena* arena;
};

}  // namespace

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

TeskAstNode::TeskAstNode(EValueCategory category, int line, EDirection direction)
    : category(category), line(line), direction(direction) {}

TeskAstNode::TeskAstNode(const TeskAstNode& other)
    : category(other.category), line(other.line), direction(other.direction) {}

TeskAstNode::~TeskAstNode() {
    if (slots_.empty()) {
        return;
    }
    // Unwind the subtree through a list of its own, one node at a time, last
    // field first, so that no destructor recurses into its children.
    std::vector<TeskAstNodePtr> pending;
    try {
        pending.reserve(slots_.size());
    } catch (...) {
        return;  // out of memory: the members go the recursive way
    }
    for (auto& child : slots_) {
        pending.push_back(std::move(child));
    }
    slots_.clear();
    while (!pending.empty()) {
        TeskAstNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (!node || node->slots_.empty()) {
            continue;
        }
        try {
            const std::size_t needed = pending.size() + node->slots_.size();
            if (needed > pending.capacity()) {
                pending.reserve(std::max(needed, 2 * pending.capacity()));
            }
        } catch (...) {
            continue;
        }
        for (auto& child : node->slots_) {
            pending.push_back(std::move(child));
        }
        node->slots_.clear();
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

TeskOperation::TeskOperation(EValueCategory category, int line, EDirection direction, VarType type)
    : TeskAstNode(category, line, direction), type(type) {}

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
