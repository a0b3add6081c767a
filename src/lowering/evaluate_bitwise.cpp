// Evaluation of the bitwise operators & | ^ and the logical operators && ||.
// The bitwise ones work on 32-bit integers: two compile-time operands fold,
// a var operand is combined in a fresh register. The logical ones do not
// short-circuit: both operands are turned into 0 or 1 and combined as & and
// | combine them. The exclusive or has no instruction on the sequencer and
// is refused.

#include <cstdint>
#include <string>

#include "asm/asm_commands.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/operator_support.hpp"

namespace tarvek {

namespace {

using namespace operators;

// Passed down through the helpers so that & and | share one path; it picks the instruction, the
// refusal message, and which boolean constant decides the result alone.
enum class Bitwise { And, Or };

ErrorMessageT refusal(Bitwise op) {
    return op == Bitwise::And ? ErrorMessageT::MSG_143 : ErrorMessageT::MSG_144;
}

bool isBool(const EvalResults& operand) {
    return subTypeOf(operand) == VarSubType::Bool;
}

// A new result with the operand's values and records, the records moved
// when the operand is spare.
TeskEvalResult copyOperand(const EvalResults& operand, FrontendLoweringState& state) {
    // The values are copied because the caller's operand is const and is still needed for the text
    // of the whole expression.
    auto copy = std::make_shared<EvalResults>();
    copy->values = operand.values;
    takeRecords(*copy, operand, state);
    return copy;
}

// A var `v` combined with a compile-time boolean `k`: with "and true" and
// "or false" the result is v as a boolean; with "and false" and "or true"
// it is k alone, and v's instructions are left out.
TeskEvalResult withBoolConstant(Bitwise op, const EvalResults& v, const EvalResults& k,
                                const TeskScope& scope, FrontendLoweringContext& context,
                                FrontendLoweringState& state) {
    auto result = std::make_shared<EvalResults>();
    const bool constant = k.getValue().toBool();
    // True for "and true" and "or false", where the constant changes nothing and v decides. Since
    // v is made a boolean first, x & (1 < 2) with x = 6 gives 1, whereas combining the bits of 6
    // and 1 would give 0.
    if (constant == (op == Bitwise::And)) {
        // The conversion works on a copy, so v itself keeps its values. The register it ends up in
        // need not be v's, which is why the result takes its register from the converted copy.
        const TeskEvalResult boolean = valueToBool(copyOperand(v, state), scope, context);
        result->asmList = std::move(boolean->asmList);
        result->setValue(VarType::Var, combine(subTypeOf(*boolean), subTypeOf(k)), Value(),
                         registerOf(*boolean).index);
    } else {
        // The result is a compile-time value of k's kind, without a register or instructions, so
        // later operators can fold it further.
        result->setValue(kindOf(k), VarSubType::Bool, k.getValue());
    }
    return result;
}

// The kinds of the operands choose the path: one var and one constant, two vars, or two constants,
// which fold. A pair that fits none of these is refused at the end. Each path returns a result
// object, empty after a refusal, so callers can set its text without a null check.
TeskEvalResult evalBitwise(Bitwise op, const EvalResults& lhs, const EvalResults& rhs,
                           const TeskScope& scope, FrontendLoweringContext& context,
                           FrontendLoweringState& state) {
    auto result = std::make_shared<EvalResults>();
    const VarType left = kindOf(lhs);
    const VarType right = kindOf(rhs);
    const VarSubType subType = combine(subTypeOf(lhs), subTypeOf(rhs));
    const AsmCommands& commands = *context.asmCommands;
    // Serves both operand orders, since & and | give the same result either way round; the caller
    // just passes the var first. The records of v go in before the new instruction, which reads
    // the register they fill.
    const auto withConstant = [&](const EvalResults& v, const EvalResults& k) {
        const AsmRegister r(scope->getRegisterNumber());
        result->setValue(VarType::Var, subType, Value(), r.index);
        takeRecords(*result, v, state);
        appendRecords(*result, op == Bitwise::And ? commands.andi(r, registerOf(v), k.getValue())
                                                  : commands.ori(r, registerOf(v), k.getValue()));
        return result;
    };

    if (!isSingle(lhs)) {
        reportError(context, refusal(op), str(left), str(right));
        return result;
    }
    const auto numeric = [](VarType kind) { return kind == VarType::Var || isCompileTime(kind); };
    // Tested before any value is turned into an integer. Pairs with another kind of operand skip
    // the test and get the refusal message for their kinds instead.
    if (numeric(left) && numeric(right) && refuseNaN(lhs, rhs, context)) {
        return result;
    }
    if (left == VarType::Var && isCompileTime(right)) {
        // A boolean constant needs no bitwise instruction, as it either leaves the var to decide
        // or decides alone; a plain number is combined bit by bit.
        return isBool(rhs) ? withBoolConstant(op, lhs, rhs, scope, context, state)
                           : withConstant(lhs, rhs);
    }
    if (isCompileTime(left) && right == VarType::Var) {
        return isBool(lhs) ? withBoolConstant(op, rhs, lhs, scope, context, state)
                           : withConstant(rhs, lhs);
    }
    // andr and orr combine into their first register, so the left value is copied to a fresh one
    // and both variables stay as they were. With 6 and 3 for &, r holds 6 and then 2. The records
    // of both operands must come before the copy, as they compute what it and the next instruction
    // read.
    if (left == VarType::Var && right == VarType::Var) {
        const AsmRegister r(scope->getRegisterNumber());
        result->setValue(VarType::Var, subType, Value(), r.index);
        takeRecords(*result, lhs, state);
        takeRecords(*result, rhs, state);
        appendRecords(*result, commands.addi(r, registerOf(lhs), Immediate(0)));
        appendRecord(*result, op == Bitwise::And ? commands.andr(r, registerOf(rhs))
                                                 : commands.orr(r, registerOf(rhs)));
        return result;
    }
    if (isCompileTime(left) && isCompileTime(right)) {
        const std::int32_t a = lhs.getValue().toInt();
        const std::int32_t b = rhs.getValue().toInt();
        // A negative operand is reported, but the fold goes on with its two's complement bits: -1
        // & 6 still yields 6.
        if (a < 0 || b < 0) {
            reportError(context, ErrorMessageT::MSG_256, a, b);
        }
        result->setValue(combine(left, right), subType,
                         Value(static_cast<std::int32_t>(op == Bitwise::And ? a & b : a | b)));
        return result;
    }
    // Reached when an operand is neither a var nor a compile-time number, so the message names
    // both kinds.
    reportError(context, refusal(op), str(left), str(right));
    return result;
}

// The operands of && and ||: each turned into 0 or 1 unless it is a
// boolean already.
TeskEvalResult evalLogical(Bitwise op, const EvalResults& lhs, const EvalResults& rhs,
                           const TeskScope& scope, FrontendLoweringContext& context,
                           FrontendLoweringState& state) {
    // The conversion is what sets && apart from &: 4 & 3 has no common bit and gives 0, but 4 && 3
    // becomes 1 & 1 and gives 1. An operand that is already one boolean is only copied, which
    // spares the conversion.
    const auto boolean = [&](const EvalResults& operand) {
        TeskEvalResult copy = copyOperand(operand, state);
        if (isSingle(operand) && isBool(operand)) {
            return copy;
        }
        return valueToBool(std::move(copy), scope, context);
    };
    // The left operand is converted first, keeping its instructions ahead of the right one's.
    const TeskEvalResult a = boolean(lhs);
    const TeskEvalResult b = boolean(rhs);
    // Both are this operation's own, so both may give their records up.
    const SpareOperands spare(state, a, b);
    // The spare mark is still in force during this call, so the records of a and b can be moved
    // into the result instead of copied.
    return evalBitwise(op, *a, *b, scope, context, state);
}

}  // namespace

TeskEvalResult LoweringEvaluator::operate(const TeskAndExpr&, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    // The unnamed node parameter only selects the overload; the operands arrive evaluated. The
    // text is set afterwards on whatever came back, so a refused operation has its text too.
    auto result = evalBitwise(Bitwise::And, lhs, rhs, scope, context, state);
    result->text = operatorText(lhs, " & ", rhs, state);
    return result;
}

TeskEvalResult LoweringEvaluator::operate(const TeskOrExpr&, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    auto result = evalBitwise(Bitwise::Or, lhs, rhs, scope, context, state);
    result->text = operatorText(lhs, " | ", rhs, state);
    return result;
}

TeskEvalResult LoweringEvaluator::operate(const TeskXorExpr&, const TeskScope&,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    // Refused whatever the operands are, even two constants that could be folded. The result has a
    // text but no value, so the surrounding expression can still be described.
    reportError(context, ErrorMessageT::MSG_245);
    auto result = newResult();
    result->text = operatorText(lhs, " ^ ", rhs, state);
    return result;
}

TeskEvalResult LoweringEvaluator::operate(const TeskLogAnd&, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    // The text comes from the original operands, not from the 0 or 1 copies that are combined.
    auto result = evalLogical(Bitwise::And, lhs, rhs, scope, context, state);
    result->text = operatorText(lhs, " && ", rhs, state);
    return result;
}

TeskEvalResult LoweringEvaluator::operate(const TeskLogOr&, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    // Both operands have been evaluated by now, so a true left side does not keep the right one
    // from being lowered; at most its instructions are dropped from the result.
    auto result = evalLogical(Bitwise::Or, lhs, rhs, scope, context, state);
    result->text = operatorText(lhs, " || ", rhs, state);
    return result;
}

}  // namespace tarvek
