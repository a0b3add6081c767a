// Evaluation of a user function's definition: the function is registered in
// the defining scope; main's body is lowered right here, every other body is
// kept for inlining and evaluated once for checking.

#include <string>

#include "compilation/compiler_exception.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/builtin_functions.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"
#include "lowering/resources_function.hpp"
#include "lowering/state_guards.hpp"
#include "value/resources_exception.hpp"

namespace tarvek {

namespace {

// "(" + the parameters' type names joined by ", " + ")"; empty without
// parameters.
std::string argumentTypeString(const TeskAstNode* params) {
    if (params == nullptr) {
        return {};
    }
    const auto* operation = dynamic_cast<const TeskOperation*>(params);
    const std::vector<std::string> types =
        operation != nullptr ? operation->getVarTypes() : std::vector<std::string>{"notype"};
    std::string text = "(";
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += types[i];
    }
    return text + ")";
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskFunction& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    auto result = std::make_shared<EvalResults>();
    auto& messages = context.messages;
    const TeskFunctionCall* call = node.call();
    if (call == nullptr) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_71));
        return result;
    }
    if (call->funName() == nullptr) {
        throw CompilerException("Internal compiler exception, malformed function AST");
    }
    const std::string& name = call->funName()->name;
    if (context.customFunctions && context.customFunctions->functionExists(name)) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_75, name));
        return result;
    }
    const std::string argString = argumentTypeString(node.params());
    const VarType returnType = node.retType() != nullptr ? node.retType()->type : VarType::Void;

    std::shared_ptr<Resources::Function> function;
    try {
        function = scope->addFunction(name, argString, returnType);
    } catch (const ResourcesException& e) {
        messages.errorMessage(e.what());
        return result;
    }
    if (const TeskAstNode* params = node.params()) {
        try {
            function->addArguments(*params);
        } catch (const ResourcesException& e) {
            messages.errorMessage(e.what(), params->line);
            return result;
        }
    }
    const auto reportEmpty = [&] {
        messages.warningMessage(
            ErrorMessages::format(ErrorMessageT::MSG_60, str(returnType), name, argString));
    };
    const TeskAstNode* body = node.body();
    if (body == nullptr) {
        reportEmpty();
        return result;
    }

    // Held here: a recursive call inside the body gives the function a new
    // scope while this evaluation goes on in this one.
    const TeskScope functionScope = function->scope;
    functionScope->updateParent(scope);
    TeskEvalResult bodyResult;
    if (name == "main") {
        bodyResult = evaluateChild(*body, functionScope, context, state);
        if (bodyResult) {
            state.mainNode = bodyResult->node;
            appendRecords(*result, bodyResult);
        }
    } else {
        function->addBody(*body);
        const FlagScope checking(state.checkingDefinition, true);
        bodyResult = evaluateChild(*body, functionScope, context, state);
    }
    if (!bodyResult) {
        if (name == "main") {
            reportEmpty();
        }
        reportEmpty();
        return std::make_shared<EvalResults>();
    }
    if (returnType != VarType::Void && !bodyResult->returned) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_72, name, str(returnType)),
                              node.line);
        return std::make_shared<EvalResults>();
    }
    return result;
}

}  // namespace tarvek
