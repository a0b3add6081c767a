/*
 * Declares the operator node classes by expanding one class body over a shared list, so that they
 * all offer the same construction, copying, printing and evaluation. Copying comes in two forms:
 * clone copies the node through its public copy constructor, while copyWithoutChildren uses a
 * protected tagged constructor. The member definitions come from a second macro run over the same
 * list, so both macros must keep matching signatures.
 */
#pragma once

// The two-operand, increment and assignment classes of the syntax tree. They
// add no fields to TeskOperator; each has its own operation on the evaluated
// operands. In TeskInc and TeskDec exactly one operand is present: lhs for the
// postfix form, rhs for the prefix form.

#include "frontend/tesk_ast.hpp"
#include "frontend/tesk_ast_classes.hpp"

namespace tarvek {

// Assignment takes its argument by value, so the copy is made before the body runs; a copy that
// throws leaves the target as it was, and the noexcept body only swaps. The two using lines are
// needed because declaring print or evaluate here would otherwise hide the base overloads of that
// name, such as print without a stream. Both operands default to null, so a node can be built with
// one operand or none.
#define TARVEK_DECLARE_TESK_OPERATOR(Class, Text)                                               \
    class Class : public TeskOperator {                                                         \
      public:                                                                                   \
        Class(EValueCategory category, int line, EDirection direction, VarType type,            \
              TeskAstNodePtr lhs = nullptr, TeskAstNodePtr rhs = nullptr);                      \
        Class(const Class& other);                                                              \
        Class& operator=(Class other) noexcept {                                                \
            swap(other);                                                                        \
            return *this;                                                                       \
        }                                                                                       \
        void swap(Class& other) noexcept;                                                       \
        using TeskAstNode::print;                                                               \
        void print(std::ostream& out) const override;                                           \
        TeskAstNodePtr clone() const override;                                                  \
        using TeskOperator::evaluate;                                                           \
        TeskEvalResult evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,      \
                                FrontendLoweringContext& context, FrontendLoweringState& state, \
                                const EvalResults& lhs, const EvalResults& rhs) const override; \
        ~Class() override;                                                                      \
                                                                                                \
      protected:                                                                                \
        Class(const Class& other, WithoutChildren tag) : TeskOperator(other, tag) {}            \
        TeskAstNodePtr copyWithoutChildren() const override;                                    \
    };

// Text goes unused in the declarations, but the macro must accept it because the list passes two
// arguments for each class.
TARVEK_TESK_OPERATOR_CLASSES(TARVEK_DECLARE_TESK_OPERATOR)

#undef TARVEK_DECLARE_TESK_OPERATOR

}  // namespace tarvek
