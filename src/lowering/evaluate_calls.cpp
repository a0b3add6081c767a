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
#include "lowering/evaluation_depth.hpp"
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

std::vector<std::string> argumentNames(const TeskAstNode* arguments) {
    return arguments != nullptr ? arguments->getListElements() : std::vector<std::string>{};
}

}  // namespace

// The state of one inlined call of a user function, kept on the heap: the
// evaluation of the body runs while it lives, and a deep nesting of calls
// should cost as little stack per call as possible. The steps around the
// body's evaluation are out of line for the same reason.
class LoweringEvaluator::UserCall {
  public:
    // Pushes the call's return label.
    UserCall(const TeskFunctionCall& node, const std::string& name, const TeskScope& scope,
             FrontendLoweringState& state);
    // The label stack is back at the height it had before the call, whether
    // the call placed its label or ended early.
    [[gnu::noinline]] ~UserCall();
    UserCall(const UserCall&) = delete;
    UserCall& operator=(const UserCall&) = delete;

    [[gnu::noinline]] static std::unique_ptr<UserCall> start(const TeskFunctionCall& node,
                                                             const std::string& name,
                                                             const TeskScope& scope,
                                                             FrontendLoweringState& state);
    // Finds the function for the evaluated arguments (null without any) and
    // binds the parameters; false when the call ends here (its result is
    // then `result`).
    [[gnu::noinline]] bool bind(TeskEvalResult argumentResult, FrontendLoweringContext& context);
    // A refused argument of a built-in inside the body: throws it on, or
    // reports it; then the call's result.
    [[gnu::noinline]] TeskEvalResult argumentError(CustomFunctionsValueException& e,
                                                   FrontendLoweringContext& context);
    // The body's result taken over, the return label placed, the value set.
    [[gnu::noinline]] TeskEvalResult finish(const TeskEvalResult& body,
                                            FrontendLoweringContext& context);

    const TeskFunctionCall& node;
    const std::string& name;
    const TeskScope& scope;
    FrontendLoweringState& state;
    std::size_t labelHeight;
    // The run's count of repeated instructions when the call began.
    std::int64_t repeatedMark;
    TeskEvalResult result = std::make_shared<EvalResults>();
    TeskEvalResult arguments;
    // Held for the whole call: the function's table entry keeps its body,
    // and a recursive call inside the body replaces the function's scope.
    std::shared_ptr<Resources::Function> function;
    TeskScope functionScope;
    std::vector<std::string> parameterNames;
    std::int32_t callLine = 0;
};

TeskEvalResult LoweringEvaluator::evaluate(const TeskFunctionCall& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    const TeskVariable* callee = node.funName();
    if (callee == nullptr) {
        return notCallable(node, context);
    }
    static const std::string anyArguments;
    if (scope->functionExists(callee->name, anyArguments)) {
        return lowerUserCall(node, callee->name, scope, context, state);
    }
    return lowerBuiltinCall(node, callee->name, scope, context, state);
}

// The converter leaves the callee empty when what is called is not a plain
// name (1(2), f(1)(2), a[0](1)).
TeskEvalResult LoweringEvaluator::notCallable(const TeskFunctionCall& node,
                                              FrontendLoweringContext& context) {
    context.messages.errorMessage("only a function name can be called", node.line);
    return std::make_shared<EvalResults>();
}

TeskEvalResult LoweringEvaluator::lowerUserCall(const TeskFunctionCall& node,
                                                const std::string& name, const TeskScope& scope,
                                                FrontendLoweringContext& context,
                                                FrontendLoweringState& state) const {
    countInlinedCall(node, context, state);
    const std::unique_ptr<UserCall> call = UserCall::start(node, name, scope, state);
    const TeskAstNode* arguments = node.arguments();
    if (!call->bind(
            arguments != nullptr ? evaluateChild(*arguments, scope, context, state) : nullptr,
            context)) {
        return std::move(call->result);
    }
    try {
        const FlagScope inlined(state.inInlinedCall, true);
        // A definition without body (`void f() {}`), main and a definition
        // whose parameters were refused keep no body: the call inlines
        // nothing. The kept body is evaluated as it is: evaluation never
        // changes the syntax tree, so every call sees the body as defined.
        const TeskAstNode* kept = call->function->body.get();
        const TeskEvalResult body = kept != nullptr
                                        ? evaluateChild(*kept, call->functionScope, context, state)
                                        : newResult();
        // What the statement around the call reports from here on is
        // reported at the call's line, not at the body's last one.
        context.messages.setLineNr(node.line);
        return call->finish(body, context);
    } catch (CustomFunctionsValueException& e) {
        return call->argumentError(e, context);
    }
}

std::unique_ptr<LoweringEvaluator::UserCall> LoweringEvaluator::UserCall::start(
    const TeskFunctionCall& node, const std::string& name, const TeskScope& scope,
    FrontendLoweringState& state) {
    return std::make_unique<UserCall>(node, name, scope, state);
}

LoweringEvaluator::UserCall::UserCall(const TeskFunctionCall& node, const std::string& name,
                                      const TeskScope& scope, FrontendLoweringState& state)
    : node(node),
      name(name),
      scope(scope),
      state(state),
      labelHeight(state.returnLabels.size()),
      repeatedMark(state.repeatedInstructions) {
    state.returnLabels.push_back(scope->newLabel("ret"));
}

LoweringEvaluator::UserCall::~UserCall() {
    if (state.returnLabels.size() > labelHeight) {
        state.returnLabels.resize(labelHeight);
    }
}

bool LoweringEvaluator::UserCall::bind(TeskEvalResult argumentResult,
                                       FrontendLoweringContext& context) {
    auto& messages = context.messages;
    arguments = std::move(argumentResult);
    std::string argString;
    if (arguments) {
        argString = "(";
        for (std::size_t i = 0; i < arguments->values.size(); ++i) {
            argString += (i > 0 ? ", " : "") + str(arguments->values[i].type);
        }
        argString += ")";
    }
    function = scope->getFunction(name, argString);
    if (!function) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_76, name + argString));
        for (const std::string& candidate : scope->getPossibleFunctions(name)) {
            messages.errorMessage("\t" + candidate);
        }
        return false;
    }
    function->resetScope();
    functionScope = function->scope;

    const std::size_t given = arguments ? arguments->values.size() : 0;
    appendRecords(*result, arguments);
    if (given != function->args.size()) {
        messages.errorMessage(
            ErrorMessages::format(ErrorMessageT::MSG_77, name, function->args.size(), given));
        result = std::make_shared<EvalResults>();
        return false;
    }

    parameterNames.reserve(function->args.size());
    for (std::size_t i = 0; i < function->args.size(); ++i) {
        const Resources::Variable& parameter = function->args[i];
        parameterNames.push_back(parameter.name);
        const EvalResultValue& value = arguments->values[i];
        const bool number = value.type == VarType::Const || value.type == VarType::CVar;
        const auto refuse = [&](const char* expected) {
            messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_70, str(value.type),
                                                        name, parameter.name, expected));
            result = std::make_shared<EvalResults>();
            return false;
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
                        return refuse("const");
                    }
                    functionScope->updateCvar(parameter.name, value.value.toDouble(),
                                              value.subType);
                    break;
                case VarType::Const:
                    if (!number) {
                        return refuse("const");
                    }
                    functionScope->updateConst(parameter.name, value.value.toDouble(),
                                               value.subType, true);
                    break;
                case VarType::Wave:
                    if (value.type != VarType::Wave) {
                        return refuse("wave");
                    }
                    functionScope->updateWave(parameter.name, value.value.toString(),
                                              value.subType);
                    break;
                case VarType::String:
                    if (value.type != VarType::String) {
                        return refuse("string");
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
    if (function->returnType == VarType::Var) {
        functionScope->setReturnReg(functionScope->getRegisterNumber());
    }
    callLine = messages.lineNr();
    return true;
}

TeskEvalResult LoweringEvaluator::UserCall::argumentError(CustomFunctionsValueException& e,
                                                          FrontendLoweringContext& context) {
    // When the refused value came in through a parameter, the error belongs
    // to the outermost call that passed it on.
    auto& messages = context.messages;
    const auto found = e.varName().empty()
                           ? parameterNames.end()
                           : std::find(parameterNames.begin(), parameterNames.end(), e.varName());
    if (found == parameterNames.end()) {
        messages.errorMessage(e.what());
        return std::move(result);
    }
    const auto position = static_cast<std::size_t>(found - parameterNames.begin());
    const std::vector<std::string> names = argumentNames(node.arguments());
    if (state.inInlinedCall && position < names.size() && !names[position].empty()) {
        e.setVarName(names[position]);
        throw;
    }
    messages.setLineNr(callLine);
    messages.errorMessage(e.what(), callLine);
    return std::move(result);
}

TeskEvalResult LoweringEvaluator::UserCall::finish(const TeskEvalResult& body,
                                                   FrontendLoweringContext& context) {
    if (!body) {
        return std::move(result);
    }
    appendRecords(*result, body);
    result->node = body->node;
    result->text = callText(name, arguments);
    if (state.returnLabels.empty()) {
        throw CompilerException(ErrorMessages::format(ErrorMessageT::MSG_179));
    }
    result->addAssembler(context.asmCommands->asmLabel(state.returnLabels.back()));
    state.returnLabels.pop_back();

    const VarType returnType = function->returnType;
    if (!function->body && returnType != VarType::Void) {
        // Its definition only warned that the function is empty.
        context.messages.errorMessage(
            ErrorMessages::format(ErrorMessageT::MSG_72, name, str(returnType)), node.line);
    } else if (returnType == VarType::Void || body->returned) {
        result->setValue(returnType, functionScope->getReturnValue(),
                         functionScope->getReturnReg());
    }
    countRepeatedInstructions(result->asmList.size(), repeatedMark, node.line, context, state);
    return std::move(result);
}

TeskEvalResult LoweringEvaluator::lowerBuiltinCall(const TeskFunctionCall& node,
                                                   const std::string& name, const TeskScope& scope,
                                                   FrontendLoweringContext& context,
                                                   FrontendLoweringState& state) const {
    const TeskAstNode* arguments = node.arguments();
    if (arguments == nullptr) {
        return callBuiltin(node, name, scope, nullptr, context, state);
    }
    return callBuiltin(node, name, scope,
                       evaluateChild(*arguments, scope->createSubScope(name), context, state),
                       context, state);
}

TeskEvalResult LoweringEvaluator::callBuiltin(const TeskFunctionCall& node, const std::string& name,
                                              const TeskScope& scope,
                                              const TeskEvalResult& arguments,
                                              FrontendLoweringContext& context,
                                              FrontendLoweringState& state) {
    if (!arguments) {
        // Every call leaves a scope of its own in the tree.
        scope->createSubScope(name);
    }
    auto result = std::make_shared<EvalResults>();
    auto& messages = context.messages;
    appendRecords(*result, arguments);
    const std::vector<EvalResultValue> callArguments = takeValues(arguments);

    // The arguments may have been evaluated in other lines (an inlined body,
    // an argument list over several lines): what the built-in reports and
    // emits belongs to the line of the call.
    publishLine(node.line, context);
    try {
        if (!context.customFunctions) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_218, name));
        }
        const TeskEvalResult called = context.customFunctions->call(name, callArguments, scope);
        if (called) {
            appendRecords(*result, called);
            appendValues(*result, called);
            result->node = called->node;
            result->waveform = called->waveform;
        }
    } catch (const CustomFunctionsException& e) {
        // At the line of the call, as every other message of the call: an
        // argument list over several lines gives one line, not two.
        messages.errorMessage(e.what(), node.line);
        return result;
    } catch (CustomFunctionsValueException& e) {
        if (state.inInlinedCall) {
            const std::vector<std::string> names = argumentNames(node.arguments());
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

    result->text = callText(name, arguments);
    if (result->waveform) {
        result->waveform->functionArgs = waveformDescription(result->text);
    }
    return result;
}

}  // namespace tarvek
