// Lowering of the jump statements. break and continue are refused. return
// checks its value against the declared return type of the enclosing user
// function, hands it back (a var function's value in its return register,
// any other as the function scope's compile-time return value) and branches
// to the end of the inlined body it belongs to.

#include <string>

#include "asm/asm_commands.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/control_flow.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

namespace {

using flow::isCompileTime;
using flow::operandType;

TeskEvalResult refuseJump(const TeskAstNode& node, const char* what,
                          FrontendLoweringContext& context) {
    context.messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_215, what), node.line);
    return std::make_shared<EvalResults>();
}

// Hands the returned value back for a function of type `returnType`; false
// (reported) when the value does not fit the type.
bool handBack(VarType returnType, const TeskEvalResult& value, const TeskScope& scope,
              EvalResults& result, FrontendLoweringContext& context) {
    const VarType given = operandType(value);
    const auto mismatch = [&] {
        context.messages.errorMessage(
            ErrorMessages::format(ErrorMessageT::MSG_181, str(returnType), str(given)));
        return false;
    };
    switch (returnType) {
        case VarType::Var: {
            if (given != VarType::Var && !isCompileTime(given)) {
                return mismatch();
            }
            const EvalResultValue& returned = value->values.front();
            const AsmRegister target(scope->getReturnReg());
            result.asmList.append(
                given == VarType::Var
                    ? context.asmCommands->addi(target, returned.reg, 0)
                    : context.asmCommands->addi(target, AsmRegister(0), returned.value));
            return true;
        }
        case VarType::Const:
        case VarType::CVar:
            if (!isCompileTime(given)) {
                return mismatch();
            }
            result.setValue(value->values.front().value);
            scope->setReturnValue(result.getValue());
            return true;
        case VarType::String:
            if (given != VarType::String) {
                return mismatch();
            }
            result.setValue(value->getValue());
            scope->setReturnValue(result.getValue());
            return true;
        case VarType::Wave: {
            if (value->values.size() != 1) {
                return mismatch();
            }
            const EvalResultValue& returned = value->values.front();
            if (returned.type == VarType::String) {
                // A string parameter is handed on as it is.
                if (returned.subType == VarSubType::Arg) {
                    return true;
                }
                const std::string name = returned.value.toString();
                if (context.wavetableFront->waveformExists(name)) {
                    result.setValue(VarType::Wave, returned.subType, returned.value);
                    scope->setReturnValue(result.getValue());
                } else {
                    context.messages.errorMessage(
                        ErrorMessages::format(ErrorMessageT::MSG_235, name));
                }
                return true;
            }
            if (returned.type == VarType::Wave) {
                result.setValue(returned.value);
                scope->setReturnValue(result.getValue());
                return true;
            }
            return mismatch();
        }
        default:
            context.messages.errorMessage(
                ErrorMessages::format(ErrorMessageT::MSG_180, str(given)));
            return false;
    }
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskBreakStatement& node, const TeskScope&,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState&) const {
    return refuseJump(node, "break", context);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskContinueStatement& node, const TeskScope&,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState&) const {
    return refuseJump(node, "continue", context);
}

namespace {

// The steps of a return statement around the evaluation of its value, out of
// line: a recursive call in the value keeps only the small frame of the
// statement itself on the stack.
[[gnu::noinline]] TeskEvalResult finishReturn(TeskEvalResult result,
                                              FrontendLoweringContext& context,
                                              FrontendLoweringState& state) {
    if (!state.returnLabels.empty()) {
        result->addAssembler(context.asmCommands->br(state.returnLabels.back(), false));
    }
    result->returned = true;
    return result;
}

[[gnu::noinline]] TeskEvalResult returnWithoutValue(const TeskScope& scope,
                                                    FrontendLoweringContext& context,
                                                    FrontendLoweringState& state) {
    // Outside any function getReturnType raises message 173.
    const VarType returnType = scope->getReturnType();
    if (returnType != VarType::Void) {
        context.messages.errorMessage(
            ErrorMessages::format(ErrorMessageT::MSG_178, str(returnType)));
        return std::make_shared<EvalResults>();
    }
    auto result = std::make_shared<EvalResults>();
    result->text = "return";
    return finishReturn(std::move(result), context, state);
}

[[gnu::noinline]] TeskEvalResult returnWithValue(const TeskEvalResult& value,
                                                 const TeskScope& scope,
                                                 FrontendLoweringContext& context,
                                                 FrontendLoweringState& state) {
    auto result = std::make_shared<EvalResults>();
    if (!value) {
        context.messages.errorMessage(errMsg[ErrorMessageT::MSG_182]);
        return result;
    }
    appendRecords(*result, value);
    result->text = "return " + value->text;
    if (!handBack(scope->getReturnType(), value, scope, *result, context)) {
        return std::make_shared<EvalResults>();
    }
    return finishReturn(std::move(result), context, state);
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskReturnStatement& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    if (node.expr() == nullptr) {
        return returnWithoutValue(scope, context, state);
    }
    return returnWithValue(evaluateChild(*node.expr(), scope, context, state), scope, context,
                           state);
}

}  // namespace tarvek
