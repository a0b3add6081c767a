/*
 * Runs one lowering: builds the context and state, evaluates the tree's root with them and returns
 * main's play node with the root's result. The public entries differ only in who supplies the
 * evaluator and whether statements may be destroyed on the way; all of them end in run. Context
 * and state are locals of run, so every call starts with fresh counters. If evaluation ends in an
 * exception, the program list is first cut back to its length at entry.
 */
#include "lowering/frontend_lowering.hpp"

#include <cstddef>

#include "asm/asm_list.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/evaluation_depth.hpp"
#include "lowering/frontend_lowering_context.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/resources.hpp"

namespace tarvek {

FrontEndLoweringFacade::Result FrontEndLoweringFacade::lower(
    std::shared_ptr<Resources> scope, const TeskAstNode* root, CompilerMessageCollection& messages,
    std::shared_ptr<AsmCommands> asmCommands, std::shared_ptr<BuiltinFunctions> customFunctions,
    std::shared_ptr<WaveformFunctions> waveformGenerator,
    std::shared_ptr<WavetableFront> wavetableFront, std::int32_t maxLoopIterations,
    std::weak_ptr<CancelCallback> cancel, AsmList* program) {
    const LoweringEvaluator evaluator;
    return lower(evaluator, std::move(scope), root, messages, std::move(asmCommands),
                 std::move(customFunctions), std::move(waveformGenerator),
                 std::move(wavetableFront), maxLoopIterations, std::move(cancel), program);
}

FrontEndLoweringFacade::Result FrontEndLoweringFacade::lower(
    const TeskAstEvaluator& evaluator, std::shared_ptr<Resources> scope, const TeskAstNode* root,
    CompilerMessageCollection& messages, std::shared_ptr<AsmCommands> asmCommands,
    std::shared_ptr<BuiltinFunctions> customFunctions,
    std::shared_ptr<WaveformFunctions> waveformGenerator,
    std::shared_ptr<WavetableFront> wavetableFront, std::int32_t maxLoopIterations,
    std::weak_ptr<CancelCallback> cancel, AsmList* program) {
    // The null list means that no statement is destroyed, so the caller can still read the tree
    // afterwards.
    return run(evaluator, std::move(scope), root, nullptr, messages, std::move(asmCommands),
               std::move(customFunctions), std::move(waveformGenerator),
               std::move(wavetableFront), maxLoopIterations, std::move(cancel), program);
}

FrontEndLoweringFacade::Result FrontEndLoweringFacade::lowerReleasing(
    const TeskAstEvaluator& evaluator, std::shared_ptr<Resources> scope, TeskAstNode& root,
    CompilerMessageCollection& messages, std::shared_ptr<AsmCommands> asmCommands,
    std::shared_ptr<BuiltinFunctions> customFunctions,
    std::shared_ptr<WaveformFunctions> waveformGenerator,
    std::shared_ptr<WavetableFront> wavetableFront, std::int32_t maxLoopIterations,
    std::weak_ptr<CancelCallback> cancel, AsmList* program) {
    // The top level as a list; a program of one statement that defines a
    // function (main alone) releases that function's body instead.
    TeskListBase* released = dynamic_cast<TeskStmtList*>(&root);
    // Either cast may give null, for instance when a function's body is not a statement list; the
    // run then keeps the whole tree, as lower does.
    if (released == nullptr) {
        if (auto* function = dynamic_cast<TeskFunction*>(&root)) {
            released = dynamic_cast<TeskStmtList*>(function->body());
        }
    }
    return run(evaluator, std::move(scope), &root, released, messages, std::move(asmCommands),
               std::move(customFunctions), std::move(waveformGenerator),
               std::move(wavetableFront), maxLoopIterations, std::move(cancel), program);
}

FrontEndLoweringFacade::Result FrontEndLoweringFacade::run(
    const TeskAstEvaluator& evaluator, std::shared_ptr<Resources> scope, const TeskAstNode* root,
    TeskListBase* released, CompilerMessageCollection& messages,
    std::shared_ptr<AsmCommands> asmCommands, std::shared_ptr<BuiltinFunctions> customFunctions,
    std::shared_ptr<WaveformFunctions> waveformGenerator,
    std::shared_ptr<WavetableFront> wavetableFront, std::int32_t maxLoopIterations,
    std::weak_ptr<CancelCallback> cancel, AsmList* program) {
    FrontendLoweringContext context(messages, std::move(asmCommands), std::move(customFunctions),
                                    std::move(waveformGenerator), std::move(wavetableFront),
                                    maxLoopIterations);
    context.cancelCallback = std::move(cancel);
    FrontendLoweringState state;
    // The bound belongs to the calling thread, so the evaluation below has to stay on it.
    state.stack = StackBound::ofCurrentThread();
    state.releasedList = released;
    if (root == nullptr) {
        return {nullptr, std::make_shared<EvalResults>()};
    }
    state.programList = program;
    state.programRoot = root;
    // Held until run returns, because the state keeps only a raw pointer to the counter. Without a
    // scope or counter, the state still points at kNoScopeWork and the charge stays 0.
    const std::shared_ptr<const std::int64_t> scopeWork =
        scope ? scope->scopeWorkCounter() : nullptr;
    if (scopeWork) {
        state.scopeWork = scopeWork.get();
        // The counter may already be above zero: starting at 500 and reaching 800, this run is
        // charged for 300 steps.
        state.scopeWorkBefore = *scopeWork;
    }
    // Marks where this run's records begin. With 1 entry at the start and 6 at a failure, entries
    // 1 to 5 are erased and entry 0 stays.
    const std::size_t programBefore = program != nullptr ? program->size() : 0;
    const auto dropPartialProgram = [&] {
        if (program != nullptr && program->size() > programBefore) {
            auto& entries = program->entries();
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(programBefore),
                          entries.end());
        }
    };
    std::shared_ptr<EvalResults> result;
    try {
        // Spans the root's evaluation and sits inside the try, so whatever its constructor throws
        // also reaches the handlers below.
        const EvaluationLevel level(*root, context, state);
        result = root->evaluate(evaluator, scope, context, state);
    } catch (const EvaluationDepthExceeded&) {
        // Reported where the limit was reached; the partial results are
        // dropped.
        dropPartialProgram();
        // The main node may be set already if main was evaluated before the limit, so a non-null
        // node does not prove a complete run.
        return {state.mainNode, std::make_shared<EvalResults>()};
    } catch (...) {
        // Restores the list for every other exception too, cancellation included, then passes it
        // on unchanged.
        dropPartialProgram();
        throw;
    }
    // A null result becomes an empty one, so callers can dereference the second member.
    return {state.mainNode, result ? result : std::make_shared<EvalResults>()};
}

}  // namespace tarvek
