// Lowering of the conditional expression cond ? a : b.
//
// A compile-time condition takes the value of the chosen side (both sides
// are lowered, the other one first, and only the chosen one contributes). A
// run-time condition branches at run time; each side moves its value into
// one new register, which is the expression's value. Unlike the if
// statement, neither side's scope gets a state, so assignments to
// compile-time variables in either side take effect.

#include <memory>
#include <string>

#include "asm/asm_commands.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/control_flow.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"

namespace tarvek {

namespace {

using flow::isCompileTime;
using flow::singleValue;

// The driver (lower) only evaluates children; everything else happens in
// the out-of-line steps around those evaluations.
class CondExprLowering : public flow::Lowering {
  public:
    using flow::Lowering::Lowering;

    [[gnu::noinline]] static std::unique_ptr<CondExprLowering> start(
        const LoweringEvaluator& evaluator, const TeskScope& scope,
        FrontendLoweringContext& context, FrontendLoweringState& state);
    TeskEvalResult lower(const TeskCondExpr& node);

  private:
    // Whether the condition gives a usable value (else reported).
    [[gnu::noinline]] bool classify();
    [[gnu::noinline]] void finishCompileTime();
    [[gnu::noinline]] void beginRunTime();
    [[gnu::noinline]] void finishRunTime();
    // Moves side `side` into the result register; false (reported, the
    // result dropped) when it holds no number.
    bool move(const TeskEvalResult& side, AsmRegister target);
    void setText();

    TeskEvalResult cond_;
    bool folded_ = false;
    bool holds_ = false;
    std::string elseLabel_;
    std::string endLabel_;
    TeskEvalResult ifSide_;
    TeskEvalResult elseSide_;
};

std::unique_ptr<CondExprLowering> CondExprLowering::start(const LoweringEvaluator& evaluator,
                                                          const TeskScope& scope,
                                                          FrontendLoweringContext& context,
                                                          FrontendLoweringState& state) {
    return std::make_unique<CondExprLowering>(evaluator, scope, context, state);
}

TeskEvalResult CondExprLowering::lower(const TeskCondExpr& node) {
    evaluate(cond_, node.cond(), scope);
    if (!classify()) {
        return take();
    }
    if (folded_) {
        // The side not chosen first, for its effects only.
        if (holds_) {
            evaluateInNew(elseSide_, node.elseBody(), scope, "else");
            evaluateInNew(ifSide_, node.ifBody(), scope, "if");
        } else {
            evaluateInNew(ifSide_, node.ifBody(), scope, "if");
            evaluateInNew(elseSide_, node.elseBody(), scope, "else");
        }
        finishCompileTime();
        return take();
    }
    beginRunTime();
    evaluateInNew(ifSide_, node.ifBody(), scope, "if");
    evaluateInNew(elseSide_, node.elseBody(), scope, "else");
    finishRunTime();
    return take();
}

bool CondExprLowering::classify() {
    const EvalResultValue* value = singleValue(cond_);
    if (value == nullptr || (value->type != VarType::Var && !isCompileTime(value->type))) {
        report(ErrorMessageT::MSG_31, nullptr);
        return false;
    }
    folded_ = value->type != VarType::Var;
    holds_ = folded_ && flow::isTrue(value->value);
    return true;
}

void CondExprLowering::finishCompileTime() {
    const TeskEvalResult& chosen = holds_ ? ifSide_ : elseSide_;
    if (!chosen) {
        return;
    }
    const EvalResultValue* value = singleValue(chosen);
    if (value == nullptr) {
        // The chosen side gives no value (its error is reported): neither
        // does the expression, so no caller reads an unspecified value.
    } else if (value->type == VarType::Var) {
        const AsmRegister source = value->reg;
        appendRecords(*result, chosen);
        const int target = scope->getRegisterNumber();
        result->setValue(VarType::Var, target);
        result->asmList.append(context.asmCommands->addi(AsmRegister(target), source, 0));
    } else {
        result->setValue(value->type, value->subType, value->value);
    }
    setText();
}

void CondExprLowering::beginRunTime() {
    elseLabel_ = label("else");
    endLabel_ = label("end");
    appendRecords(*result, cond_);
    AsmList::Asm placeholder = context.asmCommands->asmBranchNode();
    result->node = placeholder.node;
    result->addAssembler(std::move(placeholder));
    result->asmList.append(flow::jumpIfZero(*cond_, elseLabel_, context));
}

void CondExprLowering::finishRunTime() {
    AsmCommands& commands = *context.asmCommands;
    const int target = scope->getRegisterNumber();
    result->setValue(VarType::Var, target);
    if (!move(ifSide_, AsmRegister(target))) {
        return;
    }
    result->addAssembler(commands.br(endLabel_, false));
    result->addAssembler(commands.asmLabel(elseLabel_));
    if (!move(elseSide_, AsmRegister(target))) {
        return;
    }
    result->addAssembler(commands.asmLabel(endLabel_));
    setText();
}

bool CondExprLowering::move(const TeskEvalResult& side, AsmRegister target) {
    if (!side) {
        return true;
    }
    const EvalResultValue* value = singleValue(side);
    const VarType type = value != nullptr ? value->type : VarType::NoType;
    if (type == VarType::Var) {
        const AsmRegister source = value->reg;
        appendRecords(*result, side);
        result->asmList.append(context.asmCommands->addi(target, source, 0));
        return true;
    }
    if (isCompileTime(type)) {
        // Truncated toward zero; beyond 32 bits clamped with a warning.
        result->asmList.append(context.asmCommands->addi(
            target, AsmRegister(0), context.asmCommands->toInt32(value->value)));
        return true;
    }
    // Everything built so far is dropped.
    result = std::make_shared<EvalResults>();
    context.messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_230, str(type)));
    return false;
}

void CondExprLowering::setText() {
    const auto textOf = [](const TeskEvalResult& side) {
        return side ? side->text : std::string();
    };
    result->text = "(" + cond_->text + ") ? " + textOf(ifSide_) + " : " + textOf(elseSide_);
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskCondExpr& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return CondExprLowering::start(*this, scope, context, state)->lower(node);
}

}  // namespace tarvek
