#include "lowering/frontend_lowering.hpp"

#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/evaluation_depth.hpp"
#include "lowering/frontend_lowering_context.hpp"
#include "lowering/lowering_evaluator.hpp"

namespace tarvek {

FrontEndLoweringFacade::Result FrontEndLoweringFacade::lower(
    std::shared_ptr<Resources> scope, const TeskAstNode* root, CompilerMessageCollection& messages,
    std::shared_ptr<AsmCommands> asmCommands, std::shared_ptr<BuiltinFunctions> customFunctions,
    std::shared_ptr<WaveformFunctions> waveformGenerator,
    std::shared_ptr<WavetableFront> wavetableFront, std::int32_t maxLoopIterations,
    std::weak_ptr<CancelCallback> cancel) {
    const LoweringEvaluator evaluator;
    return lower(evaluator, std::move(scope), root, messages, std::move(asmCommands),
                 std::move(customFunctions), std::move(waveformGenerator),
                 std::move(wavetableFront), maxLoopIterations, std::move(cancel));
}

FrontEndLoweringFacade::Result FrontEndLoweringFacade::lower(
    const TeskAstEvaluator& evaluator, std::shared_ptr<Resources> scope, const TeskAstNode* root,
    CompilerMessageCollection& messages, std::shared_ptr<AsmCommands> asmCommands,
    std::shared_ptr<BuiltinFunctions> customFunctions,
    std::shared_ptr<WaveformFunctions> waveformGenerator,
    std::shared_ptr<WavetableFront> wavetableFront, std::int32_t maxLoopIterations,
    std::weak_ptr<CancelCallback> cancel) {
    return run(evaluator, std::move(scope), root, nullptr, messages, std::move(asmCommands),
               std::move(customFunctions), std::move(waveformGenerator),
               std::move(wavetableFront), maxLoopIterations, std::move(cancel));
}

FrontEndLoweringFacade::Result FrontEndLoweringFacade::lowerReleasing(
    const TeskAstEvaluator& evaluator, std::shared_ptr<Resources> scope, TeskAstNode& root,
    CompilerMessageCollection& messages, std::shared_ptr<AsmCommands> asmCommands,
    std::shared_ptr<BuiltinFunctions> customFunctions,
    std::shared_ptr<WaveformFunctions> waveformGenerator,
    std::shared_ptr<WavetableFront> wavetableFront, std::int32_t maxLoopIterations,
    std::weak_ptr<CancelCallback> cancel) {
    // The top level as a list; a program of one statement that defines a
    // function (main alone) releases that function's body instead.
    TeskListBase* released = dynamic_cast<TeskStmtList*>(&root);
    if (released == nullptr) {
        if (auto* function = dynamic_cast<TeskFunction*>(&root)) {
            released = dynamic_cast<TeskStmtList*>(function->body());
        }
    }
    return run(evaluator, std::move(scope), &root, released, messages, std::move(asmCommands),
               std::move(customFunctions), std::move(waveformGenerator),
               std::move(wavetableFront), maxLoopIterations, std::move(cancel));
}

FrontEndLoweringFacade::Result FrontEndLoweringFacade::run(
    const TeskAstEvaluator& evaluator, std::shared_ptr<Resources> scope, const TeskAstNode* root,
    TeskListBase* released, CompilerMessageCollection& messages,
    std::shared_ptr<AsmCommands> asmCommands, std::shared_ptr<BuiltinFunctions> customFunctions,
    std::shared_ptr<WaveformFunctions> waveformGenerator,
    std::shared_ptr<WavetableFront> wavetableFront, std::int32_t maxLoopIterations,
    std::weak_ptr<CancelCallback> cancel) {
    FrontendLoweringContext context(messages, std::move(asmCommands), std::move(customFunctions),
                                    std::move(waveformGenerator), std::move(wavetableFront),
                                    maxLoopIterations);
    context.cancelCallback = std::move(cancel);
    FrontendLoweringState state;
    state.stack = StackBound::ofCurrentThread();
    state.releasedList = released;
    if (root == nullptr) {
        return {nullptr, std::make_shared<EvalResults>()};
    }
    std::shared_ptr<EvalResults> result;
    try {
        const EvaluationLevel level(*root, context, state);
        result = root->evaluate(evaluator, scope, context, state);
    } catch (const EvaluationDepthExceeded&) {
        // Reported where the limit was reached; the partial results are
        // dropped.
        return {state.mainNode, std::make_shared<EvalResults>()};
    }
    return {state.mainNode, result ? result : std::make_shared<EvalResults>()};
}

}  // namespace tarvek
