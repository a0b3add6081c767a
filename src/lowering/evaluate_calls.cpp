// Evaluation of a call. A user function is inlined: its body is evaluated
// anew in a fresh function scope with the arguments bound to the
// parameters, and ends in the call's return label. Any other name goes to the
// built-in function library.

#include <algorithm>
#include <string>
#include <vector>

#include "asm/asm_commands.hpp"
#include "compilation/compiler_exception.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/builtin_functions.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"
#include "lowering/resources_function.hpp"
#include "lowering/state_guards.hpp"
#include "value/resources_exception.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/waveform_front.hpp"

namespace tarvek {

namespace {

// The waveform description of a call: its text, cut before the tenth comma
// with " ...)" appended when it holds ten or more.
std::string waveformDescription(const std::string& callText) {
    std::size_t commas = 0;
    for (std::size_t i = 0; i < callText.size(); ++i) {
        if (callText[i] == ',' && ++commas == 10) {
            return callText.substr(0, i) + " ...)";
        }
    }
    return callText;
}

std::string callText(const std::string& name, const TeskEvalResult& arguments) {
    return name + "(" + (arguments ? arguments->text : std::string()) + ")";
}

// Pushes the call's return label; when the call ends, the label stack is
// back at the height it had before, whether the call placed its label or
// ended early.
class ReturnLabel {
  public:
    ReturnLabel(std::vector<std::string>& labels, std::string label)
        : labels_(labels), height_(labels.size()) {
        labels.push_back(std::move(label));
    }
    ~ReturnLabel() {
        if (labels_.size() > height_) {
            labels_.resize(height_);
        }
    }
    ReturnLabel(const ReturnLabel&) = delete;
    ReturnLabel& operator=(const ReturnLabel&) = delete;

  private:
    std::vector<std::string>& labels_;
    std::size_t height_;
};

std::vector<std::string> argumentNames(const TeskAstNode* arguments) {
    return arguments != nullptr ? arguments->getListElements() : std::vector<std::string>{};
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskFunctionCall& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    const TeskVariable* callee = node.funName();
    if (callee == nullptr) {
        // The converter leaves the slot empty when what is called is not a
        // plain name (1(2), f(1)(2), a[0](1)).
        context.messages.errorMessage("only a function name can be called", node.line);
        return std::make_shared<EvalResults>();
    }
    if (scope->functionExists(callee->name, std::string())) {
        return lowerUserCall(node, callee->name, scope, context, state);
    }
    return lowerBuiltinCall(node, callee->name, scope, context, state);
}

TeskEvalResult LoweringEvaluator::lowerUserCall(const TeskFunctionCall& node,
                                                const std::string& name, const TeskScope& scope,
                                                FrontendLoweringContext& context,
                                                FrontendLoweringState& state) const {
    auto result = std::make_shared<EvalResults>();
    auto& messages = context.messages;
    const ReturnLabel label(state.returnLabels, scope->newLabel("ret"));

    const TeskAstNode* arguments = node.arguments();
    const TeskEvalResult argResult =
        arguments != nullptr ? evaluateChild(*arguments, scope, context, state) : nullptr;
    std::string argString;
    if (argResult) {
        argString = "(";
        for (std::size_t i = 0; i < argResult->values.size(); ++i) {
            argString += (i > 0 ? ", " : "") + str(argResult->values[i].type);
        }
        argString += ")";
    }

    // Held for the whole call: the function's table entry keeps its body,
    // and a recursive call inside the body replaces the function's scope.
    const std::shared_ptr<Resources::Function> function = scope->getFunction(name, argString);
    if (!function) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_76, name + argString));
        for (const std::string& candidate : scope->getPossibleFunctions(name)) {
            messages.errorMessage("\t" + candidate);
        }
        return result;
    }
    function->resetScope();
    const VarType returnType = function->returnType;
    const TeskScope functionScope = function->scope;

    const std::size_t given = argResult ? argResult->values.size() : 0;
    appendRecords(*result, argResult);
    if (given != function->args.size()) {
        messages.errorMessage(
            ErrorMessages::format(ErrorMessageT::MSG_77, name, function->args.size(), given));
        return std::make_shared<EvalResults>();
    }

    std::vector<std::string> parameterNames;
    parameterNames.reserve(function->args.size());
    for (std::size_t i = 0; i < function->args.size(); ++i) {
        const Resources::Variable& parameter = function->args[i];
        parameterNames.push_back(parameter.name);
        const EvalResultValue& value = argResult->values[i];
        const bool number = value.type == VarType::Const || value.type == VarType::CVar;
        const auto refuse = [&](const char* expected) {
            messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_70, str(value.type),
                                                        name, parameter.name, expected));
        };
        try {
            switch (parameter.type) {
                case VarType::Var: {
                    const AsmRegister reg(functionScope->getRegister(parameter.name));
                    result->asmList.append(
                        number ? context.asmCommands->addi(reg, AsmRegister(0), value.value)
                               : context.asmCommands->addi(reg, value.reg, 0));
                    break;
                }
                case VarType::CVar:
                    if (!number) {
                        refuse("const");
                        return std::make_shared<EvalResults>();
                    }
                    functionScope->updateCvar(parameter.name, value.value.toDouble(),
                                              value.subType);
                    break;
                case VarType::Const:
                    if (!number) {
                        refuse("const");
                        return std::make_shared<EvalResults>();
                    }
                    functionScope->updateConst(parameter.name, value.value.toDouble(),
                                               value.subType, true);
                    break;
                case VarType::Wave:
                    if (value.type != VarType::Wave) {
                        refuse("wave");
                        return std::make_shared<EvalResults>();
                    }
                    functionScope->updateWave(parameter.name, value.value.toString(),
                                              value.subType);
                    break;
                case VarType::String:
                    if (value.type != VarType::String) {
                        refuse("string");
                        return std::make_shared<EvalResults>();
                    }
                    functionScope->updateString(parameter.name, value.value.toString(),
                                                value.subType);
                    break;
                default:
                    break;
            }
        } catch (const ResourcesException& e) {
            messages.errorMessage(e.what());
        }
    }
    if (returnType == VarType::Var) {
        functionScope->setReturnReg(functionScope->getRegisterNumber());
    }

    const std::int32_t callLine = messages.lineNr();
    TeskEvalResult bodyResult;
    // A definition without body (`void f() {}`), main and a definition whose
    // parameters were refused keep no body: the call inlines nothing.
    const bool bodyless = !function->body;
    try {
        const FlagScope inlined(state.inInlinedCall, true);
        // The kept body is evaluated as it is: evaluation never changes the
        // syntax tree, so every call sees the body as defined.
        bodyResult = bodyless ? std::make_shared<EvalResults>()
                              : evaluateChild(*function->body, functionScope, context, state);
    } catch (CustomFunctionsValueException& e) {
        // An argument of a built-in inside the body was refused. When it came
        // in through a parameter, the error belongs to the outermost call
        // that passed it on.
        const auto found = e.varName().empty() ? parameterNames.end()
                                               : std::find(parameterNames.begin(),
                                                           parameterNames.end(), e.varName());
        if (found == parameterNames.end()) {
            messages.errorMessage(e.what());
            return result;
        }
        const auto position = static_cast<std::size_t>(found - parameterNames.begin());
        const std::vector<std::string> names = argumentNames(arguments);
        if (state.inInlinedCall && position < names.size() && !names[position].empty()) {
            e.setVarName(names[position]);
            throw;
        }
        messages.setLineNr(callLine);
        messages.errorMessage(e.what(), callLine);
        return result;
    }
    if (!bodyResult) {
        return result;
    }

    appendRecords(*result, bodyResult);
    result->node = bodyResult->node;
    result->text = callText(name, argResult);
    if (state.returnLabels.empty()) {
        throw CompilerException(ErrorMessages::format(ErrorMessageT::MSG_179));
    }
    result->addAssembler(context.asmCommands->asmLabel(state.returnLabels.back()));
    state.returnLabels.pop_back();

    if (bodyless && returnType != VarType::Void) {
        // Its definition only warned that the function is empty.
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_72, name, str(returnType)),
                              node.line);
    } else if (returnType == VarType::Void || bodyResult->returned) {
        result->setValue(returnType, functionScope->getReturnValue(),
                         functionScope->getReturnReg());
    }
    return result;
}

TeskEvalResult LoweringEvaluator::lowerBuiltinCall(const TeskFunctionCall& node,
                                                   const std::string& name, const TeskScope& scope,
                                                   FrontendLoweringContext& context,
                                                   FrontendLoweringState& state) const {
    auto result = std::make_shared<EvalResults>();
    auto& messages = context.messages;
    const TeskScope callScope = scope->createSubScope(name);
    const TeskAstNode* arguments = node.arguments();
    const TeskEvalResult argResult =
        arguments != nullptr ? evaluateChild(*arguments, callScope, context, state) : nullptr;
    appendRecords(*result, argResult);
    const std::vector<EvalResultValue> callArguments = takeValues(argResult);

    try {
        if (!context.customFunctions) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_218, name));
        }
        const TeskEvalResult called = context.customFunctions->call(name, callArguments, scope);
        if (called) {
            appendRecords(*result, called);
            result->values = takeValues(called);
            result->node = called->node;
            result->waveform = called->waveform;
        }
    } catch (const CustomFunctionsException& e) {
        messages.errorMessage(e.what(), node.funName()->line);
        return result;
    } catch (CustomFunctionsValueException& e) {
        if (state.inInlinedCall) {
            const std::vector<std::string> names = argumentNames(arguments);
            // Without a name for the refused argument (no such argument), the
            // error is reported here.
            if (e.index() < names.size()) {
                e.setVarName(names[static_cast<std::size_t>(e.index())]);
                throw;
            }
        }
        messages.errorMessage(e.what(), node.line);
        return result;
    } catch (const WavetableException& e) {
        messages.errorMessage(e.what());
        return result;
    }

    result->text = callText(name, argResult);
    if (result->waveform) {
        result->waveform->functionArgs = waveformDescription(result->text);
    }
    return result;
}

}  // namespace tarvek
