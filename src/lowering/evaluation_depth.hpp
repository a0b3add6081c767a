#pragma once

// The bounds on nested evaluations. Every node's evaluation runs inside the
// evaluation of its parent, and every inlined call of a user function runs
// the function's body inside the call, so the depth of the evaluation (and of
// the thread's stack) grows with both the nesting of the program and the
// nesting of calls; a recursive function that does not stop at compile time
// would grow it without end. One count of levels (kMaxEvaluationDepth) covers
// both, and the stack bound of the lowering state stops the evaluation
// earlier on a thread whose stack is too small for that many levels. Beyond
// either the evaluation is reported as a compiler error at the node's line
// and the lowering run stops (EvaluationDepthExceeded unwinds to
// FrontEndLoweringFacade::lower).

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/compiler_limits.hpp"
#include "lowering/frontend_lowering_context.hpp"

namespace tarvek {

class TeskAstNode;

// Unwinds a lowering run whose evaluation went too deep or inlined too many
// calls; the error is already reported. Deliberately not a std::exception, so that no handler of
// ordinary failures on the way out takes it for one.
struct EvaluationDepthExceeded {};

// Unwinds a lowering run that the host's cancellation query stopped. Not a
// std::exception either; it passes FrontEndLoweringFacade::lower to the
// pipeline, which ends the compilation as cancelled.
struct LoweringCancelled {};

// The error text reported at the limit.
std::string evaluationDepthMessage();

// The error text reported when the thread's stack runs short first.
std::string stackDepthMessage();

// The bound on the work of one lowering run (kMaxEvaluations): nodes
// evaluated, counting every evaluation of a node again (each inlined call
// evaluates its function's body, each unrolled iteration its loop's). The
// bounds on inlined calls and on unrolled loop bodies each leave room for
// large bodies; this one bounds their product, so that no program keeps the
// compiler busy for more than about a second. Real programs evaluate far
// fewer nodes (a 10,000-line program some hundred thousand; a loop unrolled
// to the default limit with a body of 7 nodes fits).

// The error text reported at that bound.
std::string evaluationsMessage();
// The error text reported when the work of scopes that evaluations do not
// count (look-ups through deeply nested scopes, copies of long strings: see
// kFreeLookupSteps and kFreeStringCopyBytes) took the run past that bound.
std::string scopeWorkMessage();

// The bound on the work of inlining (kMaxInlinedCalls). Every call of a
// user function expands its body in place, so a few dozen functions that
// each call the previous one twice ask for billions of expansions without
// nesting deeply. Real programs stay far below this many calls (the
// instruction memory holds tens of thousands of instructions); beyond it the
// call is reported as a compiler error at its line and the lowering run
// stops as at the depth limit.

// The error text reported at that bound.
std::string inlinedCallsMessage();

// The bound on the instructions that repeated code adds to a program
// (kMaxRepeatedInstructions). The body of an unrolled loop is lowered once
// per iteration and the body of a user function once per call, and every
// instruction they add then goes through every pass of the back end, which
// costs far more than lowering it. Each instruction counts once, at the
// outermost repetition that holds it; beyond the bound the repetition is
// reported as a compiler error at its line and the lowering run stops as at
// the depth limit.

// The error text reported at that bound.
std::string repeatedInstructionsMessage();

// Counts the instructions a repetition (an unrolled iteration, an inlined
// call) left in its result, `produced` entries, of which the repetitions
// nested in it have counted those they added since `mark` (the count when
// the repetition began); beyond kMaxRepeatedInstructions in the run, reports
// the error at `line` (-1: the current line) and throws
// EvaluationDepthExceeded.
void countRepeatedInstructions(std::size_t produced, std::int64_t mark, std::int32_t line,
                               FrontendLoweringContext& context, FrontendLoweringState& state);

// Counts one inlined call of `node`; beyond kMaxInlinedCalls in the run,
// reports the error at the node's line and throws EvaluationDepthExceeded.
void countInlinedCall(const TeskAstNode& node, FrontendLoweringContext& context,
                      FrontendLoweringState& state);

// One level of evaluation for `node`: counts it, and at a limit (levels,
// evaluations or the stack bound) reports the error at the node's line and
// throws EvaluationDepthExceeded. Every kCancelPollEvaluations evaluations
// it asks the host's cancellation query and throws LoweringCancelled when
// the host says stop. Inline, so that the levels of a deep evaluation cost
// no stack of their own.
class EvaluationLevel {
  public:
    EvaluationLevel(const TeskAstNode& node, FrontendLoweringContext& context,
                    FrontendLoweringState& state)
        : state_(state) {
        if (state.evaluationDepth >= kMaxEvaluationDepth ||
            state.evaluations + state.scopeWorkCharge() >= kMaxEvaluations ||
            state.stack.exhausted()) [[unlikely]] {
            tooMuch(node, context, state);
        }
        if (state.evaluations % kCancelPollEvaluations == kCancelPollEvaluations - 1) [[unlikely]] {
            pollCancel(context);
        }
        ++state.evaluationDepth;
        ++state.evaluations;
    }
    ~EvaluationLevel() { --state_.evaluationDepth; }
    EvaluationLevel(const EvaluationLevel&) = delete;
    EvaluationLevel& operator=(const EvaluationLevel&) = delete;

  private:
    [[noreturn, gnu::noinline, gnu::cold]] static void tooMuch(const TeskAstNode& node,
                                                               FrontendLoweringContext& context,
                                                               const FrontendLoweringState& state);
    [[gnu::noinline]] static void pollCancel(const FrontendLoweringContext& context);

    FrontendLoweringState& state_;
};

}  // namespace tarvek
