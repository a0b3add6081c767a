#pragma once

// The evaluation of a program's syntax tree as the pipeline calls it: what it
// is given and what it hands back. The pipeline takes the evaluation as a
// function, so a test can hand it a lowering of its own.

#include <cstdint>
#include <functional>
#include <memory>

#include "asm/asm_commands.hpp"
#include "asm/asm_list.hpp"
#include "asm/node.hpp"
#include "builtins/custom_functions.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "frontend/tesk_ast.hpp"
#include "lowering/eval_results.hpp"
#include "lowering/global_resources.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {

struct LoweringRequest {
    std::shared_ptr<GlobalResources> globalScope;
    // The program's syntax tree, which nothing reads after lowering: the
    // lowering may destroy its statements once evaluated (the root stays).
    TeskAstNode& root;
    CompilerMessageCollection& messages;
    std::shared_ptr<AsmCommands> asmCommands;
    std::shared_ptr<CustomFunctions> customFunctions;
    std::shared_ptr<WaveformGenerator> waveformGenerator;
    std::shared_ptr<WavetableFront> wavetableFront;
    std::int32_t maxLoopIterations;
    // The host's cancellation query; the evaluation asks it now and then.
    std::weak_ptr<CancelCallback> cancelCallback = {};
    // When set, the instructions of the program's top-level statements are
    // appended to this list in place (the pipeline's program list), and the
    // result's list holds only what did not go there.
    AsmList* program = nullptr;
};

struct LoweredProgram {
    // The play node of the body of `main`; empty when the program has none.
    std::shared_ptr<Node> mainBody;
    // The evaluation of the whole program: its instructions and play node.
    std::shared_ptr<EvalResults> result;
};

using ProgramLowering = std::function<LoweredProgram(const LoweringRequest&)>;

// The language's evaluation. Errors of the program are recorded in the
// request's collection; exceptions are the pipeline's to report.
LoweredProgram lowerProgram(const LoweringRequest& request);

}  // namespace tarvek
