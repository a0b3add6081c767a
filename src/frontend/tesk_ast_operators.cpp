/*
 * Supplies the bodies of the operator classes by expanding one macro over the shared class list.
 * Construction and swap pass straight to TeskOperator, so the classes differ only in the label
 * they print and in the type they present to the evaluator. Control comes into evaluate with both
 * operands already evaluated and goes on to evaluator.operate, which receives the node under its
 * concrete class.
 */
#include "frontend/tesk_ast_operators.hpp"

#include <ostream>
#include <utility>

#include "frontend/tesk_ast_evaluator.hpp"

namespace tarvek {

// copyWithoutChildren calls new directly because the tagged constructor is protected, so
// std::make_unique could not reach it; clone can use std::make_unique since the copy constructor
// is public. The body of evaluate looks the same for each class but must stay in each one: *this
// has the concrete type there, and that type takes part in choosing the operate call.
#define TARVEK_DEFINE_TESK_OPERATOR(Class, Text)                                                   \
    Class::Class(EValueCategory category, int line, EDirection direction, VarType type,            \
                 TeskAstNodePtr lhs, TeskAstNodePtr rhs)                                           \
        : TeskOperator(category, line, direction, type, std::move(lhs), std::move(rhs)) {}         \
    Class::Class(const Class& other) = default;                                                    \
    void Class::swap(Class& other) noexcept {                                                      \
        TeskOperator::swap(other);                                                                 \
    }                                                                                              \
    void Class::print(std::ostream& out) const {                                                   \
        out << Text;                                                                               \
    }                                                                                              \
    TeskAstNodePtr Class::clone() const {                                                          \
        return std::make_unique<Class>(*this);                                                     \
    }                                                                                              \
    TeskAstNodePtr Class::copyWithoutChildren() const {                                            \
        return TeskAstNodePtr(new Class(*this, WithoutChildren{}));                                \
    }                                                                                              \
    TeskEvalResult Class::evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,      \
                                   FrontendLoweringContext& context, FrontendLoweringState& state, \
                                   const EvalResults& lhs, const EvalResults& rhs) const {         \
        return evaluator.operate(*this, scope, context, state, lhs, rhs);                          \
    }                                                                                              \
    Class::~Class() = default;

// The list passes a class and its label to the macro, as with TeskShiftR, which prints "ShiftR". A
// class added to the list also needs an operate call that accepts it.
TARVEK_TESK_OPERATOR_CLASSES(TARVEK_DEFINE_TESK_OPERATOR)

#undef TARVEK_DEFINE_TESK_OPERATOR

}  // namespace tarvek
