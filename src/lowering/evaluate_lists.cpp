// Evaluation of the argument, declaration and statement lists, and the
// operand step that every operator shares.
//
// These evaluations recurse into their children, so the frames that stay on
// the stack while a child is evaluated hold little; the merging of a child's
// result is out of line.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/large_buffer_allocator.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"
#include "lowering/operator_support.hpp"

namespace tarvek {

namespace {

void appendText(std::string& into, const std::string& text, bool first) {
    if (!first) {
        into += ", ";
    }
    into += text;
}

[[gnu::noinline, gnu::cold]] void reportBrokenList(const char* what,
                                                   FrontendLoweringContext& context) {
    context.messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_18, what));
}

// Entry `entry` (position `index`) of an argument or declaration list taken
// into the list's result.
[[gnu::noinline]] void mergeEntry(EvalResults& list, const TeskEvalResult& entry,
                                  std::size_t index) {
    appendRecords(list, entry);
    appendValues(list, entry);
    list.returned = list.returned || entry->returned;
    appendText(list.text, entry->text, index == 0);
}

// What a statement list gathers while its statements are evaluated: the
// records of its statements, and the last play node of the chain, so that
// appending a statement's nodes does not walk the chain again.
struct ListParts {
    RecordChunks records;
    std::shared_ptr<Node> tail;
};

// What the evaluation of one statement list keeps while it runs.
// The statements are listed first, as a list being released empties its
// entries while it runs; in a large compilation the list is the
// compilation's memory (the top level holds thousands).
using StatementPointers = LargeBufferVector<const TeskAstNode*>;
struct StatementListRun {
    explicit StatementListRun(const TeskStmtList& node) {
        const std::size_t count = node.entryCount();
        statements.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            statements.push_back(node.entry(i));
        }
    }
    ListParts parts;
    StatementPointers statements;
};

// The run of a statement list, made out of line: the temporaries of making it
// would otherwise widen the frame that stays on the stack for each nested list.
[[gnu::noinline]] std::unique_ptr<StatementListRun> startStatementList(const TeskStmtList& node) {
    return std::make_unique<StatementListRun>(node);
}

bool mergeStatementInto(EvalResults& list, ListParts& parts, const TeskEvalResult& statement,
                        const StatementPointers& statements, std::size_t index,
                        const TeskScope& scope, FrontendLoweringContext& context) {
    if (statement->returned) {
        if (dynamic_cast<const TeskReturnStatement*>(statements[index]) != nullptr &&
            index + 1 < statements.size()) {
            const TeskAstNode* following = statements[index + 1];
            context.messages.warningMessage(ErrorMessages::format(ErrorMessageT::MSG_34),
                                            following != nullptr ? following->line : -1);
        }
        const Value returnValue = statement->getValue();
        parts.records.take(statement);
        appendValues(list, statement);
        scope->setReturnValue(returnValue);
        list.returned = true;
        return true;
    }
    parts.records.take(statement);
    appendValues(list, statement);
    appendText(list.text, statement->text, index == 0);
    if (const std::shared_ptr<Node>& first = statement->node) {
        if (!list.node) {
            list.node = first;
        } else {
            parts.tail->next = first;
            first->parent = parts.tail;
        }
        std::shared_ptr<Node> last = first;
        while (last->next) {
            last = last->next;
        }
        parts.tail = std::move(last);
    }
    return false;
}

// Statement `index` of `statements` taken into the list's result; true when
// it returned, which ends the list. With `releasing` (the list, when it is
// being released) the statement is destroyed once merged.
[[gnu::noinline]] bool mergeStatement(EvalResults& list, ListParts& parts,
                                      const TeskEvalResult& statement,
                                      const StatementPointers& statements,
                                      std::size_t index, const TeskScope& scope,
                                      FrontendLoweringContext& context,
                                      TeskListBase* releasing) {
    const bool returned = mergeStatementInto(list, parts, statement, statements, index, scope,
                                             context);
    if (releasing != nullptr) {
        releasing->releaseEntry(index);
    }
    return returned;
}

// While it lives, `node` (the left side of an initialised declaration, or
// none) is evaluated as declared with `type`; then the state is as before.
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

// While it lives, what entry `index` of a list that is being released holds
// in its turn is released the same way: a nested statement list (a run of
// statements between declarations of the top level) and the body of a
// function defined there, when it is a statement list. Both are evaluated
// exactly once, by the evaluation of that entry (a function other than main
// keeps a copy of its body for its calls), and nothing reads them afterwards.
class ReleasedBody {
  public:
    ReleasedBody(FrontendLoweringState& state, TeskListBase& list, std::size_t index)
        : state_(state) {
        TeskAstNode* const entry = list.entry(index);
        if (auto* nested = dynamic_cast<TeskStmtList*>(entry)) {
            state.releasedList = nested;
        } else if (auto* function = dynamic_cast<TeskFunction*>(entry)) {
            state.releasedList = dynamic_cast<TeskStmtList*>(function->body());
        }
    }
    ~ReleasedBody() { state_.releasedList = nullptr; }
    ReleasedBody(const ReleasedBody&) = delete;
    ReleasedBody& operator=(const ReleasedBody&) = delete;

  private:
    FrontendLoweringState& state_;
};

// Entry `index` of a list being released, evaluated with what it holds
// released in its turn; out of line, so that the frame of a statement list,
// which stays on the stack while its statements are evaluated, keeps small.
[[gnu::noinline]] TeskEvalResult evaluateReleasedEntry(const LoweringEvaluator& evaluator,
                                                      TeskListBase& list, std::size_t index,
                                                      const TeskScope& scope,
                                                      FrontendLoweringContext& context,
                                                      FrontendLoweringState& state) {
    const ReleasedBody body(state, list, index);
    return evaluator.evaluateChild(*list.entry(index), scope, context, state);
}

}  // namespace

TeskEvalResult LoweringEvaluator::newResult() {
    return std::make_shared<EvalResults>();
}

TeskEvalResult LoweringEvaluator::evaluateList(const TeskListBase& node, const char* what,
                                               const TeskScope& scope,
                                               FrontendLoweringContext& context,
                                               FrontendLoweringState& state) const {
    publishLine(node.line, context);
    auto result = newResult();
    const auto entries = node.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == nullptr) {
            reportBrokenList(what, context);
            break;
        }
        const TeskEvalResult entry = evaluateChild(*entries[i], scope, context, state);
        if (!entry) {
            reportBrokenList(what, context);
            break;
        }
        mergeEntry(*result, entry, i);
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
    // Non-null when this list is evaluated once and read by nobody after:
    // each statement then goes as soon as it is merged.
    TeskListBase* const releasing =
        state.releasedList == &node ? std::exchange(state.releasedList, nullptr) : nullptr;
    auto result = newResult();
    // Held on the heap: this frame stays on the stack while each statement
    // is evaluated, and nested statement lists multiply it.
    const auto run = startStatementList(node);
    ListParts& parts = run->parts;
    const StatementPointers& statements = run->statements;
    const bool programRoot = &node == state.programRoot;
    if (programRoot || std::exchange(state.programEntry, nullptr) == &node) {
        parts.records.writeInto(state.programList);
    }
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (statements[i] == nullptr) {
            reportBrokenList("statement", context);
            break;
        }
        if (programRoot) {
            state.programEntry = statements[i];
        }
        const TeskEvalResult statement =
            releasing != nullptr
                ? evaluateReleasedEntry(*this, *releasing, i, scope, context, state)
                : evaluateChild(*statements[i], scope, context, state);
        if (!statement) {
            reportBrokenList("statement", context);
            break;
        }
        if (mergeStatement(*result, parts, statement, statements, i, scope, context, releasing)) {
            break;
        }
    }
    if (programRoot) {
        state.programEntry = nullptr;
    }
    parts.records.joinInto(result->asmList);
    return result;
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskOperator& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    const TeskAstNode* left = node.lhs();
    const TeskAstNode* right = node.rhs();
    // A declaration with an initialiser declares its variable while its left
    // side is evaluated.
    const bool declares = left != nullptr && node.type != VarType::NoType &&
                          dynamic_cast<const TeskAssign*>(&node) != nullptr;
    const TeskEvalResult lhs = left == nullptr ? newResult()
                               : declares
                                   ? evaluateDeclared(*left, node.type, scope, context, state)
                                   : evaluateChild(*left, scope, context, state);
    const TeskEvalResult rhs =
        right == nullptr ? newResult() : evaluateChild(*right, scope, context, state);
    if (!lhs || !rhs) {
        return newResult();
    }
    const operators::SpareOperands spare(state, lhs, rhs);
    return node.evaluate(*this, scope, context, state, *lhs, *rhs);
}

TeskEvalResult LoweringEvaluator::evaluateDeclared(const TeskAstNode& node, VarType type,
                                                   const TeskScope& scope,
                                                   FrontendLoweringContext& context,
                                                   FrontendLoweringState& state) const {
    const DeclarationScope declaration(state, &node, type);
    return evaluateChild(node, scope, context, state);
}

}  // namespace tarvek
