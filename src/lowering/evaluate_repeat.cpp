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

// The driver (lower) only evaluates children; everything else happens in
// the out-of-line steps around those evaluations.
class RepeatLowering : public flow::Lowering {
  public:
    RepeatLowering(const LoweringEvaluator& evaluator, const TeskScope& scope,
                   FrontendLoweringContext& context, FrontendLoweringState& state)
        : flow::Lowering(evaluator, scope, context, state),
          unrolled_(*result, context.messages, state) {}

    [[gnu::noinline]] static std::unique_ptr<RepeatLowering> start(
        const LoweringEvaluator& evaluator, const TeskScope& scope,
        FrontendLoweringContext& context, FrontendLoweringState& state);
    TeskEvalResult lower(const TeskRepeat& node);

  private:
    enum class Form {
        refused,
        unrolled,
        // Unrolled when a trial lowering of the body emits no instruction.
        trial,
        counted,
        countedAtRunTime,
    };

    [[gnu::noinline]] void open();
    [[gnu::noinline]] void classify();
    // Whether the trial is made (it takes one repetition from the budget);
    // keeps the current line.
    [[gnu::noinline]] bool beginTrial();
    [[gnu::noinline]] void endTrial();
    // The counted loop's head, the counter loaded.
    [[gnu::noinline]] void beginCounted();
    [[gnu::noinline]] void endCounted();

    TeskScope repeatScope_;
    TeskEvalResult count_;
    TeskEvalResult body_;
    Form form_ = Form::refused;
    std::int32_t repetitions_ = 0;
    AsmRegister counter_;
    std::int32_t line_ = 0;
    std::string loopLabel_;
    std::string endLabel_;
    std::shared_ptr<Node> loop_;
    flow::UnrolledLoop unrolled_;
};

std::unique_ptr<RepeatLowering> RepeatLowering::start(const LoweringEvaluator& evaluator,
                                                      const TeskScope& scope,
                                                      FrontendLoweringContext& context,
                                                      FrontendLoweringState& state) {
    return std::make_unique<RepeatLowering>(evaluator, scope, context, state);
}

TeskEvalResult RepeatLowering::lower(const TeskRepeat& node) {
    open();
    evaluate(count_, node.cond(), repeatScope_);
    classify();
    if (form_ == Form::trial) {
        if (beginTrial()) {
            evaluateInNew(body_, node.body(), repeatScope_, "maybe_unroll", repeatScope_.get());
        }
        endTrial();
    }
    switch (form_) {
        case Form::refused:
            break;
        case Form::unrolled:
            for (std::int32_t i = 0; i < repetitions_; ++i) {
                // A failed trial or body would fail again in every repetition.
                if (unrolled_.failed() || !flow::spendUnrollBudget(context, state)) {
                    return take();
                }
                evaluateInNew(body_, node.body(), repeatScope_, "unroll");
                if (unrolled_.add(body_, context, state)) {
                    break;
                }
            }
            unrolled_.finish();
            break;
        default:
            beginCounted();
            evaluate(body_, node.body(), repeatScope_);
            endCounted();
            break;
    }
    return take();
}

void RepeatLowering::open() {
    repeatScope_ = subScope(scope, "repeat");
}

void RepeatLowering::classify() {
    const VarType type = operandType(count_);
    // A count of no value, of several or of another kind would leave the
    // counter unloaded.
    if (!count_ || (type != VarType::Var && !isCompileTime(type))) {
        report(ErrorMessageT::MSG_39, "repeat");
        return;
    }
    if (isCompileTime(type)) {
        // Beyond the 32-bit range: clamped with a warning, as every constant
        // loaded into a register.
        repetitions_ = context.asmCommands->toInt32(count_->values.front().value);
        if (repetitions_ < 0) {
            context.messages.errorMessage(errMsg[ErrorMessageT::MSG_183]);
            return;
        }
    }
    appendRecords(*result, count_);
    result->text = "repeat(" + count_->text + ")";
    counter_ = AsmRegister(scope->getRegisterNumber());
    if (type == VarType::Var) {
        result->asmList.append(context.asmCommands->addi(counter_, count_->values.front().reg, 0));
        form_ = Form::countedAtRunTime;
    } else if (repetitions_ < 2) {
        form_ = Form::unrolled;
    } else if (repetitions_ > context.maxLoopIterations) {
        form_ = Form::counted;
    } else {
        form_ = Form::trial;
    }
}

bool RepeatLowering::beginTrial() {
    line_ = context.messages.lineNr();
    return flow::spendUnrollBudget(context, state);
}

void RepeatLowering::endTrial() {
    LoweringEvaluator::publishLine(line_, context);
    // The trial's own result is dropped; what it did stays (reported
    // messages, registered waveforms, labels and registers drawn).
    form_ = body_ && !body_->asmList.empty() ? Form::counted : Form::unrolled;
    body_.reset();
}

void RepeatLowering::beginCounted() {
    AsmCommands& commands = *context.asmCommands;
    const bool guarded = form_ == Form::countedAtRunTime;
    if (!guarded) {
        result->asmList.append(commands.addi(counter_, AsmRegister(0), repetitions_));
    }
    loopLabel_ = label("loop");
    if (guarded) {
        endLabel_ = label("end");
        result->addAssembler(commands.brz(counter_, endLabel_, false));
    }
    result->addAssembler(commands.asmLabel(loopLabel_));
    AsmList::Asm placeholder = commands.asmLoopNode();
    loop_ = placeholder.node;
    loop_->loopBodyRunsAtLeastOnce = !guarded;
    result->node = loop_;
    result->addAssembler(std::move(placeholder));
    repeatScope_->setState(Resources::State::Loop);
}

void RepeatLowering::endCounted() {
    AsmCommands& commands = *context.asmCommands;
    if (body_) {
        appendRecords(*result, body_);
        result->setValue(body_->getValue());
    }
    result->asmList.append(commands.addi(counter_, counter_, -1));
    result->addAssembler(commands.brgz(counter_, loopLabel_, false));
    if (!endLabel_.empty()) {
        result->addAssembler(commands.asmLabel(endLabel_));
    }
    flow::loopArgNodeAppend(loop_, count_->node);
    if (body_) {
        flow::loopBodyNodeAppend(loop_, body_->node);
        // A count of zero skips the body: then the loop does not return.
        result->returned = body_->returned && loop_->loopBodyRunsAtLeastOnce;
    }
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskRepeat& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return RepeatLowering::start(*this, scope, context, state)->lower(node);
}

}  // namespace tarvek
