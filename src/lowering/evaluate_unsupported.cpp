// The statements and operators whose lowering is not built yet: every
// unary, binary, increment and assignment operator and the empty statement.
// Lowering one is a compiler error at its line that names it, so no program
// compiles with code silently left out.

#include <string>

#include "compilation/compiler_message_collection.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"

namespace tarvek {

namespace {

// Shared body of the stubs generated by both macros below. It takes the node as the base
// TeskAstNode because it needs only the line, so one function serves every node class; `construct`
// is the wording that opens the message.
TeskEvalResult refuse(const TeskAstNode& node, const char* construct,
                      FrontendLoweringContext& context) {
    // Moves the current line held by the message collection, and by the assembler commands and
    // wavetable front when they are present, to this node, so they do not keep the line of the
    // node evaluated before it.
    LoweringEvaluator::publishLine(node.line, context);
    // The std::string conversion is required, since two character pointers cannot be added. For
    // "operator '~'" the text becomes "operator '~' is not supported yet".
    context.messages.errorMessage(std::string(construct) + " is not supported yet", node.line);
    // A fresh result, not a null pointer, so callers can dereference what they get back.
    return std::make_shared<EvalResults>();
}

}  // namespace

// Defines the evaluate overload for one node class. The scope and state stay unnamed because the
// operand is never evaluated: nothing inside it is declared, lowered or reported.
// LoweringEvaluator must already declare a matching overload, or the expansion does not compile.
// Uses take no semicolon, as the expansion ends with the function's brace.
#define TARVEK_REFUSE_STATEMENT(Class, construct)                                   \
    TeskEvalResult LoweringEvaluator::evaluate(const Class& node, const TeskScope&, \
                                               FrontendLoweringContext& context,    \
                                               FrontendLoweringState&) const {      \
        return refuse(node, construct, context);                                    \
    }

// The word "unary" keeps this message apart from the one for TeskMinus, which reads "operator
// '-'"; TeskPos and TeskPlus differ in the same way.
TARVEK_REFUSE_STATEMENT(TeskNeg, "unary operator '-'")
TARVEK_REFUSE_STATEMENT(TeskPos, "unary operator '+'")
TARVEK_REFUSE_STATEMENT(TeskInv, "operator '~'")
TARVEK_REFUSE_STATEMENT(TeskNotExpr, "operator '!'")
TARVEK_REFUSE_STATEMENT(TeskNoCmd, "empty command")

#undef TARVEK_REFUSE_STATEMENT

#define TARVEK_REFUSE_OPERATOR(Class, construct)                                \
    TeskEvalResult LoweringEvaluator::operate(                                  \
        const Class& node, const TeskScope&, FrontendLoweringContext& context,  \
        FrontendLoweringState&, const EvalResults&, const EvalResults&) const { \
        return refuse(node, construct, context);                                \
    }

TARVEK_REFUSE_OPERATOR(TeskPlus, "operator '+'")
TARVEK_REFUSE_OPERATOR(TeskMinus, "operator '-'")
TARVEK_REFUSE_OPERATOR(TeskMult, "operator '*'")
TARVEK_REFUSE_OPERATOR(TeskDiv, "operator '/'")
TARVEK_REFUSE_OPERATOR(TeskMod, "operator '%'")
TARVEK_REFUSE_OPERATOR(TeskShiftR, "operator '>>'")
TARVEK_REFUSE_OPERATOR(TeskShiftL, "operator '<<'")
TARVEK_REFUSE_OPERATOR(TeskGreater, "operator '>'")
TARVEK_REFUSE_OPERATOR(TeskLower, "operator '<'")
TARVEK_REFUSE_OPERATOR(TeskLEqual, "operator '<='")
TARVEK_REFUSE_OPERATOR(TeskGEqual, "operator '>='")
TARVEK_REFUSE_OPERATOR(TeskEqual, "operator '=='")
TARVEK_REFUSE_OPERATOR(TeskNEqual, "operator '!='")
TARVEK_REFUSE_OPERATOR(TeskInc, "operator '++'")
TARVEK_REFUSE_OPERATOR(TeskDec, "operator '--'")
TARVEK_REFUSE_OPERATOR(TeskAndExpr, "operator '&'")
TARVEK_REFUSE_OPERATOR(TeskOrExpr, "operator '|'")
TARVEK_REFUSE_OPERATOR(TeskXorExpr, "operator '^'")
TARVEK_REFUSE_OPERATOR(TeskLogAnd, "operator '&&'")
TARVEK_REFUSE_OPERATOR(TeskLogOr, "operator '||'")
TARVEK_REFUSE_OPERATOR(TeskAssign, "assignment")
TARVEK_REFUSE_OPERATOR(TeskNoOp, "empty operation")

#undef TARVEK_REFUSE_OPERATOR

}  // namespace tarvek
