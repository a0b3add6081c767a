// Lowering of the if and if-else statements. A condition known at compile
// time (const or cvar) picks the body right here: only that body's code is
// emitted, no branch is made. A run-time condition (var) becomes a branch
// play node for the waveform planner, a BRZ over the bodies and their labels.
//
// A folded if-else still lowers the body it does not take, as a dry run, so
// that errors in it are reported; its code is dropped and its assignments to
// compile-time variables do not take effect.

#include <string>

#include "asm/asm_commands.hpp"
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
using flow::singleValue;

class IfLowering : public flow::Lowering {
  public:
    using flow::Lowering::Lowering;

    // The statement's condition in its scope "if-args"; false (reported)
    // when it gives no usable value. The if draws its end label first.
    [[gnu::noinline]] bool condition(const TeskAstNode* cond, bool isIf);
    [[gnu::noinline]] TeskEvalResult lowerIf(const TeskIfCondition& node);
    [[gnu::noinline]] TeskEvalResult lowerIfElse(const TeskIfElse& node);

  private:
    // A run-time branch: the condition's code, the branch placeholder and
    // the jump to `label` when the condition is zero.
    void openBranch(const std::string& label, bool maySkipAllBodies);
    // A run-time body's code and play node taken into the branch.
    void takeBody(const TeskEvalResult& body);
    // A folded body's code, value, node and returned flag as the result.
    void takeFolded(const TeskEvalResult& body);
    void lowerIfElseFolded(const TeskIfElse& node);
    void lowerIfElseRunTime(const TeskIfElse& node);

    TeskEvalResult cond_;
    const EvalResultValue* value_ = nullptr;
    std::string endLabel_;
    std::shared_ptr<Node> branch_;
    TeskScope scope_;
    TeskEvalResult taken_;
    TeskEvalResult other_;
};

bool IfLowering::condition(const TeskAstNode* cond, bool isIf) {
    if (isIf) {
        endLabel_ = label("end");
    }
    cond_ = evaluateIn(cond, subScope(scope, "if-args"));
    if (!cond_) {
        report(ErrorMessageT::MSG_39, "if");
        return false;
    }
    result->text = "if (" + cond_->text + ")";
    if (isIf) {
        scope_ = subScope(scope, "if");
    }
    value_ = singleValue(cond_);
    if (value_ == nullptr || (value_->type != VarType::Var && !isCompileTime(value_->type))) {
        report(ErrorMessageT::MSG_39, "if", cond->line);
        return false;
    }
    return true;
}

void IfLowering::openBranch(const std::string& label, bool maySkipAllBodies) {
    appendRecords(*result, cond_);
    AsmList::Asm placeholder = context.asmCommands->asmBranchNode();
    branch_ = placeholder.node;
    branch_->branchMaySkipAllBodies = maySkipAllBodies;
    result->node = branch_;
    result->addAssembler(std::move(placeholder));
    result->asmList.append(flow::jumpIfZero(*cond_, label, context));
}

void IfLowering::takeBody(const TeskEvalResult& body) {
    if (!body) {
        branch_->branchMaySkipAllBodies = true;
        return;
    }
    appendRecords(*result, body);
    if (body->node) {
        body->node->parent = branch_;
    }
    // A body without play node still counts as a way through the branch.
    branch_->branches.push_back(body->node);
}

void IfLowering::takeFolded(const TeskEvalResult& body) {
    appendRecords(*result, body);
    result->setValue(body->getValue());
    result->node = body->node;
    result->returned = body->returned;
}

TeskEvalResult IfLowering::lowerIf(const TeskIfCondition& node) {
    if (isCompileTime(value_->type)) {
        if (flow::isTrue(value_->value)) {
            taken_ = evaluateIn(node.ifBody(), scope_);
            if (taken_) {
                takeFolded(taken_);
            }
        }
        return std::move(result);
    }
    openBranch(endLabel_, true);
    result->addAssembler(context.asmCommands->asmLabel(label("if")));
    scope_->setState(Resources::State::Branch);
    if (node.ifBody() != nullptr) {
        taken_ = evaluateIn(node.ifBody(), subScope(scope_, "if-body"));
        if (taken_) {
            takeBody(taken_);
        }
    }
    result->addAssembler(context.asmCommands->asmLabel(endLabel_));
    return std::move(result);
}

TeskEvalResult IfLowering::lowerIfElse(const TeskIfElse& node) {
    if (isCompileTime(value_->type)) {
        lowerIfElseFolded(node);
    } else {
        lowerIfElseRunTime(node);
    }
    return std::move(result);
}

void IfLowering::lowerIfElseFolded(const TeskIfElse& node) {
    const bool holds = flow::isTrue(value_->value);
    const TeskAstNode* taken = holds ? node.ifBody() : node.elseBody();
    const TeskAstNode* other = holds ? node.elseBody() : node.ifBody();
    const char* takenName = holds ? "if-true" : "if-false";
    const char* otherName = holds ? "if-false" : "if-true";
    if (other != nullptr) {
        // The scope's own dry run, if any, goes on after the statement.
        const FlagScope dryRun(scope->dryRun, true);
        other_ = evaluateIn(other, subScope(scope, otherName));
    }
    if (taken != nullptr) {
        taken_ = evaluateIn(taken, subScope(scope, takenName));
    }
    if (taken_) {
        takeFolded(taken_);
    }
    if (state.checkingDefinition) {
        // A function checked at its definition returns only when both ways
        // return.
        result->returned = taken_ && other_ && taken_->returned && other_->returned;
    }
}

void IfLowering::lowerIfElseRunTime(const TeskIfElse& node) {
    const std::string ifLabel = label("if");
    const std::string elseLabel = label("else");
    const std::string endLabel = label("end");
    openBranch(elseLabel, false);

    const TeskScope trueScope = subScope(scope, "if-true");
    trueScope->setState(Resources::State::Branch);
    if (node.ifBody() != nullptr) {
        taken_ = evaluateIn(node.ifBody(), subScope(trueScope, "if-true-body"));
    }
    const TeskScope falseScope = subScope(scope, "if-false");
    falseScope->setState(Resources::State::Branch);
    if (node.elseBody() != nullptr) {
        other_ = evaluateIn(node.elseBody(), subScope(falseScope, "if-false-body"));
    }

    result->addAssembler(context.asmCommands->asmLabel(ifLabel));
    takeBody(taken_);
    context.asmCommands->lineNr = node.cond()->line;
    result->addAssembler(context.asmCommands->br(endLabel, false));
    result->addAssembler(context.asmCommands->asmLabel(elseLabel));
    takeBody(other_);
    result->addAssembler(context.asmCommands->asmLabel(endLabel));
    result->returned = taken_ && other_ && taken_->returned && other_->returned;
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskIfCondition& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    const auto lowering = std::make_unique<IfLowering>(*this, scope, context, state);
    if (!lowering->condition(node.cond(), true)) {
        return lowering->take();
    }
    return lowering->lowerIf(node);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskIfElse& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    const auto lowering = std::make_unique<IfLowering>(*this, scope, context, state);
    if (!lowering->condition(node.cond(), false)) {
        return lowering->take();
    }
    return lowering->lowerIfElse(node);
}

}  // namespace tarvek
