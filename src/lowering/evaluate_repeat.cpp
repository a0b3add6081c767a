// Lowering of the repeat loop, repeat (count) body.
//
// A run-time count (var) gives a loop that counts a register down, guarded
// against a zero count. A compile-time count below 2 is unrolled. A larger
// one is unrolled when the body emits no instruction at all (found by
// lowering it once as a trial, as a dry run), else it gives the counted
// loop with the constant loaded; a count above the loop limit gives the
// counted loop without a trial.

#include <memory>
#include <string>

#include "asm/asm_commands.hpp"
#include "asm/node.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/control_flow.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"
#include "lowering/state_guards.hpp"

namespace tarvek {

namespace {

using flow::isCompileTime;
using flow::operandType;

class RepeatLowering : public flow::Lowering {
  public:
    using flow::Lowering::Lowering;

    [[gnu::noinline]] TeskEvalResult lower(const TeskRepeat& node);

  private:
    // Whether a trial lowering of the body emits any instruction.
    bool bodyEmitsCode(const TeskRepeat& node);
    void unroll(const TeskRepeat& node, std::int32_t repetitions);
    // The counted loop on the register `counter`, already loaded; the count
    // may be zero only at run time (`guarded`).
    void counted(const TeskRepeat& node, AsmRegister counter, bool guarded);

    TeskScope repeatScope_;
    TeskEvalResult count_;
    TeskEvalResult body_;
};

TeskEvalResult RepeatLowering::lower(const TeskRepeat& node) {
    repeatScope_ = subScope(scope, "repeat");
    count_ = evaluateIn(node.cond(), repeatScope_);
    const VarType type = operandType(count_);
    // A count of no value, of several or of another kind would leave the
    // counter unloaded.
    if (!count_ || (type != VarType::Var && !isCompileTime(type))) {
        report(ErrorMessageT::MSG_39, "repeat");
        return take();
    }
    std::int32_t repetitions = 0;
    if (isCompileTime(type)) {
        const Value& count = count_->values.front().value;
        // Beyond the 32-bit range: clamped with a warning, as every
        // constant loaded into a register.
        repetitions = context.asmCommands->toInt32(count);
        if (repetitions < 0) {
            context.messages.errorMessage(errMsg[ErrorMessageT::MSG_183]);
            return take();
        }
    }
    appendRecords(*result, count_);
    result->text = "repeat(" + count_->text + ")";
    const AsmRegister counter(scope->getRegisterNumber());
    AsmCommands& commands = *context.asmCommands;
    if (type == VarType::Var) {
        result->asmList.append(commands.addi(counter, count_->values.front().reg, 0));
        counted(node, counter, true);
    } else if (repetitions < 2 ||
               (repetitions <= context.maxLoopIterations && !bodyEmitsCode(node))) {
        unroll(node, repetitions);
    } else {
        result->asmList.append(commands.addi(counter, AsmRegister(0), repetitions));
        counted(node, counter, false);
    }
    return take();
}

bool RepeatLowering::bodyEmitsCode(const TeskRepeat& node) {
    if (!flow::spendUnrollBudget(context, state)) {
        return true;
    }
    const std::int32_t line = context.messages.lineNr();
    TeskEvalResult trial;
    if (node.body() != nullptr) {
        const FlagScope dryRun(repeatScope_->dryRun, true);
        trial = evaluateIn(node.body(), subScope(repeatScope_, "maybe_unroll"));
    }
    LoweringEvaluator::publishLine(line, context);
    return trial && !trial->asmList.empty();
}

void RepeatLowering::unroll(const TeskRepeat& node, std::int32_t repetitions) {
    flow::UnrolledLoop loop(*result);
    for (std::int32_t i = 0; i < repetitions; ++i) {
        if (!flow::spendUnrollBudget(context, state)) {
            return;
        }
        body_ = node.body() != nullptr ? evaluateIn(node.body(), subScope(repeatScope_, "unroll"))
                                       : nullptr;
        if (loop.add(body_)) {
            break;
        }
    }
    loop.finish();
}

void RepeatLowering::counted(const TeskRepeat& node, AsmRegister counter, bool guarded) {
    AsmCommands& commands = *context.asmCommands;
    const std::string loopLabel = label("loop");
    std::string endLabel;
    if (guarded) {
        endLabel = label("end");
        result->addAssembler(commands.brz(counter, endLabel, false));
    }
    result->addAssembler(commands.asmLabel(loopLabel));
    AsmList::Asm placeholder = commands.asmLoopNode();
    const std::shared_ptr<Node> loop = placeholder.node;
    loop->loopBodyRunsAtLeastOnce = !guarded;
    result->node = loop;
    result->addAssembler(std::move(placeholder));
    repeatScope_->setState(Resources::State::Loop);
    if (node.body() != nullptr) {
        body_ = evaluateIn(node.body(), repeatScope_);
        if (body_) {
            appendRecords(*result, body_);
            result->setValue(body_->getValue());
        }
    }
    result->asmList.append(commands.addi(counter, counter, -1));
    result->addAssembler(commands.brgz(counter, loopLabel, false));
    if (guarded) {
        result->addAssembler(commands.asmLabel(endLabel));
    }
    flow::loopArgNodeAppend(loop, count_->node);
    if (body_) {
        flow::loopBodyNodeAppend(loop, body_->node);
        // A count of zero skips the body: then the loop does not return.
        result->returned = body_->returned && loop->loopBodyRunsAtLeastOnce;
    }
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskRepeat& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return std::make_unique<RepeatLowering>(*this, scope, context, state)->lower(node);
}

}  // namespace tarvek
