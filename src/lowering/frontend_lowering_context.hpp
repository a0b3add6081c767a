#pragma once

// What every evaluation of a syntax-tree node receives besides its scope: the
// services of the lowering run (FrontendLoweringContext, read-only for the
// nodes) and the mutable state of the run (FrontendLoweringState). Both live
// for one FrontEndLoweringFacade::lower call and are passed on by reference.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm/asm_list.hpp"
#include "asm/node.hpp"
#include "compilation/host_callbacks.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/stack_bound.hpp"
#include "value/var_type.hpp"

namespace tarvek {

class AsmCommands;
class BuiltinFunctions;
class CompilerMessageCollection;
class EvalResults;
class TeskAstNode;
class TeskListBase;
class WaveformFunctions;
class WavetableFront;

class FrontendLoweringContext {
  public:
    FrontendLoweringContext(CompilerMessageCollection& messages,
                            std::shared_ptr<AsmCommands> asmCommands,
                            std::shared_ptr<BuiltinFunctions> customFunctions,
                            std::shared_ptr<WaveformFunctions> waveformGenerator,
                            std::shared_ptr<WavetableFront> wavetableFront,
                            std::int32_t maxLoopIterations)
        : messages(messages),
          asmCommands(std::move(asmCommands)),
          customFunctions(std::move(customFunctions)),
          waveformGenerator(std::move(waveformGenerator)),
          wavetableFront(std::move(wavetableFront)),
          maxLoopIterations(maxLoopIterations) {}

    // Errors, warnings and the current source line.
    CompilerMessageCollection& messages;
    // Builds every instruction record; stamps its lineNr into each.
    const std::shared_ptr<AsmCommands> asmCommands;
    // The built-in function library; without one every built-in name is an
    // unknown function.
    const std::shared_ptr<BuiltinFunctions> customFunctions;
    // The waveform functions.
    const std::shared_ptr<WaveformFunctions> waveformGenerator;
    // The front-end waveform table; carries the current source line for
    // generated waveform names.
    const std::shared_ptr<WavetableFront> wavetableFront;
    // The limit on compile-time loop iterations.
    const std::int32_t maxLoopIterations;
    // The host's cancellation query, asked every few thousand evaluations
    // (see evaluation_depth.hpp); empty when the host installed none.
    std::weak_ptr<CancelCallback> cancelCallback;
};

inline constexpr std::int64_t kNoScopeWork = 0;

class FrontendLoweringState {
  public:
    // The play node of main's body, once main's definition was evaluated.
    std::shared_ptr<Node> mainNode;
    // Set while the body of a user function other than main is evaluated
    // once at its definition, for checking.
    bool checkingDefinition = false;
    // The return labels of the inlined user-function calls in progress, the
    // innermost last; a return statement branches to the last one.
    std::vector<std::string> returnLabels;
    // Set while the body of an inlined user-function call is evaluated.
    bool inInlinedCall = false;
    // User-function calls inlined so far in this run (see
    // evaluation_depth.hpp).
    std::int64_t inlinedCalls = 0;
    // Nodes evaluated so far in this run, every evaluation counted (see
    // evaluation_depth.hpp).
    std::int64_t evaluations = 0;
    // The compilation's work of scopes that evaluations do not count (deep
    // look-ups, copies of long strings: GlobalResources::scopeWork) and its
    // value when the run began: charged to the bound on evaluations (see
    // evaluation_depth.hpp).
    const std::int64_t* scopeWork = &kNoScopeWork;
    std::int64_t scopeWorkBefore = 0;
    // Evaluations that this run's work of scopes counts for.
    std::int64_t scopeWorkCharge() const {
        return (*scopeWork - scopeWorkBefore) / kLookupStepsPerEvaluation;
    }
    // Set while the cases of a switch statement are evaluated.
    bool inSwitch = false;

    // The syntax tree is not changed during evaluation. A declaration with
    // an initialiser is an assignment that carries the declared type; while
    // its left side is evaluated, that node is evaluated as declared with
    // this type (see declaredTypeOf).
    const TeskAstNode* declaredNode = nullptr;
    VarType declaredType = VarType::NoType;

    // The operands of the operator being applied that nobody else holds
    // (null otherwise): its operation may take their records over instead of
    // copying them (operators::SpareOperands).
    const EvalResults* spareOperands[2] = {nullptr, nullptr};

    // Nested evaluations in progress, counted across nested nodes and
    // inlined calls (see evaluation_depth.hpp).
    std::int32_t evaluationDepth = 0;
    // How deep the evaluating thread's stack may grow: every nested
    // evaluation stops at it as at the depth bound (see evaluation_depth.hpp).
    // FrontEndLoweringFacade::lower reads it for the thread it runs on.
    StackBound stack;

    // Loop bodies unrolled and trial evaluations made so far in this run,
    // counted against the run's budget of compile-time repetitions (see
    // control_flow.hpp).
    std::int64_t unrolledBodies = 0;

    // Instructions that unrolled iterations and inlined calls added so far in
    // this run, each counted once (see evaluation_depth.hpp).
    std::int64_t repeatedInstructions = 0;

    // Characters that string concatenations produced so far in this run,
    // counted against kMaxStringBytes.
    std::uint64_t stringBytes = 0;

    // When set, the records of the statement list `programRoot` (the
    // program's top level) are appended to `programList` as its statements
    // are evaluated, instead of to that list's own result: the program's
    // records are written once, in the list the compiler goes on with.
    AsmList* programList = nullptr;
    const TeskAstNode* programRoot = nullptr;
    // The entry of `programRoot` being evaluated: when it is a statement
    // list itself (a run of statements between declarations of the top
    // level), its records go to `programList` too. Taken by the first
    // statement list evaluated after it is set.
    const TeskAstNode* programEntry = nullptr;

    // A statement list that is evaluated exactly once and that nothing reads
    // after its evaluation (the program's top level handed over by
    // FrontEndLoweringFacade::lowerReleasing, then each statement list nested
    // in it and the body of each function defined there): that evaluation
    // destroys each statement as soon as it is evaluated and merged, so the
    // syntax tree's memory goes back while the program list grows. Taken
    // (reset) by the evaluation of that list.
    TeskListBase* releasedList = nullptr;
};

}  // namespace tarvek
