/*
 * Builds the command nodes by moving their child pointers into one ordered slot list, which the
 * TeskCommand base receives; nodes without operands pass no list. The accessors in the header read
 * these slots by number, so the argument order in each slotsOf call and the numbers there have to
 * change together. One macro, used once after each class's constructor, supplies the copying, swap
 * and shared members. The switch and case nodes also look at the class of a stored child at run
 * time, because their constructors accept nodes of any kind.
 */
#include "frontend/tesk_ast_commands.hpp"

#include <utility>

#include "frontend/tesk_ast_node_members.hpp"

namespace tarvek {

namespace {

// Packs the given pointers into a slot list, the first argument becoming slot 0. A null pointer is
// stored like any other, so later children keep their positions: slotsOf(cond, nullptr) gives two
// slots, the second one empty. A braced initializer list would not do here, since its elements are
// const and could not be moved out.
template <typename... Nodes>
TeskAstSlots slotsOf(Nodes... nodes) {
    TeskAstSlots slots;
    // The pack size is the final length, for example 4 for a for loop, so the pushes below never
    // reallocate. The comma fold after it runs left to right, which is what ties argument order to
    // slot order.
    slots.reserve(sizeof...(nodes));
    (slots.push_back(std::move(nodes)), ...);
    return slots;
}

}  // namespace

// Copy constructor, swap and the shared members of a command class.
#define TARVEK_DEFINE_TESK_COMMAND(Class, Text)                                        \
    Class::Class(const Class& other) = default;                                        \
    Class::Class(const Class& other, WithoutChildren tag) : TeskCommand(other, tag) {} \
    void Class::swap(Class& other) noexcept {                                          \
        TeskCommand::swap(other);                                                      \
    }                                                                                  \
    TARVEK_DEFINE_TESK_NODE_MEMBERS(Class, Text)

// The pointers are taken by value and moved on, so the new node owns both children.
TeskIfCondition::TeskIfCondition(EValueCategory category, int line, EDirection direction,
                                 VarType type, TeskAstNodePtr cond, TeskAstNodePtr ifBody)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(cond), std::move(ifBody))) {}
// The swap and the WithoutChildren constructor in this macro forward to TeskCommand alone. A field
// added to a command class would be covered by the defaulted copy constructor, but not by these
// two.
TARVEK_DEFINE_TESK_COMMAND(TeskIfCondition, "IfCondition")

TeskIfElse::TeskIfElse(EValueCategory category, int line, EDirection direction, VarType type,
                       TeskAstNodePtr cond, TeskAstNodePtr ifBody, TeskAstNodePtr elseBody)
    : TeskCommand(category, line, direction, type,
                  slotsOf(std::move(cond), std::move(ifBody), std::move(elseBody))) {}
// Shares slots 0 and 1 with TeskIfCondition and adds the else branch as slot 2.
TARVEK_DEFINE_TESK_COMMAND(TeskIfElse, "IfElse")

TeskSwitchCase::TeskSwitchCase(EValueCategory category, int line, EDirection direction,
                               VarType type, TeskAstNodePtr cond, TeskAstNodePtr body)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(cond), std::move(body))) {}
// The constructor does not check what kind of node the body is; cases and singleCase find that out
// when they are called.
TARVEK_DEFINE_TESK_COMMAND(TeskSwitchCase, "SwitchCase")

std::vector<TeskEvalResult> TeskSwitchCase::evalCases(const TeskAstEvaluator& evaluator,
                                                      const TeskScope& switchScope,
                                                      const TeskEvalResult& selector,
                                                      FrontendLoweringContext& context,
                                                      FrontendLoweringState& state) const {
    // Passing *this gives the evaluator the whole switch node, and the results come back
    // unchanged.
    return evaluator.evalCases(*this, switchScope, selector, context, state);
}

// Null when the body is absent and also when it is another kind of node, such as a lone case
// entry. A null result therefore does not prove that the switch is empty; hasCases tells that.
const TeskStmtList* TeskSwitchCase::cases() const {
    return dynamic_cast<const TeskStmtList*>(slot(1));
}

// The counterpart of cases for a body that is one entry without a list around it. For a body that
// is neither kind both return null, while hasCases is still true.
const TeskCaseEntry* TeskSwitchCase::singleCase() const {
    return dynamic_cast<const TeskCaseEntry*>(slot(1));
}

// A null label is kept as an empty slot 0, so the body stays in slot 1 for default entries too.
TeskCaseEntry::TeskCaseEntry(EValueCategory category, int line, EDirection direction, VarType type,
                             TeskAstNodePtr label, TeskAstNodePtr body)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(label), std::move(body))) {}
TARVEK_DEFINE_TESK_COMMAND(TeskCaseEntry, "CaseEntry")

const TeskValue* TeskCaseEntry::label() const {
    // The cast gives null for an absent label and for a label that is not a TeskValue, so null
    // alone does not identify the default entry.
    return dynamic_cast<const TeskValue*>(slot(0));
}

// Each part has a fixed slot even when it is missing: with null init, cond and incr, the body is
// still slot 3.
TeskForLoop::TeskForLoop(EValueCategory category, int line, EDirection direction, VarType type,
                         TeskAstNodePtr init, TeskAstNodePtr cond, TeskAstNodePtr incr,
                         TeskAstNodePtr body)
    : TeskCommand(category, line, direction, type,
                  slotsOf(std::move(init), std::move(cond), std::move(incr), std::move(body))) {}
// The converter takes the four parts into named variables before the call, because function
// arguments have no fixed evaluation order.
TARVEK_DEFINE_TESK_COMMAND(TeskForLoop, "ForLoop")

TeskWhileLoop::TeskWhileLoop(EValueCategory category, int line, EDirection direction, VarType type,
                             TeskAstNodePtr cond, TeskAstNodePtr body)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(cond), std::move(body))) {}
// The condition is slot 0 and the body slot 1, the layout also used by TeskDoWhile and TeskRepeat.
TARVEK_DEFINE_TESK_COMMAND(TeskWhileLoop, "WhileLoop")

TeskDoWhile::TeskDoWhile(EValueCategory category, int line, EDirection direction, VarType type,
                         TeskAstNodePtr cond, TeskAstNodePtr body)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(cond), std::move(body))) {}
// The condition comes first here although the body runs first. The parse node has them the other
// way round, and the converter exchanges them before calling this constructor.
TARVEK_DEFINE_TESK_COMMAND(TeskDoWhile, "DoWhile")

TeskRepeat::TeskRepeat(EValueCategory category, int line, EDirection direction, VarType type,
                       TeskAstNodePtr cond, TeskAstNodePtr body)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(cond), std::move(body))) {}
// Slot 0 holds a count here, not a condition to test again on each pass.
TARVEK_DEFINE_TESK_COMMAND(TeskRepeat, "Repeat")

TeskCondExpr::TeskCondExpr(EValueCategory category, int line, EDirection direction, VarType type,
                           TeskAstNodePtr cond, TeskAstNodePtr ifBody, TeskAstNodePtr elseBody)
    : TeskCommand(category, line, direction, type,
                  slotsOf(std::move(cond), std::move(ifBody), std::move(elseBody))) {}
// Has the same three slots as TeskIfElse; the separate class is what tells an expression from a
// statement.
TARVEK_DEFINE_TESK_COMMAND(TeskCondExpr, "CondExpr")

TeskContinueStatement::TeskContinueStatement(EValueCategory category, int line,
                                             EDirection direction, VarType type)
    : TeskCommand(category, line, direction, type) {}
// No slot list is passed, as there is no operand to keep.
TARVEK_DEFINE_TESK_COMMAND(TeskContinueStatement, "ContinueStatement")

TeskBreakStatement::TeskBreakStatement(EValueCategory category, int line, EDirection direction,
                                       VarType type)
    : TeskCommand(category, line, direction, type) {}
TARVEK_DEFINE_TESK_COMMAND(TeskBreakStatement, "BreakStatement")

TeskReturnStatement::TeskReturnStatement(EValueCategory category, int line, EDirection direction,
                                         VarType type, TeskAstNodePtr expr)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(expr))) {}
// A bare return still gets one slot, holding null, so slot 0 exists in either form.
TARVEK_DEFINE_TESK_COMMAND(TeskReturnStatement, "ReturnStatement")

TeskNeg::TeskNeg(EValueCategory category, int line, EDirection direction, VarType type,
                 TeskAstNodePtr expr)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(expr))) {}
// The four unary nodes from here on store their operand alike in slot 0, and only the class says
// which operation applies.
TARVEK_DEFINE_TESK_COMMAND(TeskNeg, "Neg")

TeskPos::TeskPos(EValueCategory category, int line, EDirection direction, VarType type,
                 TeskAstNodePtr expr)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(expr))) {}
TARVEK_DEFINE_TESK_COMMAND(TeskPos, "Pos")

TeskInv::TeskInv(EValueCategory category, int line, EDirection direction, VarType type,
                 TeskAstNodePtr expr)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(expr))) {}
TARVEK_DEFINE_TESK_COMMAND(TeskInv, "Inv")

TeskNotExpr::TeskNotExpr(EValueCategory category, int line, EDirection direction, VarType type,
                         TeskAstNodePtr expr)
    : TeskCommand(category, line, direction, type, slotsOf(std::move(expr))) {}
TARVEK_DEFINE_TESK_COMMAND(TeskNotExpr, "NotExpr")

TeskNoCmd::TeskNoCmd(EValueCategory category, int line, EDirection direction, VarType type)
    : TeskCommand(category, line, direction, type) {}
// Keeps just the common fields, such as line and type, for a command without operands.
TARVEK_DEFINE_TESK_COMMAND(TeskNoCmd, "NoCmd")

#undef TARVEK_DEFINE_TESK_COMMAND

}  // namespace tarvek
