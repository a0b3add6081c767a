// Lowering of the if and if-else statements. A condition known at compile
// time (const or cvar) picks the body right here: only that body's code is
// emitted, no branch is made. A run-time condition (var) becomes a branch
// play node for the waveform planner, a BRZ over the bodies and their labels.
//
// A folded if-else still lowers the body it does not take, as a dry run, so
// that errors in it are reported; its code is dropped and its assignments to
// compile-time variables do not take effect.

#include <memory>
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

// The drivers (lowerIf, lowerIfElse) only evaluate children; everything else
// happens in the out-of-line steps around those evaluations.
class IfLowering : public flow::Lowering {
  public:
    using flow::Lowering::Lowering;

    [[gnu::noinline]] static std::unique_ptr<IfLowering> start(const LoweringEvaluator& evaluator,
                                                               const TeskScope& scope,
                                                               FrontendLoweringContext& context,
                                                               FrontendLoweringState& state);
    TeskEvalResult lowerIf(const TeskIfCondition& node);
    TeskEvalResult lowerIfElse(const TeskIfElse& node);

  private:
    // The condition's scope "if-args"; an if draws its end label first.
    [[gnu::noinline]] void open(bool isIf);
    // Whether the condition gives a usable value (else reported); picks the
    // form.
    [[gnu::noinline]] bool classify(const TeskAstNode* cond, bool isIf);
    // A run-time branch: the condition's code, the branch placeholder and
    // the jump to `label` when the condition is zero.
    void openBranch(const std::string& label, bool maySkipAllBodies);
    // A run-time body's code and play node taken into the branch.
    void takeBody(const TeskEvalResult& body);
    // A folded body's code, value, node and returned flag as the result.
    [[gnu::noinline]] void takeFolded(const TeskEvalResult& body);
    [[gnu::noinline]] void beginRunTimeIf(const TeskIfCondition& node);
    [[gnu::noinline]] void endRunTimeIf();
    // The folded if-else: which body is taken and the scopes of both.
    [[gnu::noinline]] void beginFoldedIfElse(const TeskIfElse& node);
    [[gnu::noinline]] void endFoldedIfElse();
    [[gnu::noinline]] void beginRunTimeIfElse(const TeskIfElse& node);
    [[gnu::noinline]] void endRunTimeIfElse(const TeskIfElse& node);

    TeskScope argsScope_;
    TeskEvalResult cond_;
    bool folded_ = false;
    bool holds_ = false;
    std::string ifLabel_;
    std::string elseLabel_;
    std::string endLabel_;
    std::shared_ptr<Node> branch_;
    // The if scope; the if-else's scope of the taken (folded) or true body.
    TeskScope scope_;
    // The if-else's scope of the body not taken (folded) or false body.
    TeskScope otherScope_;
    const TeskAstNode* takenBody_ = nullptr;
    const TeskAstNode* otherBody_ = nullptr;
    TeskEvalResult taken_;
    TeskEvalResult other_;
};

std::unique_ptr<IfLowering> IfLowering::start(const LoweringEvaluator& evaluator,
                                              const TeskScope& scope,
                                              FrontendLoweringContext& context,
                                              FrontendLoweringState& state) {
    return std::make_unique<IfLowering>(evaluator, scope, context, state);
}

void IfLowering::open(bool isIf) {
    if (isIf) {
        endLabel_ = label("end");
    }
    argsScope_ = subScope(scope, "if-args");
}

bool IfLowering::classify(const TeskAstNode* cond, bool isIf) {
    if (!cond_) {
        report(ErrorMessageT::MSG_39, "if");
        return false;
    }
    result->text = "if (" + cond_->text + ")";
    if (isIf) {
        scope_ = subScope(scope, "if");
    }
    const EvalResultValue* value = singleValue(cond_);
    if (value == nullptr || (value->type != VarType::Var && !isCompileTime(value->type))) {
        report(ErrorMessageT::MSG_39, "if", cond->line);
        return false;
    }
    folded_ = isCompileTime(value->type);
    holds_ = folded_ && flow::isTrue(value->value);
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
    if (!body) {
        return;
    }
    appendRecords(*result, body);
    result->setValue(body->getValue());
    result->node = body->node;
    result->returned = body->returned;
}

TeskEvalResult IfLowering::lowerIf(const TeskIfCondition& node) {
    open(true);
    evaluate(cond_, node.cond(), argsScope_);
    if (!classify(node.cond(), true)) {
        return take();
    }
    if (folded_) {
        // The body of a false condition is not lowered at all.
        if (holds_) {
            evaluate(taken_, node.ifBody(), scope_);
            takeFolded(taken_);
        }
        return take();
    }
    beginRunTimeIf(node);
    evaluate(taken_, node.ifBody(), otherScope_);
    endRunTimeIf();
    return take();
}

void IfLowering::beginRunTimeIf(const TeskIfCondition& node) {
    openBranch(endLabel_, true);
    result->addAssembler(context.asmCommands->asmLabel(label("if")));
    scope_->setState(Resources::State::Branch);
    if (node.ifBody() != nullptr) {
        otherScope_ = subScope(scope_, "if-body");
    }
}

void IfLowering::endRunTimeIf() {
    if (taken_) {
        takeBody(taken_);
    }
    result->addAssembler(context.asmCommands->asmLabel(endLabel_));
}

TeskEvalResult IfLowering::lowerIfElse(const TeskIfElse& node) {
    open(false);
    evaluate(cond_, node.cond(), argsScope_);
    if (!classify(node.cond(), false)) {
        return take();
    }
    if (folded_) {
        beginFoldedIfElse(node);
        // A dry run of the enclosing scope; its own dry run, if any, goes on
        // after the statement.
        evaluate(other_, otherBody_, otherScope_, scope.get());
        evaluateInNew(taken_, takenBody_, scope, holds_ ? "if-true" : "if-false");
        endFoldedIfElse();
        return take();
    }
    beginRunTimeIfElse(node);
    evaluate(taken_, node.ifBody(), scope_);
    evaluate(other_, node.elseBody(), otherScope_);
    endRunTimeIfElse(node);
    return take();
}

void IfLowering::beginFoldedIfElse(const TeskIfElse& node) {
    takenBody_ = holds_ ? node.ifBody() : node.elseBody();
    otherBody_ = holds_ ? node.elseBody() : node.ifBody();
    if (otherBody_ != nullptr) {
        otherScope_ = subScope(scope, holds_ ? "if-false" : "if-true");
    }
}

void IfLowering::endFoldedIfElse() {
    takeFolded(taken_);
    if (state.checkingDefinition) {
        // A function checked at its definition returns only when both ways
        // return.
        result->returned = taken_ && other_ && taken_->returned && other_->returned;
    }
}

void IfLowering::beginRunTimeIfElse(const TeskIfElse& node) {
    ifLabel_ = label("if");
    elseLabel_ = label("else");
    endLabel_ = label("end");
    openBranch(elseLabel_, false);
    const TeskScope trueScope = subScope(scope, "if-true");
    trueScope->setState(Resources::State::Branch);
    if (node.ifBody() != nullptr) {
        scope_ = subScope(trueScope, "if-true-body");
    }
    // Made before the true body is lowered, as the scope tree shows them.
    const TeskScope falseScope = subScope(scope, "if-false");
    falseScope->setState(Resources::State::Branch);
    if (node.elseBody() != nullptr) {
        otherScope_ = subScope(falseScope, "if-false-body");
    }
}

void IfLowering::endRunTimeIfElse(const TeskIfElse& node) {
    AsmCommands& commands = *context.asmCommands;
    result->addAssembler(commands.asmLabel(ifLabel_));
    takeBody(taken_);
    commands.lineNr = node.cond()->line;
    result->addAssembler(commands.br(endLabel_, false));
    result->addAssembler(commands.asmLabel(elseLabel_));
    takeBody(other_);
    result->addAssembler(commands.asmLabel(endLabel_));
    result->returned = taken_ && other_ && taken_->returned && other_->returned;
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskIfCondition& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return IfLowering::start(*this, scope, context, state)->lowerIf(node);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskIfElse& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return IfLowering::start(*this, scope, context, state)->lowerIfElse(node);
}

}  // namespace tarvek
