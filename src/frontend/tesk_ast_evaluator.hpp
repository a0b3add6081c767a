#pragma once

// How the syntax tree reaches its evaluation. The evaluation layer sits above
// this one, so each node's `evaluate` hands itself to the installed
// TeskAstEvaluator, which has one overload per class. Until an evaluator is
// installed, and for every overload an evaluator does not replace, the result
// is an empty pointer, which is also what the base classes give.

#include "frontend/tesk_ast_nodes.hpp"

namespace tarvek {

// Every class with an `evaluate` of its own.
#define TARVEK_TESK_EVALUATED_CLASSES(X) \
    X(TeskOperator)                      \
    X(TeskValue)                         \
    X(TeskVariable)                      \
    X(TeskVariableType)                  \
    X(TeskFunction)                      \
    X(TeskFunctionCall)                  \
    X(TeskArray)                         \
    X(TeskArgList)                       \
    X(TeskDeclList)                      \
    X(TeskParamList)                     \
    X(TeskStmtList)                      \
    X(TeskLabel)                         \
    X(TeskIfCondition)                   \
    X(TeskIfElse)                        \
    X(TeskSwitchCase)                    \
    X(TeskCaseEntry)                     \
    X(TeskForLoop)                       \
    X(TeskWhileLoop)                     \
    X(TeskDoWhile)                       \
    X(TeskRepeat)                        \
    X(TeskCondExpr)                      \
    X(TeskContinueStatement)             \
    X(TeskBreakStatement)                \
    X(TeskReturnStatement)               \
    X(TeskNeg)                           \
    X(TeskPos)                           \
    X(TeskInv)                           \
    X(TeskNotExpr)                       \
    X(TeskNoCmd)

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
};

// Installs the evaluator that every node's `evaluate` uses, process-wide; the
// evaluator must outlive its use. Null restores the default.
void setTeskAstEvaluator(const TeskAstEvaluator* evaluator) noexcept;
const TeskAstEvaluator& teskAstEvaluator() noexcept;

}  // namespace tarvek
