#include "frontend/tesk_ast.hpp"

#include <algorithm>
#include <iostream>
#include <ostream>
#include <utility>

#include "foundation/block_source.hpp"
#include "foundation/large_buffer_allocator.hpp"
#include "frontend/tesk_ast_evaluator.hpp"
#include "frontend/tesk_ast_memory.hpp"

namespace tarvek {

namespace {

// The word in front of a node made on its own: null for the heap, this mark
// for a small buffer of a compilation's memory (see allocateSmallBuffer). In
// front of a node of a tree's memory is the word that names its block
// (tesk_ast_memory.hpp), never one of these.
void* const kHeapNode = nullptr;
void* const kCompilationPiece = reinterpret_cast<void*>(alignof(void*));

void* headerWord(const void* node) noexcept {
    return *(static_cast<void* const*>(node) - 1);
}

}  // namespace

void* TeskAstNode::operator new(std::size_t size) {
    // Inside a large compilation (one whose memory takes huge pages) a node
    // made on its own (a copy of a function's body, a repeated operand) is a
    // small piece of the compilation's memory: on a thread whose heap the C
    // library gives back, thousands of them would otherwise fault in fresh
    // heap pages on every compilation. Elsewhere the heap serves them best.
    const std::size_t bytes = size + sizeof(NodeHeader);
    if (const BlockSource* const current = BlockSource::currentSource();
        current != nullptr && current->onHugePages()) {
        auto* header = static_cast<NodeHeader*>(detail::allocateSmallBuffer(bytes));
        header->word = kCompilationPiece;
        return header + 1;
    }
    auto* header = static_cast<NodeHeader*>(::operator new(bytes));
    header->word = kHeapNode;
    return header + 1;
}

void* TeskAstNode::operator new(std::size_t size, detail::TeskAstMemory& memory) {
    // The word the tree's memory puts in front of every piece is the node's
    // header.
    return memory.allocate(size, alignof(NodeHeader));
}

void TeskAstNode::operator delete(void* pointer, std::size_t size) noexcept {
    if (pointer == nullptr) {
        return;
    }
    NodeHeader* header = static_cast<NodeHeader*>(pointer) - 1;
    if (header->word == kHeapNode) {
        ::operator delete(header);
        return;
    }
    if (header->word == kCompilationPiece) {
        detail::deallocateSmallBuffer(header, size + sizeof(NodeHeader));
        return;
    }
    detail::TeskAstMemory& memory = detail::TeskAstMemory::ofPiece(pointer);
    if (memory.ownedBy(static_cast<const TeskAstNode*>(pointer))) {
        delete &memory;
    } else {
        // The tree lives on; its memory takes the piece back (and poisons it
        // in a sanitized build, so that a use of the node is caught).
        memory.deallocate(pointer, size, alignof(NodeHeader));
    }
}

void TeskAstNode::operator delete(void*, detail::TeskAstMemory&) noexcept {}

std::size_t TeskAstNode::memoryBlocks() const noexcept {
    const void* const word = headerWord(this);
    if (word == kHeapNode || word == kCompilationPiece) {
        return 0;
    }
    return detail::TeskAstMemory::ofPiece(this).blockCount();
}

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
            delete child;
            continue;
        }
        TeskAstNode* done = level.node;
        levels.pop_back();
        done->slots_.clear();
        if (done != this) {
            delete done;
        }
    }
}

TeskEvalResult TeskAstNode::evaluate(const TeskAstEvaluator&, const TeskScope&,
                                     FrontendLoweringContext&, FrontendLoweringState&) const {
    return {};
}

void TeskAstNode::print() const {
    print(std::cout);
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
    // Each copy is made without children and listed with its original until
    // its slots are filled, so no copy recurses into its children. Should a
    // copy fail, what was built so far is released with this node's slots.
    struct Unfilled {
        const TeskAstNode* original;
        TeskAstNode* copy;
        bool keepEmpty;
    };
    std::vector<Unfilled> unfilled{{&source, this, !dropEmpty}};
    while (!unfilled.empty()) {
        const Unfilled next = unfilled.back();
        unfilled.pop_back();
        auto& slots = next.copy->slots_;
        slots.reserve(next.original->slots_.size());
        for (const auto& child : next.original->slots_) {
            if (child) {
                slots.push_back(child->copyWithoutChildren());
                if (!child->slots_.empty()) {
                    unfilled.push_back(
                        {child.get(), slots.back().get(), child->copiesEmptySlots()});
                }
            } else if (next.keepEmpty) {
                slots.push_back(nullptr);
            }
        }
    }
}

TeskOperation::TeskOperation(const TeskOperation& other) : TeskOperation(other, false) {}

TeskOperation::TeskOperation(const TeskOperation& other, bool dropEmptySlots)
    : TeskAstNode(other), type(other.type) {
    cloneSlotsFrom(other, dropEmptySlots);
}

TeskOperation::TeskOperation(const TeskOperation& other, WithoutChildren)
    : TeskAstNode(other), type(other.type) {}

TeskAstNodePtr TeskOperation::copyWithoutChildren() const {
    return TeskAstNodePtr(new TeskOperation(*this, WithoutChildren{}));
}

TeskOperation& TeskOperation::operator=(TeskOperation other) noexcept {
    swap(other);
    return *this;
}

void TeskOperation::swap(TeskOperation& other) noexcept {
    std::swap(type, other.type);
    slots_.swap(other.slots_);
}

TeskEvalResult TeskOperation::evaluate(const TeskAstEvaluator&, const TeskScope&,
                                       FrontendLoweringContext&, FrontendLoweringState&) const {
    return {};
}

void TeskOperation::print(std::ostream& out) const {
    out << "Operation";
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

TeskAstNodePtr TeskCommand::copyWithoutChildren() const {
    return TeskAstNodePtr(new TeskCommand(*this, WithoutChildren{}));
}

TeskCommand& TeskCommand::operator=(TeskCommand other) noexcept {
    swap(other);
    return *this;
}

void TeskCommand::swap(TeskCommand& other) noexcept {
    TeskOperation::swap(other);
}

TeskEvalResult TeskCommand::evaluate(const TeskAstEvaluator&, const TeskScope&,
                                     FrontendLoweringContext&, FrontendLoweringState&) const {
    return {};
}

void TeskCommand::print(std::ostream& out) const {
    out << "Command";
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

TeskAstNodePtr TeskOperator::copyWithoutChildren() const {
    return TeskAstNodePtr(new TeskOperator(*this, WithoutChildren{}));
}

TeskOperator& TeskOperator::operator=(TeskOperator other) noexcept {
    swap(other);
    return *this;
}

void TeskOperator::swap(TeskOperator& other) noexcept {
    TeskOperation::swap(other);
}

TeskEvalResult TeskOperator::evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,
                                      FrontendLoweringContext& context,
                                      FrontendLoweringState& state) const {
    return evaluator.evaluate(*this, scope, context, state);
}

TeskEvalResult TeskOperator::evaluate(const TeskAstEvaluator&, const TeskScope&,
                                      FrontendLoweringContext&, FrontendLoweringState&,
                                      const EvalResults&, const EvalResults&) const {
    return {};
}

void TeskOperator::print(std::ostream& out) const {
    out << "Operator";
}

TeskAstNodePtr TeskOperator::clone() const {
    return std::make_unique<TeskOperator>(*this);
}

TeskOperator::~TeskOperator() = default;

}  // namespace tarvek
