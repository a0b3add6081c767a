#pragma once

// The entry of lowering: evaluates a program's syntax tree in the
// compilation's global scope and hands back the play node of main and the
// root's evaluation result (instruction records and values).

#include <cstdint>
#include <memory>
#include <utility>

#include "compilation/host_callbacks.hpp"
#include "frontend/tesk_ast.hpp"
#include "lowering/eval_results.hpp"

namespace tarvek {

class AsmCommands;
class AsmList;
class BuiltinFunctions;
class CompilerMessageCollection;
class Node;
class TeskListBase;
class WaveformFunctions;
class WavetableFront;

class FrontEndLoweringFacade {
  public:
    using Result = std::pair<std::shared_ptr<Node>, std::shared_ptr<EvalResults>>;

    // Evaluates `root` (an empty program when null) with the lowering
    // evaluator. Errors in the program go to `messages` and lower returns
    // normally; whether main exists and whether errors were reported is the
    // caller's to test. The first member is null when no main was evaluated.
    // Failures of the scopes (ResourcesException), internal faults
    // (CompilerException) and failed value conversions pass through, and so
    // does LoweringCancelled when `cancel` answers true (it is asked every
    // few thousand evaluations).
    // With `program`, the records of the root's statements are appended to
    // that list in place, as they are evaluated, and the result's list holds
    // none of them; when the evaluation stops at the depth limit or throws,
    // the list is left as it was.
    static Result lower(std::shared_ptr<Resources> scope, const TeskAstNode* root,
                        CompilerMessageCollection& messages,
                        std::shared_ptr<AsmCommands> asmCommands,
                        std::shared_ptr<BuiltinFunctions> customFunctions,
                        std::shared_ptr<WaveformFunctions> waveformGenerator,
                        std::shared_ptr<WavetableFront> wavetableFront,
                        std::int32_t maxLoopIterations, std::weak_ptr<CancelCallback> cancel = {},
                        AsmList* program = nullptr);
    // The same with the evaluator given, which must derive from
    // LoweringEvaluator (or count evaluation depth the same way).
    static Result lower(const TeskAstEvaluator& evaluator, std::shared_ptr<Resources> scope,
                        const TeskAstNode* root, CompilerMessageCollection& messages,
                        std::shared_ptr<AsmCommands> asmCommands,
                        std::shared_ptr<BuiltinFunctions> customFunctions,
                        std::shared_ptr<WaveformFunctions> waveformGenerator,
                        std::shared_ptr<WavetableFront> wavetableFront,
                        std::int32_t maxLoopIterations, std::weak_ptr<CancelCallback> cancel = {},
                        AsmList* program = nullptr);
    // The same for a tree that nothing reads after lowering: each top-level
    // statement of `root` (and each statement of a statement list nested
    // there or of the body of a function defined there) is destroyed as soon
    // as it is evaluated, so that the
    // tree's memory goes back while the program list grows. `root` itself
    // stays, a list with empty entries where its statements were.
    static Result lowerReleasing(const TeskAstEvaluator& evaluator,
                                 std::shared_ptr<Resources> scope, TeskAstNode& root,
                                 CompilerMessageCollection& messages,
                                 std::shared_ptr<AsmCommands> asmCommands,
                                 std::shared_ptr<BuiltinFunctions> customFunctions,
                                 std::shared_ptr<WaveformFunctions> waveformGenerator,
                                 std::shared_ptr<WavetableFront> wavetableFront,
                                 std::int32_t maxLoopIterations,
                                 std::weak_ptr<CancelCallback> cancel = {},
                                 AsmList* program = nullptr);

  private:
    static Result run(const TeskAstEvaluator& evaluator, std::shared_ptr<Resources> scope,
                      const TeskAstNode* root, TeskListBase* released,
                      CompilerMessageCollection& messages,
                      std::shared_ptr<AsmCommands> asmCommands,
                      std::shared_ptr<BuiltinFunctions> customFunctions,
                      std::shared_ptr<WaveformFunctions> waveformGenerator,
                      std::shared_ptr<WavetableFront> wavetableFront,
                      std::int32_t maxLoopIterations, std::weak_ptr<CancelCallback> cancel,
                      AsmList* program);
};

}  // namespace tarvek
