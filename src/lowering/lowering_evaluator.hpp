#pragma once

// The evaluator of lowering: it walks the syntax tree (each node hands
// itself to the overload of its class) and turns it into evaluation results
// with instruction records and play nodes. FrontEndLoweringFacade::lower
// runs it on a program's root; a test may derive from it to replace single
// overloads.
//
// The overloads are defined one group per file: values, variables and
// indexed reads (evaluate_values.cpp), the lists and the operand step of the
// operators (evaluate_lists.cpp), function definitions
// (evaluate_functions.cpp), calls (evaluate_calls.cpp), if and if-else
// (evaluate_if.cpp), switch (evaluate_switch.cpp), return, break and
// continue (evaluate_jumps.cpp), the for, while and do-while loops
// (evaluate_loops.cpp), repeat (evaluate_repeat.cpp), the conditional
// expression (evaluate_cond_expr.cpp), and the statements and operators
// whose lowering is not built yet (evaluate_unsupported.cpp).
//
// Every overload returns a new result, never a null pointer. Errors in the
// program are reported to the message collection at the node's line (or the
// current line) and evaluation goes on.

#include <string>
#include <vector>

#include "frontend/tesk_ast_evaluator.hpp"
#include "lowering/eval_results.hpp"
#include "lowering/frontend_lowering_context.hpp"
#include "lowering/resources.hpp"

namespace tarvek {

class TeskListBase;

class LoweringEvaluator : public TeskAstEvaluator {
  public:
#define TARVEK_LOWERING_EVALUATE(Class)                                                     \
    TeskEvalResult evaluate(const Class& node, const TeskScope& scope,                      \
                            FrontendLoweringContext& context, FrontendLoweringState& state) \
        const override;
    TARVEK_TESK_EVALUATED_CLASSES(TARVEK_LOWERING_EVALUATE)
#undef TARVEK_LOWERING_EVALUATE

#define TARVEK_LOWERING_OPERATE(Class, Text)                                               \
    TeskEvalResult operate(const Class& node, const TeskScope& scope,                      \
                           FrontendLoweringContext& context, FrontendLoweringState& state, \
                           const EvalResults& lhs, const EvalResults& rhs) const override;
    TARVEK_TESK_OPERATOR_CLASSES(TARVEK_LOWERING_OPERATE)
#undef TARVEK_LOWERING_OPERATE

    // The entries of a switch body, one result per entry evaluated
    // (evaluate_switch.cpp).
    std::vector<TeskEvalResult> evalCases(const TeskSwitchCase& node, const TeskScope& switchScope,
                                          const TeskEvalResult& selector,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state) const override;

    // Evaluates `node` one level deeper through this evaluator (counted
    // against kMaxEvaluationDepth). Every evaluation of a child goes through
    // here.
    TeskEvalResult evaluateChild(const TeskAstNode& node, const TeskScope& scope,
                                 FrontendLoweringContext& context,
                                 FrontendLoweringState& state) const;

    // Makes `line` the current source line of the messages, of the
    // instruction records built from now on and of generated waveform names.
    static void publishLine(std::int32_t line, FrontendLoweringContext& context);

  protected:
    // A new empty result; out of line, so that the evaluations that recurse
    // keep small frames.
    [[gnu::noinline]] static TeskEvalResult newResult();

  private:
    class UserCall;

    [[gnu::always_inline]] inline TeskEvalResult lowerUserCall(const TeskFunctionCall& node,
                                                               const std::string& name,
                                                               const TeskScope& scope,
                                                               FrontendLoweringContext& context,
                                                               FrontendLoweringState& state) const;
    [[gnu::always_inline]] inline TeskEvalResult lowerBuiltinCall(
        const TeskFunctionCall& node, const std::string& name, const TeskScope& scope,
        FrontendLoweringContext& context, FrontendLoweringState& state) const;
    // The call of a built-in once its arguments (null without any) are
    // evaluated.
    [[gnu::noinline]] static TeskEvalResult callBuiltin(const TeskFunctionCall& node,
                                                        const std::string& name,
                                                        const TeskScope& scope,
                                                        const TeskEvalResult& arguments,
                                                        FrontendLoweringContext& context,
                                                        FrontendLoweringState& state);
    [[gnu::noinline]] static TeskEvalResult notCallable(const TeskFunctionCall& node,
                                                        FrontendLoweringContext& context);
    // The indexed read once its two children are evaluated (null when
    // absent).
    [[gnu::noinline]] static TeskEvalResult readElement(const TeskEvalResult& array,
                                                        const TeskEvalResult& index,
                                                        FrontendLoweringContext& context);
    // The definition of a user function up to its body's evaluation: null
    // when it ends there (reported).
    [[gnu::noinline]] static std::shared_ptr<Resources::Function> defineFunction(
        const TeskFunction& node, const TeskScope& scope, FrontendLoweringContext& context);
    // The definition once its body was evaluated.
    [[gnu::noinline]] static TeskEvalResult finishDefinition(const TeskFunction& node,
                                                             const Resources::Function& function,
                                                             const TeskEvalResult& body,
                                                             FrontendLoweringContext& context,
                                                             FrontendLoweringState& state);
    // `node` evaluated as declared with `type` (the left side of an
    // initialised declaration).
    [[gnu::noinline]] TeskEvalResult evaluateDeclared(const TeskAstNode& node, VarType type,
                                                      const TeskScope& scope,
                                                      FrontendLoweringContext& context,
                                                      FrontendLoweringState& state) const;
    // The shared body of the argument and declaration lists.
    TeskEvalResult evaluateList(const TeskListBase& node, const char* what, const TeskScope& scope,
                                FrontendLoweringContext& context,
                                FrontendLoweringState& state) const;
};

}  // namespace tarvek
