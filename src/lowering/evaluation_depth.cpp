/*
 * Ends a lowering run that exceeds one of its bounds, by reporting one compiler error and then
 * throwing. The error must come first, because the exception carries neither text nor line. The
 * messages take their numbers from the constants that the checks compare with, so both change
 * together. The counts live in the lowering state and are shared by the whole run, while the
 * members of EvaluationLevel are the rare paths of its inline constructor.
 */
#include "lowering/evaluation_depth.hpp"

#include "compilation/compiler_message_collection.hpp"
#include "frontend/tesk_ast.hpp"
#include "lowering/frontend_lowering_context.hpp"

namespace tarvek {

std::string evaluationDepthMessage() {
    return "program too complex: evaluation nested more than " +
           std::to_string(kMaxEvaluationDepth) +
           " levels deep (user functions are inlined, so a recursive call must stop at compile "
           "time)";
}

std::string stackDepthMessage() {
    return "program too complex: evaluation nested too deeply for the stack of the compiling "
           "thread (user functions are inlined, so a recursive call must stop at compile time)";
}

std::string inlinedCallsMessage() {
    return "program too large: more than " + std::to_string(kMaxInlinedCalls) +
           " calls of user functions inlined (each call is expanded in place)";
}

void countInlinedCall(const TeskAstNode& node, FrontendLoweringContext& context,
                      FrontendLoweringState& state) {
    // Counting comes before the comparison, so exactly kMaxInlinedCalls calls pass and the next
    // one is refused.
    if (++state.inlinedCalls > kMaxInlinedCalls) [[unlikely]] {
        context.messages.errorMessage(inlinedCallsMessage(), node.line);
        throw EvaluationDepthExceeded{};
    }
}

std::string repeatedInstructionsMessage() {
    return "program too large: unrolled loops and inlined calls add more than " +
           std::to_string(kMaxRepeatedInstructions) +
           " instructions (use a var variable for loops that repeat this often)";
}

void countRepeatedInstructions(std::size_t produced, std::int64_t mark, std::int32_t line,
                               FrontendLoweringContext& context, FrontendLoweringState& state) {
    // With a mark of 100 and a count of 130, nested repetitions have added 30. If 50 instructions
    // were produced, just the other 20 are added, giving 150. If fewer than 30 are left, nothing
    // is added and nothing taken back.
    const std::int64_t nested = state.repeatedInstructions - mark;
    const auto own = static_cast<std::int64_t>(produced);
    if (own > nested) {
        state.repeatedInstructions += own - nested;
    }
    if (state.repeatedInstructions > kMaxRepeatedInstructions) [[unlikely]] {
        context.messages.errorMessage(repeatedInstructionsMessage(), line);
        throw EvaluationDepthExceeded{};
    }
}

std::string evaluationsMessage() {
    return "program too large: more than " + std::to_string(kMaxEvaluations) +
           " evaluations of its statements and expressions (inlined calls and unrolled loops "
           "each evaluate their body again)";
}

std::string scopeWorkMessage() {
    return "program too large: more than " + std::to_string(kMaxEvaluations) +
           " evaluations of its statements and expressions, counting as evaluations too the "
           "look-ups of names through more than " +
           std::to_string(kFreeLookupSteps) + " nested scopes and the copies of strings of " +
           std::to_string(kFreeStringCopyBytes) +
           " characters or more (nest its blocks less deeply, copy long strings less often)";
}

void EvaluationLevel::pollCancel(const FrontendLoweringContext& context) {
    if (cancelRequested(context.cancelCallback)) {
        throw LoweringCancelled{};
    }
}

// Repeats the constructor's tests to find which bound was hit. The plain evaluation count must be
// tested before the sum with the scope charge, which would hide it. The stack is what remains, so
// a new bound in the constructor needs its own branch here.
void EvaluationLevel::tooMuch(const TeskAstNode& node, FrontendLoweringContext& context,
                              const FrontendLoweringState& state) {
    std::string message;
    if (state.evaluationDepth >= kMaxEvaluationDepth) {
        message = evaluationDepthMessage();
    } else if (state.evaluations >= kMaxEvaluations) {
        message = evaluationsMessage();
    } else if (state.evaluations + state.scopeWorkCharge() >= kMaxEvaluations) {
        message = scopeWorkMessage();
    } else {
        message = stackDepthMessage();
    }
    context.messages.errorMessage(message, node.line);
    throw EvaluationDepthExceeded{};
}

}  // namespace tarvek
