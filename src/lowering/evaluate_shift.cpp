// Evaluation of the shift operators << and >>. Two compile-time operands
// fold in 32-bit integers; otherwise the value is shifted one bit at a time
// (the sequencer's SSL and SSR): a constant count as that many single
// shifts, a run-time count as a counting loop. A negative count shifts the
// other way; only the count's magnitude modulo 32 counts, except that the
// run-time loop shifts at least once for any count that is not zero.

#include <cstdint>
#include <string>

#include "asm/asm_commands.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/operator_support.hpp"

namespace tarvek {

namespace {

using namespace operators;

const AsmRegister r0(0);

// The number of single shifts of a count: its magnitude, low five bits.
std::uint32_t shiftAmount(std::int32_t count) {
    const auto bits = static_cast<std::uint32_t>(count);
    return (count < 0 ? 0u - bits : bits) & 31u;
}

// `value` shifted by `amount` (0 to 31) bits; to the right with the sign
// copied in, to the left dropping the high bits.
std::int32_t shiftFolded(std::int32_t value, std::uint32_t amount, bool right) {
    if (amount == 0) {
        return value;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    if (right) {
        const std::uint32_t shifted = bits >> amount;
        const std::uint32_t sign = value < 0 ? ~(~0u >> amount) : 0u;
        return static_cast<std::int32_t>(shifted | sign);
    }
    return static_cast<std::int32_t>(bits << amount);
}

TeskEvalResult evalShift(const EvalResults& lhs, const EvalResults& rhs, const TeskScope& scope,
                         bool right, FrontendLoweringContext& context,
                         FrontendLoweringState& state) {
    auto result = std::make_shared<EvalResults>();
    const VarType left = kindOf(lhs);
    const VarType countKind = kindOf(rhs);
    const VarSubType subType = combine(subTypeOf(lhs), subTypeOf(rhs));
    const auto refuse = [&] {
        reportError(context, ErrorMessageT::MSG_214, str(left), str(countKind));
        return result;
    };

    const bool folds = isCompileTime(left) && isCompileTime(countKind);
    if ((folds || left == VarType::Var || countKind == VarType::Var) &&
        refuseNaN(lhs, rhs, context)) {
        return result;
    }
    if (folds) {
        const std::int32_t value = lhs.getValue().toInt();
        const std::int32_t count = rhs.getValue().toInt();
        const bool toTheRight = right != (count < 0);
        result->setValue(combine(left, countKind), subType,
                         Value(shiftFolded(value, shiftAmount(count), toTheRight)));
        return result;
    }
    if (left != VarType::Var && countKind != VarType::Var) {
        return refuse();
    }

    const AsmCommands& commands = *context.asmCommands;
    takeRecords(*result, lhs, state);
    takeRecords(*result, rhs, state);
    const AsmRegister r(scope->getRegisterNumber());
    result->setValue(VarType::Var, subType, Value(), r.index);

    AsmRegister source;
    if (left == VarType::Var) {
        source = registerOf(lhs);
    } else if (isCompileTime(left)) {
        source = AsmRegister(scope->getRegisterNumber());
        appendRecords(*result, commands.addi(source, r0, lhs.getValue()));
    } else {
        return refuse();
    }

    const auto shift = [&](bool toTheRight) {
        return toTheRight ? commands.ssr(r) : commands.ssl(r);
    };

    if (left == VarType::Var && isCompileTime(countKind)) {
        const std::int32_t count = rhs.getValue().toInt();
        const bool toTheRight = right != (count < 0);
        appendRecords(*result, commands.addi(r, source, Immediate(0)));
        for (std::uint32_t i = shiftAmount(count); i > 0; --i) {
            appendRecord(*result, shift(toTheRight));
        }
        return result;
    }
    if (countKind != VarType::Var) {
        return refuse();
    }

    // A run-time count n: a positive one runs the second loop n & 31 times
    // in the operator's direction, a negative one the first loop -n & 31
    // times in the other; each loop tests its counter after the shift.
    const AsmRegister n = registerOf(rhs);
    appendRecords(*result, commands.addi(r, source, Immediate(0)));
    const std::string positive = scope->newLabel("shift");
    const std::string end = scope->newLabel("end");
    appendRecord(*result, commands.brgz(n, positive, false));
    appendRecord(*result, commands.brz(n, end, false));
    const AsmRegister t(scope->getRegisterNumber());
    appendRecord(*result, commands.asmZero(t));
    appendRecord(*result, commands.subr(t, n));
    appendRecords(*result, commands.andi(t, t, Immediate(31)));
    const std::string negativeLoop = scope->newLabel("iloop");
    appendRecord(*result, commands.asmLabel(negativeLoop));
    appendRecord(*result, shift(!right));
    appendRecords(*result, commands.addi(t, t, Immediate(-1)));
    appendRecord(*result, commands.brgz(t, negativeLoop, false));
    appendRecord(*result, commands.brz(r0, end, false));
    appendRecord(*result, commands.asmLabel(positive));
    appendRecords(*result, commands.andi(t, n, Immediate(31)));
    const std::string positiveLoop = scope->newLabel("loop");
    appendRecord(*result, commands.asmLabel(positiveLoop));
    appendRecord(*result, shift(right));
    appendRecords(*result, commands.addi(t, t, Immediate(-1)));
    appendRecord(*result, commands.brgz(t, positiveLoop, false));
    appendRecord(*result, commands.asmLabel(end));
    return result;
}

}  // namespace

TeskEvalResult LoweringEvaluator::operate(const TeskShiftR&, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    auto result = evalShift(lhs, rhs, scope, true, context, state);
    result->text = operatorText(lhs, " >> ", rhs, state);
    return result;
}

TeskEvalResult LoweringEvaluator::operate(const TeskShiftL&, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    auto result = evalShift(lhs, rhs, scope, false, context, state);
    result->text = operatorText(lhs, " << ", rhs, state);
    return result;
}

}  // namespace tarvek
