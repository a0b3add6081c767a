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

class CondExprLowering : public flow::Lowering {
  public:
    using flow::Lowering::Lowering;

    [[gnu::noinline]] TeskEvalResult lower(const TeskCondExpr& node);

  private:
    void compileTime(const TeskCondExpr& node, bool holds);
    void runTime(const TeskCondExpr& node);
    // Moves side `side` into the result register; false (reported) when it
    // holds no number.
    bool move(const TeskEvalResult& side, AsmRegister target);
    void setText();

    TeskEvalResult cond_;
    TeskEvalResult ifSide_;
    TeskEvalResult elseSide_;
};

TeskEvalResult CondExprLowering::lower(const TeskCondExpr& node) {
    cond_ = evaluateIn(node.cond(), scope);
    const EvalResultValue* value = singleValue(cond_);
    if (value == nullptr || (value->type != VarType::Var && !isCompileTime(value->type))) {
        report(ErrorMessageT::MSG_31, nullptr);
        return take();
    }
    if (value->type == VarType::Var) {
        runTime(node);
    } else {
        compileTime(node, flow::isTrue(value->value));
    }
    return take();
}

void CondExprLowering::compileTime(const TeskCondExpr& node, bool holds) {
    // The side not chosen first, for its effects only.
    if (holds) {
        elseSide_ = evaluateIn(node.elseBody(), subScope(scope, "else"));
        ifSide_ = evaluateIn(node.ifBody(), subScope(scope, "if"));
    } else {
        ifSide_ = evaluateIn(node.ifBody(), subScope(scope, "if"));
        elseSide_ = evaluateIn(node.elseBody(), subScope(scope, "else"));
    }
    const TeskEvalResult& chosen = holds ? ifSide_ : elseSide_;
    if (!chosen) {
        return;
    }
    const EvalResultValue* value = singleValue(chosen);
    if (value == nullptr) {
        result->setValue(VarType::NoType, VarSubType::None, chosen->getValue());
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

void CondExprLowering::runTime(const TeskCondExpr& node) {
    AsmCommands& commands = *context.asmCommands;
    const std::string elseLabel = label("else");
    const std::string endLabel = label("end");
    appendRecords(*result, cond_);
    AsmList::Asm placeholder = commands.asmBranchNode();
    result->node = placeholder.node;
    result->addAssembler(std::move(placeholder));
    result->asmList.append(flow::jumpIfZero(*cond_, elseLabel, context));
    ifSide_ = evaluateIn(node.ifBody(), subScope(scope, "if"));
    elseSide_ = evaluateIn(node.elseBody(), subScope(scope, "else"));
    const int target = scope->getRegisterNumber();
    result->setValue(VarType::Var, target);
    if (!move(ifSide_, AsmRegister(target))) {
        return;
    }
    result->addAssembler(commands.br(endLabel, false));
    result->addAssembler(commands.asmLabel(elseLabel));
    if (!move(elseSide_, AsmRegister(target))) {
        return;
    }
    result->addAssembler(commands.asmLabel(endLabel));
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
    return std::make_unique<CondExprLowering>(*this, scope, context, state)->lower(node);
}

}  // namespace tarvek
