// Evaluation of the argument, declaration and statement lists, and the
// operand step that every operator shares.

#include <optional>
#include <string>

#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"

namespace tarvek {

namespace {

void appendText(std::string& into, const std::string& text, bool first) {
    if (!first) {
        into += ", ";
    }
    into += text;
}

// The node a play-node chain ends with.
std::shared_ptr<Node> chainEnd(std::shared_ptr<Node> node) {
    while (node->next) {
        node = node->next;
    }
    return node;
}

// Restores the declaration carried in the lowering state when it goes.
class DeclarationScope {
  public:
    DeclarationScope(FrontendLoweringState& state, const TeskAstNode* node, VarType type)
        : state_(state), node_(state.declaredNode), type_(state.declaredType) {
        state.declaredNode = node;
        state.declaredType = type;
    }
    ~DeclarationScope() {
        state_.declaredNode = node_;
        state_.declaredType = type_;
    }
    DeclarationScope(const DeclarationScope&) = delete;
    DeclarationScope& operator=(const DeclarationScope&) = delete;

  private:
    FrontendLoweringState& state_;
    const TeskAstNode* node_;
    VarType type_;
};

}  // namespace

TeskEvalResult LoweringEvaluator::evaluateList(const TeskListBase& node, const char* what,
                                               const TeskScope& scope,
                                               FrontendLoweringContext& context,
                                               FrontendLoweringState& state) const {
    publishLine(node.line, context);
    auto result = std::make_shared<EvalResults>();
    const auto entries = node.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TeskEvalResult entry =
            entries[i] != nullptr ? evaluateChild(*entries[i], scope, context, state) : nullptr;
        if (!entry) {
            context.messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_18, what));
            break;
        }
        appendRecords(*result, entry);
        appendValues(*result, entry);
        result->returned = result->returned || entry->returned;
        appendText(result->text, entry->text, i == 0);
    }
    return result;
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskArgList& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    return evaluateList(node, "argument", scope, context, state);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskDeclList& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    return evaluateList(node, "declaration", scope, context, state);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskStmtList& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    auto result = std::make_shared<EvalResults>();
    // The last node of the play-node chain so far, so that appending a
    // statement's nodes does not walk the whole chain again.
    std::shared_ptr<Node> tail;
    const auto statements = node.stmts();
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const TeskEvalResult statement = statements[i] != nullptr
                                             ? evaluateChild(*statements[i], scope, context, state)
                                             : nullptr;
        if (!statement) {
            context.messages.errorMessage(
                ErrorMessages::format(ErrorMessageT::MSG_18, "statement"));
            break;
        }
        if (statement->returned &&
            dynamic_cast<const TeskReturnStatement*>(statements[i]) != nullptr &&
            i + 1 < statements.size()) {
            const TeskAstNode* following = statements[i + 1];
            context.messages.warningMessage(ErrorMessages::format(ErrorMessageT::MSG_34),
                                            following != nullptr ? following->line : -1);
        }
        const Value returnValue = statement->returned ? statement->getValue() : Value();
        appendRecords(*result, statement);
        appendValues(*result, statement);
        if (statement->returned) {
            scope->setReturnValue(returnValue);
            result->returned = true;
            break;
        }
        appendText(result->text, statement->text, i == 0);
        if (const auto& first = statement->node) {
            if (!result->node) {
                result->node = first;
            } else {
                tail->next = first;
                first->parent = tail;
            }
            tail = chainEnd(first);
        }
    }
    return result;
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskOperator& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    auto result = std::make_shared<EvalResults>();
    TeskEvalResult lhs = std::make_shared<EvalResults>();
    if (const TeskAstNode* left = node.lhs()) {
        // A declaration with an initialiser declares its variable while its
        // left side is evaluated.
        std::optional<DeclarationScope> declaration;
        if (node.type != VarType::NoType && dynamic_cast<const TeskAssign*>(&node) != nullptr) {
            declaration.emplace(state, left, node.type);
        }
        lhs = evaluateChild(*left, scope, context, state);
    }
    const TeskEvalResult rhs = node.rhs() != nullptr
                                   ? evaluateChild(*node.rhs(), scope, context, state)
                                   : std::make_shared<EvalResults>();
    if (!lhs || !rhs) {
        return result;
    }
    return node.evaluate(*this, scope, context, state, *lhs, *rhs);
}

}  // namespace tarvek
