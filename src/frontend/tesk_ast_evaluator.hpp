#pragma once

// How the syntax tree is evaluated. The evaluation layer sits above this one,
// so it derives from TeskAstEvaluator, which has one `evaluate` per evaluated
// class and one `operate` per operator class, and hands its evaluator to the
// root's `evaluate`: each node calls back the overload of its own class
// (double dispatch), and the overloads evaluate the children the same way.
// The evaluator is the caller's object and carries whatever state the walk
// needs; the front end keeps none, so two walks with two evaluators may run
// on two threads at once.
//
// Every overload that an evaluator does not replace raises
// RIZUZCompilerException "no evaluation for <class>", so a class the
// evaluator forgot is an internal error, never an empty result.

#include <vector>

#include "frontend/tesk_ast.hpp"
#include "frontend/tesk_ast_classes.hpp"

namespace tarvek {

class TeskAstEvaluator {
  public:
    virtual ~TeskAstEvaluator() = default;

#define TARVEK_DECLARE_EVALUATE(Class)                                         \
    virtual TeskEvalResult evaluate(const Class& node, const TeskScope& scope, \
                                    FrontendLoweringContext& context,          \
                                    FrontendLoweringState& state) const;
    TARVEK_TESK_EVALUATED_CLASSES(TARVEK_DECLARE_EVALUATE)
#undef TARVEK_DECLARE_EVALUATE

    // The operation of an operator class on its evaluated operands.
#define TARVEK_DECLARE_OPERATE(Class, Text)                                                        \
    virtual TeskEvalResult operate(const Class& node, const TeskScope& scope,                      \
                                   FrontendLoweringContext& context, FrontendLoweringState& state, \
                                   const EvalResults& lhs, const EvalResults& rhs) const;
    TARVEK_TESK_OPERATOR_CLASSES(TARVEK_DECLARE_OPERATE)
#undef TARVEK_DECLARE_OPERATE

    // The entries of a switch body, one result per entry evaluated, for the
    // evaluation of the switch (TeskSwitchCase::evalCases).
    virtual std::vector<TeskEvalResult> evalCases(const TeskSwitchCase& node,
                                                  const TeskScope& switchScope,
                                                  const TeskEvalResult& selector,
                                                  FrontendLoweringContext& context,
                                                  FrontendLoweringState& state) const;
};

}  // namespace tarvek
