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

// The value a loop tests: the last value of the condition's result.
bool isZero(const EvalResults& condition) {
    return floatEqual(condition.getValue().toDouble(), 0.0);
}

TeskEvalResult orFresh(TeskEvalResult result) {
    return result ? std::move(result) : std::make_shared<EvalResults>();
}

class LoopLowering : public flow::Lowering {
  public:
    using flow::Lowering::Lowering;

    [[gnu::noinline]] TeskEvalResult lowerFor(const TeskForLoop& node);
    [[gnu::noinline]] TeskEvalResult lowerWhile(const TeskWhileLoop& node);
    [[gnu::noinline]] TeskEvalResult lowerDoWhile(const TeskDoWhile& node);

  private:
    void unrollFor(const TeskForLoop& node, const TeskScope& loopScope);
    void runTimeFor(const TeskForLoop& node, const TeskScope& loopScope,
                    const std::string& forLabel);
    void unrollWhile(const TeskWhileLoop& node, const TeskScope& loopScope);
    void runTimeWhile(const TeskWhileLoop& node, const TeskScope& loopScope,
                      const std::string& whileLabel);
    bool unrollDoWhile(const TeskDoWhile& node, const TeskScope& loopScope);
    void runTimeDoWhile(const std::string& doLabel, const std::string& endLabel);

    // The loop placeholder; its node becomes the result's node.
    std::shared_ptr<Node> loopNode(bool bodyRunsAtLeastOnce);
    // The run-time body's result taken in; the loop returns only when the
    // body returned and surely runs.
    void takeBody(const std::shared_ptr<Node>& loop);

    TeskEvalResult init_;
    TeskEvalResult cond_;
    TeskEvalResult incr_;
    TeskEvalResult body_;
};

std::shared_ptr<Node> LoopLowering::loopNode(bool bodyRunsAtLeastOnce) {
    AsmList::Asm placeholder = context.asmCommands->asmLoopNode();
    std::shared_ptr<Node> node = placeholder.node;
    node->loopBodyRunsAtLeastOnce = bodyRunsAtLeastOnce;
    result->node = node;
    result->addAssembler(std::move(placeholder));
    return node;
}

void LoopLowering::takeBody(const std::shared_ptr<Node>& loop) {
    if (!body_) {
        return;
    }
    flow::loopBodyNodeAppend(loop, body_->node);
    // A loop whose body may be skipped does not return, whatever the body
    // does; the statements after it are lowered.
    if (body_->returned && loop->loopBodyRunsAtLeastOnce) {
        result->returned = true;
        result->setValue(body_->getValue());
    }
}

// ---- for

TeskEvalResult LoopLowering::lowerFor(const TeskForLoop& node) {
    const TeskScope loopScope = subScope(scope, "for");
    init_ = orFresh(evaluateIn(node.init(), loopScope));
    appendRecords(*result, init_);
    const std::string forLabel = label("for");
    result->addAssembler(context.asmCommands->asmLabel(forLabel));
    cond_ = orFresh(evaluateIn(node.cond(), loopScope));
    const bool unrolled = operandType(cond_) == VarType::CVar;
    {
        // An unrolled loop starts over from its initialisation: this first
        // pass of the increment must leave no trace.
        const FlagScope dryRun(loopScope->dryRun, unrolled);
        incr_ = orFresh(evaluateIn(node.incr(), loopScope));
    }
    result->text = "for (" + init_->text + "; " + cond_->text + "; " + incr_->text + ")";
    if (unrolled) {
        unrollFor(node, loopScope);
    } else {
        runTimeFor(node, loopScope, forLabel);
    }
    return take();
}

void LoopLowering::unrollFor(const TeskForLoop& node, const TeskScope&) {
    result->asmList.clear();
    const TeskScope loopScope = subScope(scope, "for");
    evaluateIn(node.init(), loopScope);
    flow::UnrolledLoop loop(*result);
    while (true) {
        // Exact: a condition of 0.5 goes on.
        if (isZero(*cond_)) {
            break;
        }
        if (node.body() != nullptr) {
            body_ = evaluateIn(node.body(), subScope(loopScope, "unroll"));
        }
        if (loop.add(body_)) {
            break;
        }
        evaluateIn(node.incr(), loopScope);
        if (!loop.count(context, state)) {
            return;
        }
        cond_ = evaluateIn(node.cond(), loopScope);
        if (!cond_) {
            return;
        }
    }
    loop.finish();
}

void LoopLowering::runTimeFor(const TeskForLoop& node, const TeskScope& loopScope,
                              const std::string& forLabel) {
    AsmCommands& commands = *context.asmCommands;
    const std::string bodyLabel = label("body");
    const std::string endLabel = label("end");
    appendRecords(*result, cond_);
    AsmList jump = flow::jumpIfZero(*cond_, endLabel, context);
    const bool entered = jump.empty() || node.cond() == nullptr;
    result->asmList.append(std::move(jump));
    result->addAssembler(commands.asmLabel(bodyLabel));
    loopScope->setState(Resources::State::Loop);
    const std::shared_ptr<Node> loop = loopNode(entered);
    if (node.body() != nullptr) {
        body_ = evaluateIn(node.body(), subScope(loopScope, "for-body"));
        appendRecords(*result, body_);
    }
    appendRecords(*result, incr_);
    result->addAssembler(commands.br(forLabel, false));
    result->addAssembler(commands.asmLabel(endLabel));
    flow::loopArgNodeAppend(loop, init_->node);
    flow::loopArgNodeAppend(loop, cond_->node);
    flow::loopArgNodeAppend(loop, incr_->node);
    takeBody(loop);
}

// ---- while

TeskEvalResult LoopLowering::lowerWhile(const TeskWhileLoop& node) {
    const TeskScope loopScope = subScope(scope, "while");
    cond_ = evaluateIn(node.cond(), loopScope);
    if (!cond_) {
        report(ErrorMessageT::MSG_39, "while");
        return take();
    }
    const std::string whileLabel = label("while");
    result->addAssembler(context.asmCommands->asmLabel(whileLabel));
    appendRecords(*result, cond_);
    result->text = "while (" + cond_->text + ")";
    if (operandType(cond_) == VarType::CVar) {
        unrollWhile(node, loopScope);
    } else {
        runTimeWhile(node, loopScope, whileLabel);
    }
    return take();
}

void LoopLowering::unrollWhile(const TeskWhileLoop& node, const TeskScope& loopScope) {
    flow::UnrolledLoop loop(*result);
    while (true) {
        // Truncated: a condition of 0.5 ends the loop.
        if (!flow::isTrue(cond_->getValue())) {
            break;
        }
        if (node.body() != nullptr) {
            body_ = evaluateIn(node.body(), subScope(loopScope, "unroll"));
        }
        if (loop.add(body_)) {
            break;
        }
        cond_ = evaluateIn(node.cond(), loopScope);
        if (!cond_) {
            report(ErrorMessageT::MSG_39, "while", node.cond()->line);
            return;
        }
        if (!loop.count(context, state)) {
            return;
        }
    }
    loop.finish();
}

void LoopLowering::runTimeWhile(const TeskWhileLoop& node, const TeskScope& loopScope,
                                const std::string& whileLabel) {
    AsmCommands& commands = *context.asmCommands;
    const std::string loopLabel = label("loop");
    const std::string endLabel = label("end");
    AsmList jump = flow::jumpIfZero(*cond_, endLabel, context);
    const bool entered = jump.empty();
    result->asmList.append(std::move(jump));
    const std::shared_ptr<Node> loop = loopNode(entered);
    result->addAssembler(commands.asmLabel(loopLabel));
    loopScope->setState(Resources::State::Loop);
    if (node.body() != nullptr) {
        body_ = evaluateIn(node.body(), subScope(loopScope, "while-body"));
        appendRecords(*result, body_);
    }
    result->addAssembler(commands.br(whileLabel, false));
    result->addAssembler(commands.asmLabel(endLabel));
    flow::loopArgNodeAppend(loop, cond_->node);
    takeBody(loop);
}

// ---- do-while

TeskEvalResult LoopLowering::lowerDoWhile(const TeskDoWhile& node) {
    const std::string doLabel = label("do");
    const std::string whileLabel = label("while");
    const std::string endLabel = label("end");
    result->addAssembler(context.asmCommands->asmLabel(doLabel));
    const TeskScope loopScope = subScope(scope, "dowhile");
    {
        // The condition is lowered once before the body only to learn its
        // kind.
        const FlagScope dryRun(loopScope->dryRun, true);
        cond_ = evaluateIn(node.cond(), loopScope);
    }
    if (!cond_) {
        report(ErrorMessageT::MSG_39, "do/while");
        return take();
    }
    const bool unrolled = operandType(cond_) == VarType::CVar;
    if (!unrolled) {
        loopScope->setState(Resources::State::Loop);
    }
    if (node.body() != nullptr) {
        body_ = evaluateIn(node.body(), subScope(loopScope, "dowhile-body"));
        appendRecords(*result, body_);
    }
    incr_ = evaluateIn(node.cond(), loopScope);
    result->addAssembler(context.asmCommands->asmLabel(whileLabel));
    if (unrolled) {
        if (unrollDoWhile(node, loopScope)) {
            result->text = "while (" + cond_->text + ")";
        }
    } else {
        runTimeDoWhile(doLabel, endLabel);
        result->text = "while (" + cond_->text + ")";
    }
    return take();
}

bool LoopLowering::unrollDoWhile(const TeskDoWhile& node, const TeskScope& loopScope) {
    flow::UnrolledLoop loop(*result);
    loop.first(body_);
    // The condition after the first body decides on the next one.
    cond_ = std::move(incr_);
    if (body_ && body_->returned) {
        result->setValue(body_->getValue());
        loop.finish();
        return cond_ != nullptr;
    }
    if (!cond_) {
        report(ErrorMessageT::MSG_39, "do/while");
        return false;
    }
    while (!isZero(*cond_)) {
        body_ = node.body() != nullptr ? evaluateIn(node.body(), subScope(loopScope, "unroll"))
                                       : nullptr;
        if (loop.add(body_)) {
            break;
        }
        cond_ = evaluateIn(node.cond(), loopScope);
        if (!cond_) {
            report(ErrorMessageT::MSG_39, "do/while");
            return false;
        }
        if (!loop.count(context, state)) {
            return false;
        }
    }
    loop.finish();
    return true;
}

void LoopLowering::runTimeDoWhile(const std::string& doLabel, const std::string& endLabel) {
    AsmCommands& commands = *context.asmCommands;
    // The code of the condition lowered before the body; the second
    // lowering only served the unrolled form.
    appendRecords(*result, cond_);
    const std::shared_ptr<Node> loop = loopNode(true);
    const auto& values = cond_->values;
    if (values.size() > 1) {
        report(ErrorMessageT::MSG_126, nullptr);
    } else if (values.size() == 1) {
        const EvalResultValue& value = values.front();
        if (value.type == VarType::Var) {
            result->addAssembler(commands.brnz(value.reg, doLabel, false));
        } else if (flow::isCompileTime(value.type)) {
            if (flow::isTrue(value.value)) {
                result->addAssembler(commands.br(doLabel, false));
            }
        } else {
            report(ErrorMessageT::MSG_126, nullptr);
        }
    }
    result->addAssembler(commands.asmLabel(endLabel));
    flow::loopArgNodeAppend(loop, cond_->node);
    takeBody(loop);
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskForLoop& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return std::make_unique<LoopLowering>(*this, scope, context, state)->lowerFor(node);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskWhileLoop& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return std::make_unique<LoopLowering>(*this, scope, context, state)->lowerWhile(node);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskDoWhile& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return std::make_unique<LoopLowering>(*this, scope, context, state)->lowerDoWhile(node);
}

}  // namespace tarvek
