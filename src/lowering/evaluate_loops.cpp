// Lowering of the for, while and do-while loops.
//
// A loop whose condition is a compile-time variable (cvar) runs at compile
// time: its body is lowered once per iteration in a fresh scope and the
// iterations' code is laid out one after another, bounded by the loop limit
// of the context and the run's budget of unrolled bodies. Any other
// condition (a var, a const, or none) gives a run-time loop: labels, the
// condition's code, a conditional branch, a loop play node for the waveform
// planner and the branch back. A const condition therefore never unrolls: a
// non-zero const gives an endless run-time loop.
//
// A run-time loop's scope is in the Loop state while its body is lowered, so
// the body cannot assign compile-time variables; an unrolled body can, and
// its assignments take effect iteration by iteration.

#include <memory>
#include <string>

#include "asm/asm_commands.hpp"
#include "asm/node.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/number_compare.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/control_flow.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"
#include "lowering/state_guards.hpp"

namespace tarvek {

namespace {

using flow::operandType;

// The drivers (lowerFor, lowerWhile, lowerDoWhile and the unrolling loops)
// only evaluate children; everything else happens in the out-of-line steps
// around those evaluations.
class LoopLowering : public flow::Lowering {
  public:
    LoopLowering(const LoweringEvaluator& evaluator, const TeskScope& scope,
                 FrontendLoweringContext& context, FrontendLoweringState& state)
        : flow::Lowering(evaluator, scope, context, state),
          unrolled_(*result, context.messages, state) {}

    [[gnu::noinline]] static std::unique_ptr<LoopLowering> start(const LoweringEvaluator& evaluator,
                                                                 const TeskScope& scope,
                                                                 FrontendLoweringContext& context,
                                                                 FrontendLoweringState& state);

    TeskEvalResult lowerFor(const TeskForLoop& node);
    TeskEvalResult lowerWhile(const TeskWhileLoop& node);
    TeskEvalResult lowerDoWhile(const TeskDoWhile& node);

  private:
    // The exact test of the for and do-while loops: 0.5 goes on.
    [[gnu::noinline]] bool condIsZero() const;
    // The truncating test of the while loop: 0.5 ends it.
    [[gnu::noinline]] bool condHolds() const;
    [[gnu::noinline]] void openScope(const char* name);
    // The loop placeholder; its node becomes the result's node.
    std::shared_ptr<Node> loopNode(bool bodyRunsAtLeastOnce);
    // The run-time body's result taken in; the loop returns only when the
    // body returned and surely runs.
    void takeBody();

    [[gnu::noinline]] void afterForInit();
    [[gnu::noinline]] void afterForCond();
    [[gnu::noinline]] void afterForHeader();
    void unrollFor(const TeskForLoop& node);
    [[gnu::noinline]] void beginUnrolledFor();
    void runTimeFor(const TeskForLoop& node);
    [[gnu::noinline]] void beginRunTimeFor(const TeskForLoop& node);
    [[gnu::noinline]] void endRunTimeFor();

    [[gnu::noinline]] bool afterWhileCond();
    void unrollWhile(const TeskWhileLoop& node);
    [[gnu::noinline]] void beginRunTimeWhile();
    [[gnu::noinline]] void endRunTimeWhile();

    [[gnu::noinline]] void openDoWhile();
    [[gnu::noinline]] bool afterDoCond();
    [[gnu::noinline]] void afterDoBody();
    bool unrollDoWhile(const TeskDoWhile& node);
    [[gnu::noinline]] bool beginUnrolledDoWhile();
    [[gnu::noinline]] void endRunTimeDoWhile();
    [[gnu::noinline]] void setDoWhileText();
    [[gnu::noinline, gnu::cold]] void missingCondition(const char* loop, std::int32_t line = -1);

    TeskScope loopScope_;
    TeskEvalResult init_;
    TeskEvalResult cond_;
    TeskEvalResult incr_;
    TeskEvalResult body_;
    bool isUnrolled_ = false;
    // The records of a do-while's first body, taken into the result before
    // the loop's form is known.
    std::size_t firstBodyRecords_ = 0;
    std::string firstLabel_;
    std::string secondLabel_;
    std::string endLabel_;
    std::shared_ptr<Node> loop_;
    flow::UnrolledLoop unrolled_;
};

std::unique_ptr<LoopLowering> LoopLowering::start(const LoweringEvaluator& evaluator,
                                                  const TeskScope& scope,
                                                  FrontendLoweringContext& context,
                                                  FrontendLoweringState& state) {
    return std::make_unique<LoopLowering>(evaluator, scope, context, state);
}

bool LoopLowering::condIsZero() const {
    return floatEqual(cond_->getValue().toDouble(), 0.0);
}

bool LoopLowering::condHolds() const {
    return flow::isTrue(cond_->getValue());
}

void LoopLowering::openScope(const char* name) {
    loopScope_ = subScope(scope, name);
}

void LoopLowering::missingCondition(const char* loop, std::int32_t line) {
    report(ErrorMessageT::MSG_39, loop, line);
}

std::shared_ptr<Node> LoopLowering::loopNode(bool bodyRunsAtLeastOnce) {
    AsmList::Asm placeholder = context.asmCommands->asmLoopNode();
    std::shared_ptr<Node> node = placeholder.node;
    node->loopBodyRunsAtLeastOnce = bodyRunsAtLeastOnce;
    result->node = node;
    result->addAssembler(std::move(placeholder));
    return node;
}

void LoopLowering::takeBody() {
    if (!body_) {
        return;
    }
    flow::loopBodyNodeAppend(loop_, body_->node);
    // A loop whose body may be skipped does not return, whatever the body
    // does; the statements after it are lowered.
    if (body_->returned && loop_->loopBodyRunsAtLeastOnce) {
        result->returned = true;
        result->setValue(body_->getValue());
    }
}

// ---- for

TeskEvalResult LoopLowering::lowerFor(const TeskForLoop& node) {
    openScope("for");
    evaluate(init_, node.init(), loopScope_);
    afterForInit();
    evaluate(cond_, node.cond(), loopScope_);
    afterForCond();
    // An unrolled loop starts over from its initialisation: this first pass
    // of the increment must leave no trace.
    evaluate(incr_, node.incr(), loopScope_, isUnrolled_ ? loopScope_.get() : nullptr);
    afterForHeader();
    if (isUnrolled_) {
        unrollFor(node);
    } else {
        runTimeFor(node);
    }
    return take();
}

void LoopLowering::afterForInit() {
    if (!init_) {
        init_ = std::make_shared<EvalResults>();
    }
    appendRecords(*result, init_);
    firstLabel_ = label("for");
    result->addAssembler(context.asmCommands->asmLabel(firstLabel_));
}

void LoopLowering::afterForCond() {
    if (!cond_) {
        cond_ = std::make_shared<EvalResults>();
    }
    isUnrolled_ = operandType(cond_) == VarType::CVar;
}

void LoopLowering::afterForHeader() {
    if (!incr_) {
        incr_ = std::make_shared<EvalResults>();
    }
    result->text = "for (" + init_->text + "; " + cond_->text + "; " + incr_->text + ")";
}

void LoopLowering::unrollFor(const TeskForLoop& node) {
    beginUnrolledFor();
    evaluate(init_, node.init(), loopScope_);
    while (!condIsZero()) {
        evaluateIteration(body_, node.body(), loopScope_);
        if (unrolled_.add(body_, context, state)) {
            break;
        }
        evaluate(incr_, node.incr(), loopScope_);
        if (!unrolled_.count(context, state)) {
            return;
        }
        evaluate(cond_, node.cond(), loopScope_);
        if (!cond_) {
            return;
        }
    }
    unrolled_.finish();
}

void LoopLowering::beginUnrolledFor() {
    // The header's first pass only decided the form.
    result->asmList.clear();
    openScope("for");
}

void LoopLowering::runTimeFor(const TeskForLoop& node) {
    beginRunTimeFor(node);
    evaluateInNew(body_, node.body(), loopScope_, "for-body");
    endRunTimeFor();
}

void LoopLowering::beginRunTimeFor(const TeskForLoop& node) {
    secondLabel_ = label("body");
    endLabel_ = label("end");
    appendRecords(*result, cond_);
    AsmList jump = flow::jumpIfZero(*cond_, endLabel_, context);
    const bool entered = jump.empty() || node.cond() == nullptr;
    result->asmList.append(std::move(jump));
    result->addAssembler(context.asmCommands->asmLabel(secondLabel_));
    loopScope_->setState(Resources::State::Loop);
    loop_ = loopNode(entered);
}

void LoopLowering::endRunTimeFor() {
    AsmCommands& commands = *context.asmCommands;
    appendRecords(*result, body_);
    appendRecords(*result, incr_);
    result->addAssembler(commands.br(firstLabel_, false));
    result->addAssembler(commands.asmLabel(endLabel_));
    flow::loopArgNodeAppend(loop_, init_->node);
    flow::loopArgNodeAppend(loop_, cond_->node);
    flow::loopArgNodeAppend(loop_, incr_->node);
    takeBody();
}

// ---- while

TeskEvalResult LoopLowering::lowerWhile(const TeskWhileLoop& node) {
    openScope("while");
    evaluate(cond_, node.cond(), loopScope_);
    if (!afterWhileCond()) {
        return take();
    }
    if (isUnrolled_) {
        unrollWhile(node);
        return take();
    }
    beginRunTimeWhile();
    evaluateInNew(body_, node.body(), loopScope_, "while-body");
    endRunTimeWhile();
    return take();
}

bool LoopLowering::afterWhileCond() {
    if (!cond_) {
        missingCondition("while");
        return false;
    }
    firstLabel_ = label("while");
    result->addAssembler(context.asmCommands->asmLabel(firstLabel_));
    appendRecords(*result, cond_);
    result->text = "while (" + cond_->text + ")";
    isUnrolled_ = operandType(cond_) == VarType::CVar;
    return true;
}

void LoopLowering::unrollWhile(const TeskWhileLoop& node) {
    while (condHolds()) {
        evaluateIteration(body_, node.body(), loopScope_);
        if (unrolled_.add(body_, context, state)) {
            break;
        }
        evaluate(cond_, node.cond(), loopScope_);
        if (!cond_) {
            missingCondition("while", node.cond()->line);
            return;
        }
        if (!unrolled_.count(context, state)) {
            return;
        }
    }
    unrolled_.finish();
}

void LoopLowering::beginRunTimeWhile() {
    secondLabel_ = label("loop");
    endLabel_ = label("end");
    AsmList jump = flow::jumpIfZero(*cond_, endLabel_, context);
    const bool entered = jump.empty();
    result->asmList.append(std::move(jump));
    loop_ = loopNode(entered);
    result->addAssembler(context.asmCommands->asmLabel(secondLabel_));
    loopScope_->setState(Resources::State::Loop);
}

void LoopLowering::endRunTimeWhile() {
    appendRecords(*result, body_);
    result->addAssembler(context.asmCommands->br(firstLabel_, false));
    result->addAssembler(context.asmCommands->asmLabel(endLabel_));
    flow::loopArgNodeAppend(loop_, cond_->node);
    takeBody();
}

// ---- do-while

TeskEvalResult LoopLowering::lowerDoWhile(const TeskDoWhile& node) {
    openDoWhile();
    // The condition is lowered once before the body, as a dry run, only to
    // learn its kind.
    evaluate(cond_, node.cond(), loopScope_, loopScope_.get());
    if (!afterDoCond()) {
        return take();
    }
    evaluateInNew(body_, node.body(), loopScope_, "dowhile-body");
    // The condition after the first body, for the unrolled form.
    evaluate(incr_, node.cond(), loopScope_);
    afterDoBody();
    if (!isUnrolled_) {
        endRunTimeDoWhile();
    } else if (unrollDoWhile(node)) {
        setDoWhileText();
    }
    return take();
}

void LoopLowering::openDoWhile() {
    firstLabel_ = label("do");
    secondLabel_ = label("while");
    endLabel_ = label("end");
    result->addAssembler(context.asmCommands->asmLabel(firstLabel_));
    openScope("dowhile");
}

bool LoopLowering::afterDoCond() {
    if (!cond_) {
        missingCondition("do/while");
        return false;
    }
    isUnrolled_ = operandType(cond_) == VarType::CVar;
    if (!isUnrolled_) {
        loopScope_->setState(Resources::State::Loop);
    }
    return true;
}

void LoopLowering::afterDoBody() {
    firstBodyRecords_ = body_ ? body_->asmList.size() : 0;
    appendRecords(*result, body_);
    result->addAssembler(context.asmCommands->asmLabel(secondLabel_));
}

bool LoopLowering::unrollDoWhile(const TeskDoWhile& node) {
    if (!beginUnrolledDoWhile()) {
        return cond_ != nullptr;
    }
    while (!condIsZero()) {
        evaluateIteration(body_, node.body(), loopScope_);
        if (unrolled_.add(body_, context, state)) {
            break;
        }
        evaluate(cond_, node.cond(), loopScope_);
        if (!cond_) {
            missingCondition("do/while");
            return false;
        }
        if (!unrolled_.count(context, state)) {
            return false;
        }
    }
    unrolled_.finish();
    return true;
}

// False when the loop ends before a second body: after a first body that
// returned (a normal end), or without a condition (reported).
bool LoopLowering::beginUnrolledDoWhile() {
    unrolled_.first(body_, firstBodyRecords_, context, state);
    cond_ = std::move(incr_);
    if (body_ && body_->returned) {
        // The loop ends with the body that returned, like any iteration.
        result->setValue(body_->getValue());
        unrolled_.finish();
        return false;
    }
    if (!cond_) {
        missingCondition("do/while");
        return false;
    }
    return true;
}

void LoopLowering::endRunTimeDoWhile() {
    AsmCommands& commands = *context.asmCommands;
    // The code of the condition lowered before the body; the second
    // lowering only served the unrolled form.
    appendRecords(*result, cond_);
    loop_ = loopNode(true);
    const auto& values = cond_->values;
    if (values.size() > 1) {
        report(ErrorMessageT::MSG_126, nullptr);
    } else if (values.size() == 1) {
        const EvalResultValue& value = values.front();
        if (value.type == VarType::Var) {
            result->addAssembler(commands.brnz(value.reg, firstLabel_, false));
        } else if (flow::isCompileTime(value.type)) {
            if (flow::isTrue(value.value)) {
                result->addAssembler(commands.br(firstLabel_, false));
            }
        } else {
            report(ErrorMessageT::MSG_126, nullptr);
        }
    }
    result->addAssembler(commands.asmLabel(endLabel_));
    flow::loopArgNodeAppend(loop_, cond_->node);
    takeBody();
    setDoWhileText();
}

void LoopLowering::setDoWhileText() {
    result->text = "while (" + cond_->text + ")";
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskForLoop& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return LoopLowering::start(*this, scope, context, state)->lowerFor(node);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskWhileLoop& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return LoopLowering::start(*this, scope, context, state)->lowerWhile(node);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskDoWhile& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return LoopLowering::start(*this, scope, context, state)->lowerDoWhile(node);
}

}  // namespace tarvek
