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
    // The empty string, not "()", is the signature of a function without parameters, and lookups
    // have to use the same form.
    if (params == nullptr) {
        return {};
    }
    // A parameter node that is not an operation cannot list its types and gives "(notype)". A var
    // and a const parameter give "(var, const)".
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

// A definition without a return type counts as void, so finishDefinition does not ask it for a
// return.
VarType returnTypeOf(const TeskFunction& node) {
    return node.retType() != nullptr ? node.retType()->type : VarType::Void;
}

void reportEmpty(const Resources::Function& function, FrontendLoweringContext& context) {
    context.messages.warningMessage(ErrorMessages::format(
        ErrorMessageT::MSG_60, str(function.returnType), function.name, function.argString));
}

}  // namespace

// The work runs in three steps: defineFunction registers the function and reports what is wrong
// with its header, the body is evaluated in the function's own scope, and finishDefinition decides
// what of that evaluation is kept.
TeskEvalResult LoweringEvaluator::evaluate(const TeskFunction& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    const std::shared_ptr<Resources::Function> function = defineFunction(node, scope, context);
    // A null function has already been reported, as an error or as the warning for an empty body,
    // so nothing is added here.
    if (!function) {
        return newResult();
    }
    // Held here: a recursive call inside the body gives the function a new
    // scope while this evaluation goes on in this one.
    const TeskScope functionScope = function->scope;
    const bool isMain = function->name == "main";
    // The body is stored before it is evaluated, so a call to the function from within its own
    // body already finds it.
    if (!isMain) {
        function->addBody(*node.body());
    }
    // The flag is only ever raised here: a main evaluated while a check is running keeps it set.
    // It has to be back at its old value afterwards, or a main defined after another function
    // would be treated as a check.
    const FlagScope checking(state.checkingDefinition, !isMain || state.checkingDefinition);
    const TeskEvalResult body = evaluateChild(*node.body(), functionScope, context, state);
    return finishDefinition(node, *function, body, context, state);
}

// Returns null when there is nothing to evaluate. A refusal before addFunction leaves the scope
// untouched, whereas one after it leaves the function registered, so a later definition with the
// same signature is refused.
std::shared_ptr<Resources::Function> LoweringEvaluator::defineFunction(
    const TeskFunction& node, const TeskScope& scope, FrontendLoweringContext& context) {
    auto& messages = context.messages;
    const TeskFunctionCall* call = node.call();
    if (call == nullptr) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_71));
        return nullptr;
    }
    // A missing call is reported to the user as a function without a name, but a call without its
    // name node is a broken tree and throws.
    if (call->funName() == nullptr) {
        throw CompilerException("Internal compiler exception, malformed function AST");
    }
    const std::string& name = call->funName()->name;
    // Only the name is compared, so a predefined function cannot be overloaded with other
    // parameters either.
    if (context.customFunctions && context.customFunctions->functionExists(name)) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_75, name));
        return nullptr;
    }

    std::shared_ptr<Resources::Function> function;
    try {
        function = scope->addFunction(name, argumentTypeString(node.params()), returnTypeOf(node));
    } catch (const ResourcesException& e) {
        messages.errorMessage(e.what());
        return nullptr;
    }
    if (const TeskAstNode* params = node.params()) {
        try {
            function->addArguments(*params);
        } catch (const ResourcesException& e) {
            // Reported at the parameters' line, which differs from the definition's line when the
            // list starts on a new one.
            messages.errorMessage(e.what(), params->line);
            return nullptr;
        }
    }
    // Checked last, so an empty function is still registered and its parameters are still
    // validated; a second empty main is therefore an error.
    if (node.body() == nullptr) {
        reportEmpty(*function, context);
        return nullptr;
    }
    function->scope->updateParent(scope);
    return function;
}

TeskEvalResult LoweringEvaluator::finishDefinition(const TeskFunction& node,
                                                   const Resources::Function& function,
                                                   const TeskEvalResult& body,
                                                   FrontendLoweringContext& context,
                                                   FrontendLoweringState& state) {
    const bool isMain = function.name == "main";
    if (!body) {
        if (isMain) {
            reportEmpty(function, context);
        }
        reportEmpty(function, context);
        return std::make_shared<EvalResults>();
    }
    auto result = std::make_shared<EvalResults>();
    if (isMain) {
        // Only main hands its node to the state and its instructions to the caller; for any other
        // function the result stays empty.
        state.mainNode = body->node;
        appendRecords(*result, body);
    }
    // The check's instructions and values of any other function are dropped.
    if (function.returnType != VarType::Void && !body->returned) {
        // The line is passed explicitly so that the error points at the definition, not at the
        // last line evaluated in the body.
        context.messages.errorMessage(
            ErrorMessages::format(ErrorMessageT::MSG_72, function.name, str(function.returnType)),
            node.line);
        // A new empty result is returned so that the records already taken over from a main
        // without its return are dropped too.
        return std::make_shared<EvalResults>();
    }
    return result;
}

}  // namespace tarvek
