// The statements and operators whose lowering is not built yet: control
// flow (if, switch, loops, the conditional expression, return, break,
// continue).
// Lowering one is a compiler error at its line that names it, so no program
// compiles with code silently left out.

#include <string>

#include "compilation/compiler_message_collection.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"

namespace tarvek {

namespace {

TeskEvalResult refuse(const TeskAstNode& node, const char* construct,
                      FrontendLoweringContext& context) {
    LoweringEvaluator::publishLine(node.line, context);
    context.messages.errorMessage(std::string(construct) + " is not supported yet", node.line);
    return std::make_shared<EvalResults>();
}

}  // namespace

#define TARVEK_REFUSE_STATEMENT(Class, construct)                                   \
    TeskEvalResult LoweringEvaluator::evaluate(const Class& node, const TeskScope&, \
                                               FrontendLoweringContext& context,    \
                                               FrontendLoweringState&) const {      \
        return refuse(node, construct, context);                                    \
    }

TARVEK_REFUSE_STATEMENT(TeskIfCondition, "if statement")
TARVEK_REFUSE_STATEMENT(TeskIfElse, "if-else statement")
TARVEK_REFUSE_STATEMENT(TeskSwitchCase, "switch statement")
TARVEK_REFUSE_STATEMENT(TeskCaseEntry, "case entry")
TARVEK_REFUSE_STATEMENT(TeskForLoop, "for loop")
TARVEK_REFUSE_STATEMENT(TeskWhileLoop, "while loop")
TARVEK_REFUSE_STATEMENT(TeskDoWhile, "do-while loop")
TARVEK_REFUSE_STATEMENT(TeskRepeat, "repeat loop")
TARVEK_REFUSE_STATEMENT(TeskCondExpr, "conditional expression '?:'")
TARVEK_REFUSE_STATEMENT(TeskContinueStatement, "continue statement")
TARVEK_REFUSE_STATEMENT(TeskBreakStatement, "break statement")
TARVEK_REFUSE_STATEMENT(TeskReturnStatement, "return statement")

#undef TARVEK_REFUSE_STATEMENT

}  // namespace tarvek
