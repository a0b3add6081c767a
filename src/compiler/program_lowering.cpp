/*
 * Unpacks a LoweringRequest into the argument list of the lowering facade, runs it with an
 * evaluator that lives for this one call, and moves both resulting nodes and records to the
 * caller.
 */
#include "compiler/program_lowering.hpp"

#include "lowering/frontend_lowering.hpp"
#include "lowering/lowering_evaluator.hpp"

namespace tarvek {

LoweredProgram lowerProgram(const LoweringRequest& request) {
    const LoweringEvaluator evaluator;
    auto [mainBody, result] = FrontEndLoweringFacade::lowerReleasing(
        evaluator, request.globalScope, request.root, request.messages, request.asmCommands,
        request.customFunctions, request.waveformGenerator, request.wavetableFront,
        request.maxLoopIterations, request.cancelCallback, request.program);
    return {std::move(mainBody), std::move(result)};
}

}  // namespace tarvek
