// Evaluation of ++ and --. The operand is the left child in the postfix
// form (x++) and the right child in the prefix form (++x). A var is stepped
// at run time by an ADDI on its own register (the postfix form first copies
// the old value into a fresh register); a cvar is stepped at compile time in
// its scope, and so is a sample of a wave (w[i]++). Nothing else can be
// stepped.

#include <string>

#include "asm/asm_commands.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/operator_support.hpp"
#include "value/resources_exception.hpp"

namespace tarvek {

namespace {

using namespace operators;

struct Step {
    int amount;
    ErrorMessageT message;
    const char* suffix;
};

constexpr Step kIncrement{1, ErrorMessageT::MSG_111, "++"};
constexpr Step kDecrement{-1, ErrorMessageT::MSG_112, "--"};

// The name of the wave variable an indexed operand w[i] reads; null for any
// other operand.
const std::string* arrayName(const TeskAstNode* operand) {
    const auto* array = dynamic_cast<const TeskArray*>(operand);
    return array != nullptr && array->array() != nullptr ? &array->array()->name : nullptr;
}

// w[i]++ and the like: the sample is stepped at compile time as w[i] += 1
// changes it; the result is the sample before (postfix) or after the step.
void stepElement(const Step& how, const EvalResults& operand, const std::string& name, bool postfix,
                 EvalResults& result, const TeskScope& scope, FrontendLoweringContext& context) {
    const double old = operand.getValue().toDouble();
    const double stepped = old + how.amount;
    result.setValue(VarType::CVar, Value(postfix ? old : stepped));
    try {
        assignElement(*operand.element, name, stepped, VarSubType::None, scope, context);
    } catch (const ResourcesException& e) {
        context.messages.errorMessage(e.what());
    }
}

TeskEvalResult step(const Step& how, const TeskOperator& node, const EvalResults& lhs,
                    const EvalResults& rhs, const TeskScope& scope,
                    FrontendLoweringContext& context, FrontendLoweringState& state) {
    auto result = std::make_shared<EvalResults>();
    const VarType left = kindOf(lhs);
    const VarType right = kindOf(rhs);
    // The name of the variable is the operand's text.
    std::string text = lhs.text + rhs.text;
    const AsmCommands& commands = *context.asmCommands;

    if (left == VarType::Var) {
        const AsmRegister x = registerOf(lhs);
        const int old = scope->getRegisterNumber();
        takeRecords(*result, lhs, state);
        result->setValue(VarType::Var, old);
        appendRecords(*result, commands.addi(AsmRegister(old), x, Immediate(0)));
        appendRecords(*result, commands.addi(x, x, Immediate(how.amount)));
    } else if (right == VarType::Var) {
        const AsmRegister x = registerOf(rhs);
        takeRecords(*result, rhs, state);
        result->setValue(VarType::Var, x.index);
        appendRecords(*result, commands.addi(x, x, Immediate(how.amount)));
    } else if (left == VarType::CVar && lhs.element && arrayName(node.lhs()) != nullptr) {
        stepElement(how, lhs, *arrayName(node.lhs()), true, *result, scope, context);
    } else if (right == VarType::CVar && rhs.element && arrayName(node.rhs()) != nullptr) {
        stepElement(how, rhs, *arrayName(node.rhs()), false, *result, scope, context);
    } else if (left == VarType::CVar) {
        const double old = lhs.getValue().toDouble();
        result->setValue(VarType::CVar, Value(old));
        try {
            scope->updateCvar(lhs.text, old + how.amount, VarSubType::None);
        } catch (const ResourcesException&) {
            reportError(context, how.message, str(left), lhs.text);
        }
    } else if (right == VarType::CVar) {
        const double stepped = rhs.getValue().toDouble() + how.amount;
        try {
            scope->updateCvar(rhs.text, stepped, VarSubType::None);
        } catch (const ResourcesException&) {
            reportError(context, how.message, str(right), rhs.text);
        }
        result->setValue(VarType::CVar, Value(stepped));
    } else if (left != VarType::NoType) {
        reportError(context, how.message, str(left), lhs.text);
    } else if (right != VarType::NoType) {
        reportError(context, how.message, str(right), rhs.text);
    }
    result->text = std::move(text) + how.suffix;
    return result;
}

}  // namespace

TeskEvalResult LoweringEvaluator::operate(const TeskInc& node, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    return step(kIncrement, node, lhs, rhs, scope, context, state);
}

TeskEvalResult LoweringEvaluator::operate(const TeskDec& node, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    return step(kDecrement, node, lhs, rhs, scope, context, state);
}

}  // namespace tarvek
