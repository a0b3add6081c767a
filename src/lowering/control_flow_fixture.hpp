/*
 * Lowers small test programs with just enough operators to drive loop counters and conditions.
 * FlowLowering parses a text, converts it to a tree and passes it with its FlowEvaluator to the
 * lowering facade. The evaluator's operators fold numbers or write variables back to the scope,
 * which is how a counter changes between unrolled iterations. Scopes, messages and built-ins
 * belong to the fixture object, so successive calls on one object build on each other.
 */
#pragma once

// Test helpers for the control-flow statements: the lowering evaluator with
// a few operators on compile-time operands (assignment, + and -, the
// comparisons, ++ and --) and the assignment of vars, enough to write loop
// conditions and counters; built-ins "mark" (one instruction, WTRIGI of its
// first argument) and "play" (a play placeholder with its play node).

#include <memory>
#include <string>
#include <vector>

#include "asm/asm_commands.hpp"
#include "asm/node.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/lowering_fixture.hpp"
#include "value/resources_exception.hpp"

namespace tarvek::testing {

// Declaring any `operate` here would hide the base class's overloads of that name; the using
// declaration keeps them visible, so operators not overridden below still reach the base.
class FlowEvaluator : public LoweringEvaluator {
  public:
    using LoweringEvaluator::evaluate;
    using LoweringEvaluator::operate;

    // The target is looked up by the text of the left operand, so that operand has to be a plain
    // variable name.
    TeskEvalResult operate(const TeskAssign&, const TeskScope& scope,
                           FrontendLoweringContext& context, FrontendLoweringState&,
                           const EvalResults& lhs, const EvalResults& rhs) const override {
        auto result = std::make_shared<EvalResults>();
        result->text = lhs.text + " = " + rhs.text;
        // Without exactly one value on each side nothing is written, and the result carries only
        // its text.
        if (lhs.values.size() != 1 || rhs.values.size() != 1) {
            return result;
        }
        const EvalResultValue& target = lhs.values.front();
        const EvalResultValue& value = rhs.values.front();
        try {
            switch (target.type) {
                case VarType::Var:
                    // The right side's instructions go first, since the copy that follows may read
                    // the register they fill.
                    result->asmList.append(rhs.asmList);
                    // A var is copied by adding 0 to its register. Assigning 5 to x in R1 adds 5
                    // to register 0 and stores the sum in R1, which relies on register 0 reading
                    // as zero.
                    result->asmList.append(
                        value.type == VarType::Var
                            ? context.asmCommands->addi(target.reg, value.reg, 0)
                            : context.asmCommands->addi(target.reg, AsmRegister(0), value.value));
                    // The scope is told only that the var was written; its value is known at run
                    // time.
                    scope->updateVar(lhs.text);
                    result->setValue(VarType::Var, static_cast<int>(target.reg));
                    break;
                case VarType::CVar:
                    // A compile-time target changes in the scope during lowering and emits no
                    // instruction, so the next evaluation of a loop condition can see the new
                    // number.
                    scope->updateCvar(lhs.text, value.value.toDouble(), VarSubType::None);
                    result->setValue(VarType::CVar, VarSubType::None,
                                     Value(value.value.toDouble()));
                    break;
                case VarType::Const:
                    scope->updateConst(lhs.text, value.value.toDouble(), VarSubType::None, false);
                    result->setValue(VarType::Const, VarSubType::None,
                                     Value(value.value.toDouble()));
                    break;
                case VarType::String:
                    scope->updateString(lhs.text, value.value.toString(), VarSubType::None);
                    result->setValue(VarType::String, VarSubType::None, value.value);
                    break;
                default:
                    break;
            }
        } catch (const ResourcesException& e) {
            // The scope update comes before setValue in each case, so a refused write becomes a
            // compiler error and leaves the result without a value.
            context.messages.errorMessage(e.what());
        }
        return result;
    }

// Each use defines one overload whose expression is pasted into a lambda, so it can name only the
// doubles `a` and `b`. The comparisons convert their bool to a 32-bit integer: 2 < 3 yields the
// number 1, and 3 < 3 yields 0.
#define TARVEK_FLOW_FOLD(Class, sign, expression)                                                  \
    TeskEvalResult operate(const Class&, const TeskScope&, FrontendLoweringContext&,               \
                           FrontendLoweringState&, const EvalResults& lhs, const EvalResults& rhs) \
        const override {                                                                           \
        return fold(lhs, rhs, sign, [](double a, double b) { return Value(expression); });         \
    }
    TARVEK_FLOW_FOLD(TeskPlus, "+", a + b)
    TARVEK_FLOW_FOLD(TeskMinus, "-", a - b)
    TARVEK_FLOW_FOLD(TeskLower, "<", std::int32_t{a < b})
    TARVEK_FLOW_FOLD(TeskGreater, ">", std::int32_t{a > b})
    TARVEK_FLOW_FOLD(TeskLEqual, "<=", std::int32_t{a <= b})
    TARVEK_FLOW_FOLD(TeskEqual, "==", std::int32_t{a == b})
    TARVEK_FLOW_FOLD(TeskNEqual, "!=", std::int32_t{a != b})
#undef TARVEK_FLOW_FOLD

    TeskEvalResult operate(const TeskInc&, const TeskScope& scope, FrontendLoweringContext&,
                           FrontendLoweringState&, const EvalResults& lhs,
                           const EvalResults& rhs) const override {
        // The operand may arrive on either side, so the right one is taken when the left has no
        // values.
        return step(scope, lhs.values.empty() ? rhs : lhs, 1.0, "++");
    }
    TeskEvalResult operate(const TeskDec&, const TeskScope& scope, FrontendLoweringContext&,
                           FrontendLoweringState&, const EvalResults& lhs,
                           const EvalResults& rhs) const override {
        return step(scope, lhs.values.empty() ? rhs : lhs, -1.0, "--");
    }

  private:
    template <typename Operation>
    static TeskEvalResult fold(const EvalResults& lhs, const EvalResults& rhs, const char* sign,
                               Operation operation) {
        auto result = std::make_shared<EvalResults>();
        result->text = lhs.text + " " + sign + " " + rhs.text;
        if (lhs.values.size() != 1 || rhs.values.size() != 1) {
            return result;
        }
        const EvalResultValue& a = lhs.values.front();
        const EvalResultValue& b = rhs.values.front();
        // No code is generated for run-time operands. A test that compares or adds a var fails
        // loudly here, so run-time conditions have to be written as a bare var such as x.
        if (a.type == VarType::Var || b.type == VarType::Var) {
            throw std::logic_error("the test evaluator folds compile-time operands only");
        }
        // The type of the result is derived from both operand types, while the arithmetic is done
        // in double.
        result->setValue(combine(a.type, b.type), VarSubType::None,
                         operation(a.value.toDouble(), b.value.toDouble()));
        return result;
    }

    static TeskEvalResult step(const TeskScope& scope, const EvalResults& operand, double by,
                               const char* sign) {
        auto result = std::make_shared<EvalResults>();
        result->text = operand.text + sign;
        // Only a cvar is stepped. Any other operand yields text without a value and no error, so
        // counters in test programs must be cvars.
        if (operand.values.size() == 1 && operand.values.front().type == VarType::CVar) {
            const double value = operand.values.front().value.toDouble() + by;
            scope->updateCvar(operand.text, value, VarSubType::None);
            // The result is the updated number whichever side the operand came from: with i at 0,
            // ++ gives 1.
            result->setValue(VarType::CVar, VarSubType::None, Value(value));
        }
        return result;
    }
};

// A lowering run with the evaluator above, built-ins "mark" and "play", and
// the vars x and y (set, in registers R1 and R2) in the global scope.
struct FlowLowering : Lowering {
    FlowLowering() {
        // Both built-ins capture `this` to reach the commands, so they must not be called after
        // this object is gone.
        builtin("mark", [this](const std::vector<EvalResultValue>& args) {
            auto result = std::make_shared<EvalResults>();
            // Without an argument the trigger value is 0. Different arguments let a listing show
            // which body was emitted, and in what order.
            result->addAssembler(commands->wtrigi(args.empty() ? 0 : args[0].value.toInt()));
            return result;
        });
        builtin("play", [this](const std::vector<EvalResultValue>&) {
            auto result = std::make_shared<EvalResults>();
            result->addAssembler(commands->asmPlay({}, 0, false, false, false, -1, 0, false,
                                                   AsmRegister(), 0, AsmRegister(), 0));
            // The node is also put on the result, because loop and chain building take nodes from
            // there and not from the instruction list.
            result->node = result->asmList.back().node;
            return result;
        });
        // x is added before y, matching the registers R1 and R2 that tests expect.
        scopes.global->addVar("x", VarSubType::Arg);
        scopes.global->addVar("y", VarSubType::Arg);
    }

    // Parses, converts and lowers `text` with the loop limit `limit`.
    FrontEndLoweringFacade::Result lower(const std::string& text) {
        TeskParserContext parser;
        const TeskParseResult parsed = parseTesk(parser, text);
        // A syntax error throws instead of appearing among the messages, so a mistyped test
        // program is not taken for a lowering error.
        if (parsed.status != 0) {
            throw std::runtime_error("the test program does not parse: " + text);
        }
        // Kept in a member, so the tree outlives this call.
        tree = toTeskAst(parsed.root);
        return FrontEndLoweringFacade::lower(evaluator, scopes.global, tree.get(), messages,
                                             commands, builtins, nullptr, table, limit);
    }
    // The listing of `text` lowered.
    std::vector<std::string> code(const std::string& text) {
        // The temporary result lives until the end of the full expression, so its list is still
        // valid while the listing is made. Messages are not consulted here; a test that expects
        // errors reads them itself.
        return listing(lower(text).second->asmList);
    }

    FlowEvaluator evaluator;
    // Read at each call of lower, so a test can set a small limit first and reach the loop bound
    // with few iterations.
    std::int32_t limit = 131072;
};

}  // namespace tarvek::testing
