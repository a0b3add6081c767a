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
// (evaluate_functions.cpp), calls (evaluate_calls.cpp), and the statements
// and operators whose lowering is not built yet (evaluate_unsupported.cpp).
//
// Every overload returns a new result, never a null pointer. Errors in the
// program are reported to the message collection at the node's line (or the
// current line) and evaluation goes on.

#include <string>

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

    // Evaluates `node` one level deeper through this evaluator (counted
    // against kMaxEvaluationDepth). Every evaluation of a child goes through
    // here.
    TeskEvalResult evaluateChild(const TeskAstNode& node, const TeskScope& scope,
                                 FrontendLoweringContext& context,
                                 FrontendLoweringState& state) const;

    // Makes `line` the current source line of the messages, of the
    // instruction records built from now on and of generated waveform names.
    static void publishLine(std::int32_t line, FrontendLoweringContext& context);

  private:
    TeskEvalResult lowerUserCall(const TeskFunctionCall& node, const std::string& name,
                                 const TeskScope& scope, FrontendLoweringContext& context,
                                 FrontendLoweringState& state) const;
    TeskEvalResult lowerBuiltinCall(const TeskFunctionCall& node, const std::string& name,
                                    const TeskScope& scope, FrontendLoweringContext& context,
                                    FrontendLoweringState& state) const;
    // The shared body of the argument and declaration lists.
    TeskEvalResult evaluateList(const TeskListBase& node, const char* what, const TeskScope& scope,
                                FrontendLoweringContext& context,
                                FrontendLoweringState& state) const;
};

}  // namespace tarvek
