/*
 * Keeps two lists of class names and expands both into forward declarations, so a header can use
 * pointers and references to these classes without including their definitions. A list does
 * nothing by itself: the user passes a macro as X, and the list calls it once per entry, with the
 * class name alone in the first list and the name plus a text in the second. The lists stay
 * defined after this header, so a class added to one is declared here and also reaches other
 * expansions of that list.
 */
#pragma once

// The lists of syntax-tree classes that the evaluator visits, as X-macros,
// and their forward declarations.

// Every class whose `evaluate` hands the node to the evaluator.
#define TARVEK_TESK_EVALUATED_CLASSES(X) \
    X(TeskOperator)                      \
    X(TeskValue)                         \
    X(TeskVariable)                      \
    X(TeskVariableType)                  \
    X(TeskFunction)                      \
    X(TeskFunctionCall)                  \
    X(TeskArray)                         \
    X(TeskArgList)                       \
    X(TeskDeclList)                      \
    X(TeskParamList)                     \
    X(TeskStmtList)                      \
    X(TeskLabel)                         \
    X(TeskIfCondition)                   \
    X(TeskIfElse)                        \
    X(TeskSwitchCase)                    \
    X(TeskCaseEntry)                     \
    X(TeskForLoop)                       \
    X(TeskWhileLoop)                     \
    X(TeskDoWhile)                       \
    X(TeskRepeat)                        \
    X(TeskCondExpr)                      \
    X(TeskContinueStatement)             \
    X(TeskBreakStatement)                \
    X(TeskReturnStatement)               \
    X(TeskNeg)                           \
    X(TeskPos)                           \
    X(TeskInv)                           \
    X(TeskNotExpr)                       \
    X(TeskNoCmd)

// Each operator class with its print text. Each hands its operation on the
// evaluated operands to the evaluator's `operate`.
#define TARVEK_TESK_OPERATOR_CLASSES(X) \
    X(TeskPlus, "Plus")                 \
    X(TeskMinus, "Minus")               \
    X(TeskMult, "Mult")                 \
    X(TeskDiv, "Div")                   \
    X(TeskMod, "Mod")                   \
    X(TeskShiftR, "ShiftR")             \
    X(TeskShiftL, "ShiftL")             \
    X(TeskGreater, "Greater")           \
    X(TeskLower, "Lower")               \
    X(TeskLEqual, "LEqual")             \
    X(TeskGEqual, "GEqual")             \
    X(TeskEqual, "Equal")               \
    X(TeskNEqual, "NEqual")             \
    X(TeskInc, "Inc")                   \
    X(TeskDec, "Dec")                   \
    X(TeskAndExpr, "AndExpr")           \
    X(TeskOrExpr, "OrExpr")             \
    X(TeskXorExpr, "XorExpr")           \
    X(TeskLogAnd, "LogAnd")             \
    X(TeskLogOr, "LogOr")               \
    X(TeskAssign, "Assign")             \
    X(TeskNoOp, "NoOp")

namespace tarvek {

// The ellipsis lets one macro serve both lists: X(TeskNeg) and X(TeskPlus, "Plus") become class
// TeskNeg; and class TeskPlus; with the text dropped. The semicolon is part of the macro because
// the lists put no separator between entries.
#define TARVEK_DECLARE_TESK_CLASS(Class, ...) class Class;
// Must stay inside the namespace, or the names would be declared as different, global classes.
TARVEK_TESK_EVALUATED_CLASSES(TARVEK_DECLARE_TESK_CLASS)
TARVEK_TESK_OPERATOR_CLASSES(TARVEK_DECLARE_TESK_CLASS)
#undef TARVEK_DECLARE_TESK_CLASS

}  // namespace tarvek
