#pragma once

// The typed syntax tree: the abstract root and the three bases of the node
// classes. Every node owns its children exclusively; a child slot may be
// empty. The concrete classes are in tesk_ast_generic.hpp,
// tesk_ast_commands.hpp and tesk_ast_operators.hpp.
//
// Evaluation belongs to the evaluation layer: `evaluate` takes the caller's
// TeskAstEvaluator (tesk_ast_evaluator.hpp) and hands the node to it, so this
// layer does not depend on that one.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "frontend/expression.hpp"
#include "frontend/tesk_ast_slots.hpp"
#include "value/var_type.hpp"

namespace tarvek {

class Resources;
class FrontendLoweringContext;
class FrontendLoweringState;
class EvalResults;
class TeskAstEvaluator;

namespace detail {
class TeskAstMemory;
}  // namespace detail

class TeskAstNode;
using TeskAstNodePtr = std::unique_ptr<TeskAstNode>;
// The owned children of a node; up to two are kept inside the node.
using TeskAstSlots = CompactSlots<TeskAstNodePtr>;
using TeskScope = std::shared_ptr<Resources>;
using TeskEvalResult = std::shared_ptr<EvalResults>;

class TeskAstNode {
  protected:
    // The owned children of every class, in field order (for a list class:
    // its entries). First in the node, so that the fields below leave their
    // tail padding to the first field of a subclass.
    TeskAstSlots slots_;

  public:
    TeskAstNode(EValueCategory category, int line, EDirection direction)
        : category(category), line(line), direction(direction) {}

    // The node evaluated by `evaluator`: every class with an evaluation of
    // its own hands itself to the evaluator's overload for its class. The
    // root's version gives an empty pointer.
    virtual TeskEvalResult evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,
                                    FrontendLoweringContext& context,
                                    FrontendLoweringState& state) const;
    // The root's version gives one empty text.
    virtual std::vector<std::string> getListElements() const;
    // One entry per child slot in field order, absent children as null.
    virtual std::vector<const TeskAstNode*> children() const;
    // Writes the node's label to `out`, without a line end.
    virtual void print(std::ostream& out) const = 0;
    // The same to standard output.
    void print() const;
    // A deep copy of the node and its whole subtree, made without recursing,
    // however deep it is.
    virtual TeskAstNodePtr clone() const = 0;
    // Releases the subtree without recursing, however deep it is.
    virtual ~TeskAstNode();

    // Exchanges the position fields only.
    void swap(TeskAstNode& other) noexcept;

    // The blocks of memory that the converted tree of this node still holds
    // (0 for a node made by `new`): for tests and measurements.
    std::size_t memoryBlocks() const noexcept;

    // Nodes made by `new` come from the heap, or from the memory of the
    // compilation running on the thread once it takes huge pages; the
    // converter makes the nodes of a tree in the tree's memory
    // (tesk_ast_memory.hpp).
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, detail::TeskAstMemory& memory);
    static void operator delete(void* pointer, std::size_t size) noexcept;
    // Only for a constructor that fails in the tree's memory.
    static void operator delete(void* pointer, detail::TeskAstMemory& memory) noexcept;

    EValueCategory category;
    std::int32_t line;
    EDirection direction;

  protected:
    // Copies the position fields; the subclasses copy the children.
    TeskAstNode(const TeskAstNode& other)
        : category(other.category), line(other.line), direction(other.direction) {}
    TeskAstNode& operator=(const TeskAstNode&) = delete;

    // Tag of the copy constructors that copy a node's own fields but none of
    // its children.
    struct WithoutChildren {};
    // A copy of the node's own fields without children: the step of which
    // the deep copies are made, one node at a time.
    virtual TeskAstNodePtr copyWithoutChildren() const = 0;
    // Whether a copy keeps absent children as empty slots; a list leaves them
    // out.
    virtual bool copiesEmptySlots() const { return true; }

    // Before every node, one word: for a node of a tree's memory the word
    // that memory keeps in front of each piece (naming the block it was cut
    // from, and so the memory), else a mark of where the node came from (the
    // heap, or a compilation's memory). One word, so that a node costs no
    // padding in front: no node class needs more than a word's alignment
    // (checked where each class is defined).
    struct NodeHeader {
        void* word;
    };

    const TeskAstNode* slot(std::size_t index) const {
        return index < slots_.size() ? slots_[index].get() : nullptr;
    }
    TeskAstNode* slot(std::size_t index) {
        return index < slots_.size() ? slots_[index].get() : nullptr;
    }
    std::vector<const TeskAstNode*> slotPointers() const;
    // Deep copies of `source`'s slots, made level by level from a list of
    // nodes still to fill; with `dropEmpty` absent entries are left out.
    void cloneSlotsFrom(const TeskAstNode& source, bool dropEmpty);
    // Empties `index` unless it holds a node of class T.
    template <typename T>
    void requireSlotClass(std::size_t index) {
        if (index < slots_.size() && slots_[index] &&
            dynamic_cast<const T*>(slots_[index].get()) == nullptr) {
            slots_[index].reset();
        }
    }
};

class TeskOperation : public TeskAstNode {
  public:
    TeskOperation(EValueCategory category, int line, EDirection direction, VarType type)
        : TeskAstNode(category, line, direction), type(type) {}
    TeskOperation(const TeskOperation& other);
    TeskOperation& operator=(TeskOperation other) noexcept;
    void swap(TeskOperation& other) noexcept;

    using TeskAstNode::print;
    TeskEvalResult evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,
                            FrontendLoweringContext& context,
                            FrontendLoweringState& state) const override;
    void print(std::ostream& out) const override;
    TeskAstNodePtr clone() const override;
    ~TeskOperation() override;

    // One entry: the text of `type`.
    virtual std::vector<std::string> getVarTypes() const;

    VarType type;

  protected:
    TeskOperation(const TeskOperation& other, bool dropEmptySlots);
    TeskOperation(const TeskOperation& other, WithoutChildren);
    TeskAstNodePtr copyWithoutChildren() const override;
};

class TeskCommand : public TeskOperation {
  public:
    TeskCommand(EValueCategory category, int line, EDirection direction, VarType type);
    TeskCommand(const TeskCommand& other);
    TeskCommand& operator=(TeskCommand other) noexcept;
    void swap(TeskCommand& other) noexcept;

    using TeskAstNode::print;
    TeskEvalResult evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,
                            FrontendLoweringContext& context,
                            FrontendLoweringState& state) const override;
    void print(std::ostream& out) const override;
    TeskAstNodePtr clone() const override;
    ~TeskCommand() override;

  protected:
    // For the subclasses: the children in field order.
    TeskCommand(EValueCategory category, int line, EDirection direction, VarType type,
                TeskAstSlots children);
    TeskCommand(const TeskCommand& other, WithoutChildren tag) : TeskOperation(other, tag) {}
    TeskAstNodePtr copyWithoutChildren() const override;
};

class TeskOperator : public TeskOperation {
  public:
    TeskOperator(EValueCategory category, int line, EDirection direction, VarType type,
                 TeskAstNodePtr lhs, TeskAstNodePtr rhs);
    TeskOperator(const TeskOperator& other);
    TeskOperator& operator=(TeskOperator other) noexcept;
    void swap(TeskOperator& other) noexcept;

    using TeskAstNode::print;
    // Hands the node to the evaluator's `evaluate` for TeskOperator, which
    // evaluates both operands and passes their results to the operation
    // below.
    TeskEvalResult evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,
                            FrontendLoweringContext& context,
                            FrontendLoweringState& state) const override;
    void print(std::ostream& out) const override;
    TeskAstNodePtr clone() const override;
    ~TeskOperator() override;

    // The operation proper on the evaluated operands: each operator class
    // hands it to the evaluator's `operate` for its class; empty here.
    virtual TeskEvalResult evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,
                                    FrontendLoweringContext& context, FrontendLoweringState& state,
                                    const EvalResults& lhs, const EvalResults& rhs) const;

    const TeskAstNode* lhs() const { return slot(0); }
    const TeskAstNode* rhs() const { return slot(1); }

  protected:
    TeskOperator(const TeskOperator& other, WithoutChildren tag) : TeskOperation(other, tag) {}
    TeskAstNodePtr copyWithoutChildren() const override;
};

}  // namespace tarvek
