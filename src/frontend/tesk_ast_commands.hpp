/*
 * Gives names to the numbered child slots that TeskCommand stores, with one class for each kind of
 * command. A constructor takes over its children, and the accessors lend them out as const
 * pointers, which stay owned by the node. A child that was not given is a null slot, so callers
 * have to test optional parts before using them. The nodes are built from finished children, and
 * the class of a node, not a stored tag, says which command it is. The switch differs in that its
 * entries are evaluated through a call of their own, which needs the switch's scope and selector.
 */
#pragma once

// The statement and unary-operation classes of the syntax tree.

#include <vector>

#include "frontend/tesk_ast_generic.hpp"

namespace tarvek {

// An if without an else. It has no third slot, so code that needs an else branch has to work with
// TeskIfElse.
class TeskIfCondition : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskIfCondition);

  public:
    // Ownership of both children passes to the node, and the caller's moved pointers are left
    // empty.
    TeskIfCondition(EValueCategory category, int line, EDirection direction, VarType type,
                    TeskAstNodePtr cond, TeskAstNodePtr ifBody);
    // The slot numbers follow the order in which the constructor packs its children.
    const TeskAstNode* cond() const { return slot(0); }
    const TeskAstNode* ifBody() const { return slot(1); }
};

class TeskIfElse : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskIfElse);

  public:
    TeskIfElse(EValueCategory category, int line, EDirection direction, VarType type,
               TeskAstNodePtr cond, TeskAstNodePtr ifBody, TeskAstNodePtr elseBody);
    const TeskAstNode* cond() const { return slot(0); }
    const TeskAstNode* ifBody() const { return slot(1); }
    // Slot 2 exists only in the three-child form, which the converter chooses by the command type
    // and not by whether this child is null.
    const TeskAstNode* elseBody() const { return slot(2); }
};

// Needed because TeskSwitchCase returns pointers to this class before it is defined below.
class TeskCaseEntry;

// `body` is a statement list of case entries, or one case entry.
class TeskSwitchCase : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskSwitchCase);

  public:
    TeskSwitchCase(EValueCategory category, int line, EDirection direction, VarType type,
                   TeskAstNodePtr cond, TeskAstNodePtr body);
    // The expression switched on; evalCases receives its evaluated result separately, as the
    // selector.
    const TeskAstNode* cond() const { return slot(0); }
    // The body as a list, or null if it is not one. Try this and singleCase in turn to cover both
    // forms of body.
    const TeskStmtList* cases() const;
    const TeskCaseEntry* singleCase() const;
    // Repeats the run-time cast on each call, so code that needs the entry as well can call
    // singleCase once and test the result.
    bool isSingleCase() const { return singleCase() != nullptr; }
    // Looks only at whether a body is present, not at its kind. It is true for a list without
    // entries and for a body that is neither a list nor a case entry.
    bool hasCases() const { return slot(1) != nullptr; }

    // The entries of the body evaluated for the switch's evaluation, one
    // result per entry: handed to the evaluator's `evalCases`.
    std::vector<TeskEvalResult> evalCases(const TeskAstEvaluator& evaluator,
                                          const TeskScope& switchScope,
                                          const TeskEvalResult& selector,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state) const;
};

// One entry of a switch. Its label has three states: absent for the default entry, a value, or
// some other node that cannot be used as a value.
class TeskCaseEntry : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskCaseEntry);

  public:
    // An empty label is the default entry.
    TeskCaseEntry(EValueCategory category, int line, EDirection direction, VarType type,
                  TeskAstNodePtr label, TeskAstNodePtr body);
    // The label when it is a value, else null.
    const TeskValue* label() const;
    // Tests the slot itself, so it is also true for a label that is not a value. Use this, and not
    // label, to recognise the default entry.
    bool hasLabel() const { return slot(0) != nullptr; }
    // False for the default entry as well, so a check for a bad label has to combine it with
    // hasLabel: a label that is a variable gives hasLabel true and validLabel false.
    bool validLabel() const { return label() != nullptr; }
    // Null when the entry was built without a body.
    const TeskAstNode* body() const { return slot(1); }
};

// The parameters and slots follow the order of the loop header, with the body last.
class TeskForLoop : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskForLoop);

  public:
    TeskForLoop(EValueCategory category, int line, EDirection direction, VarType type,
                TeskAstNodePtr init, TeskAstNodePtr cond, TeskAstNodePtr incr, TeskAstNodePtr body);
    const TeskAstNode* init() const { return slot(0); }
    // Null when the node was built without a condition, so test it before evaluating.
    const TeskAstNode* cond() const { return slot(1); }
    const TeskAstNode* incr() const { return slot(2); }
    const TeskAstNode* body() const { return slot(3); }
};

// Has the same accessors as TeskDoWhile; the class alone records that the test comes before the
// body.
class TeskWhileLoop : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskWhileLoop);

  public:
    TeskWhileLoop(EValueCategory category, int line, EDirection direction, VarType type,
                  TeskAstNodePtr cond, TeskAstNodePtr body);
    const TeskAstNode* cond() const { return slot(0); }
    const TeskAstNode* body() const { return slot(1); }
};

// The body runs before the first test.
class TeskDoWhile : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskDoWhile);

  public:
    // Takes the condition first, as TeskWhileLoop does, and not in the order in which the parts
    // run. Both parameters have the same type, so the compiler would not notice an exchange.
    TeskDoWhile(EValueCategory category, int line, EDirection direction, VarType type,
                TeskAstNodePtr cond, TeskAstNodePtr body);
    const TeskAstNode* cond() const { return slot(0); }
    const TeskAstNode* body() const { return slot(1); }
};

// `cond` is the repeat count.
class TeskRepeat : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskRepeat);

  public:
    TeskRepeat(EValueCategory category, int line, EDirection direction, VarType type,
               TeskAstNodePtr cond, TeskAstNodePtr body);
    // Named like the loop conditions because it uses the same slot, but it is read as a number and
    // not as true or false.
    const TeskAstNode* cond() const { return slot(0); }
    const TeskAstNode* body() const { return slot(1); }
};

// cond ? ifBody : elseBody
class TeskCondExpr : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskCondExpr);

  public:
    TeskCondExpr(EValueCategory category, int line, EDirection direction, VarType type,
                 TeskAstNodePtr cond, TeskAstNodePtr ifBody, TeskAstNodePtr elseBody);
    // Selects between the two operands below, which have the same slots as the branches of
    // TeskIfElse.
    const TeskAstNode* cond() const { return slot(0); }
    const TeskAstNode* ifBody() const { return slot(1); }
    const TeskAstNode* elseBody() const { return slot(2); }
};

// Holds no link to the loop it belongs to; that has to come from the surroundings in which it is
// evaluated.
class TeskContinueStatement : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskContinueStatement);

  public:
    TeskContinueStatement(EValueCategory category, int line, EDirection direction, VarType type);
};

// Like TeskContinueStatement it has no children and does not record which enclosing statement it
// leaves.
class TeskBreakStatement : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskBreakStatement);

  public:
    TeskBreakStatement(EValueCategory category, int line, EDirection direction, VarType type);
};

// `expr` is empty for a bare return.
class TeskReturnStatement : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskReturnStatement);

  public:
    TeskReturnStatement(EValueCategory category, int line, EDirection direction, VarType type,
                        TeskAstNodePtr expr);
    // Null is a valid result here and means that no value is returned.
    const TeskAstNode* expr() const { return slot(0); }
};

// Unary minus.
class TeskNeg : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskNeg);

  public:
    TeskNeg(EValueCategory category, int line, EDirection direction, VarType type,
            TeskAstNodePtr expr);
    // The operand alone, without the sign; the negation is expressed by the class of this node.
    const TeskAstNode* expr() const { return slot(0); }
};

// Unary plus.
class TeskPos : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskPos);

  public:
    TeskPos(EValueCategory category, int line, EDirection direction, VarType type,
            TeskAstNodePtr expr);
    // The plus is kept as a node of its own, so the tree still shows it.
    const TeskAstNode* expr() const { return slot(0); }
};

// Bitwise inversion ~.
class TeskInv : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskInv);

  public:
    TeskInv(EValueCategory category, int line, EDirection direction, VarType type,
            TeskAstNodePtr expr);
    // The operand before its bits are inverted.
    const TeskAstNode* expr() const { return slot(0); }
};

// Logical not !.
class TeskNotExpr : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskNotExpr);

  public:
    TeskNotExpr(EValueCategory category, int line, EDirection direction, VarType type,
                TeskAstNodePtr expr);
    // The operand before the negation, which is logical here and bitwise in TeskInv.
    const TeskAstNode* expr() const { return slot(0); }
};

// A command with no operands. It is a real node, so it can fill a place in the tree where a null
// pointer would mean an absent child.
class TeskNoCmd : public TeskCommand {
    TARVEK_TESK_NODE_MEMBERS(TeskNoCmd);

  public:
    TeskNoCmd(EValueCategory category, int line, EDirection direction, VarType type);
};

}  // namespace tarvek
