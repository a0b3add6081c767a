// Evaluation of the arithmetic operators + - * / %. Compile-time numbers fold
// in double precision; a var operand gets register arithmetic into a fresh
// register (a var may be multiplied by a natural number only, and not
// divided at all); two strings concatenate; waveforms are combined at
// compile time through the waveform functions. Only var operands bring
// their instructions into the result.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "asm/asm_commands.hpp"
#include "foundation/compiler_limits.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/operator_support.hpp"

namespace tarvek {

namespace {

using namespace operators;

// Register 0 is used as reading zero: k - x loads k as r0 + k.
const AsmRegister r0(0);

// Reads the operand's last entry as a double, so integer constants are folded in double precision
// as well.
double number(const EvalResults& operand) {
    return operand.getValue().toDouble();
}

// The folded number of two compile-time operands: typed as the combination
// of their types and subtypes. Finite operands whose result leaves the range
// of a double (1e308 * 10) are an error, and the result stays without value:
// an infinity or NaN would only turn into an arbitrary register value or
// length later on.
void setFolded(EvalResults& result, const EvalResults& lhs, const EvalResults& rhs, double value,
               FrontendLoweringContext& context) {
    // Both operands must be finite for the error to apply. If one is already infinite or NaN, the
    // overflow did not arise here and the value is stored as it comes.
    if (!std::isfinite(value) && std::isfinite(number(lhs)) && std::isfinite(number(rhs))) {
        context.messages.errorMessage(
            "numeric overflow: the result of the constant expression "
            "is out of the range of a double");
        return;
    }
    result.setValue(combine(kindOf(lhs), kindOf(rhs)), combine(subTypeOf(lhs), subTypeOf(rhs)),
                    Value(value));
}

// Two strings joined. A result longer than kMaxStringLength, or one that
// takes the characters the run's concatenations produced beyond
// kMaxStringBytes, is an error at the current line and stays without value:
// a loop that doubles a string would otherwise grow it until the process
// runs out of memory, and one that appends would copy ever longer texts.
void concatenate(EvalResults& result, const EvalResults& lhs, const EvalResults& rhs,
                 FrontendLoweringContext& context, FrontendLoweringState& state) {
    const std::string left = lhs.getValue().toString();
    const std::string right = rhs.getValue().toString();
    // Summed in 64 bits, so the length is known and checked before any joined text is allocated.
    const std::uint64_t length = std::uint64_t{left.size()} + right.size();
    if (length > kMaxStringLength) {
        context.messages.errorMessage(
            "string too long: concatenating gives " + std::to_string(length) +
            " characters, more than the limit of " + std::to_string(kMaxStringLength));
        return;
    }
    // Compares with what is left of the budget instead of adding to the total, so the sum cannot
    // overflow. This needs stringBytes never to exceed kMaxStringBytes, which both updates below
    // keep. With 10 characters left, a join of 10 passes and one of 11 fails.
    if (length > kMaxStringBytes - state.stringBytes) {
        context.messages.errorMessage(
            "too much string work: the concatenations of the program produce more than " +
            std::to_string(kMaxStringBytes) + " characters in all");
        // Marks the budget as used up, so a later shorter join fails too instead of fitting into
        // the rest. Joining two empty strings still passes, as 0 is not more than 0.
        state.stringBytes = kMaxStringBytes;
        return;
    }
    state.stringBytes += length;
    std::string joined;
    // Reserves the full length so that the two appends need not reallocate.
    joined.reserve(length);
    joined.append(left).append(right);
    result.setValue(VarType::String, combine(subTypeOf(lhs), subTypeOf(rhs)),
                    Value(std::move(joined)));
}

// True for a parameter of a user function that is being checked at its definition. Such an operand
// may have no waveform yet, so callers pass it through before measuring or combining it.
bool isArgument(const EvalResults& operand) {
    return subTypeOf(operand) == VarSubType::Arg;
}

// The waveform steps signal failure by a result without entries; testing this between steps stops
// a chain at the first one that failed. The pointer itself must not be null.
bool hasValue(const TeskEvalResult& result) {
    return !result->values.empty();
}

// The operator's message naming both kinds; the result stays without value.
void refuse(ErrorMessageT message, const EvalResults& lhs, const EvalResults& rhs,
            FrontendLoweringContext& context) {
    reportError(context, message, kindName(lhs), kindName(rhs));
}

// The waveform `wave` plus the constant `value` in every sample.
TeskEvalResult addConstant(const EvalResults& wave, double value, bool constantFirst,
                           FrontendLoweringContext& context) {
    // The constant has to become a waveform as long as `wave`, so without a length there is
    // nothing to build and the result stays without value.
    const std::optional<std::int64_t> length = waveformLength(wave, context);
    if (!length) {
        return std::make_shared<EvalResults>();
    }
    const TeskEvalResult constant = constWaveform(*length, value, context);
    if (!hasValue(constant)) {
        return constant;
    }
    // Keeps the operands in source order: w + 1 passes the wave first, 1 + w the constant.
    return constantFirst ? combineWaveforms("add", *constant, wave, context)
                         : combineWaveforms("add", wave, *constant, context);
}

// Chooses the case by the kinds of the two operands. The result is never an operand itself: a
// passed-through parameter is copied, so the caller can set the result's text without changing the
// operand.
TeskEvalResult add(const EvalResults& lhs, const EvalResults& rhs, const TeskScope& scope,
                   FrontendLoweringContext& context, FrontendLoweringState& state) {
    auto result = std::make_shared<EvalResults>();
    if (!isSingle(lhs)) {
        refuse(ErrorMessageT::MSG_115, lhs, rhs, context);
        return result;
    }
    const AsmCommands& commands = *context.asmCommands;
    const VarType left = kindOf(lhs);
    const VarType right = kindOf(rhs);
    // Applies where a constant would become an immediate of an instruction. It runs before a
    // register is drawn or records are taken, so a refused sum leaves neither behind.
    if (((left == VarType::Var && isCompileTime(right)) ||
         (isCompileTime(left) && right == VarType::Var)) &&
        refuseNaN(lhs, rhs, context)) {
        return result;
    }
    if (left == VarType::Var && isCompileTime(right)) {
        // The sum goes into a fresh register because the operand's register may belong to a
        // variable: x + 1 must not change x.
        const int r = scope->getRegisterNumber();
        result->setValue(VarType::Var, r);
        // The operand's records come first, as they compute the register that the addi reads.
        takeRecords(*result, lhs, state);
        appendRecords(*result, commands.addi(AsmRegister(r), registerOf(lhs), rhs.getValue()));
    } else if (isCompileTime(left) && right == VarType::Var) {
        // A sum may be swapped, so 3 + x becomes the same x + 3 with the constant as immediate.
        const int r = scope->getRegisterNumber();
        result->setValue(VarType::Var, r);
        takeRecords(*result, rhs, state);
        appendRecords(*result, commands.addi(AsmRegister(r), registerOf(rhs), lhs.getValue()));
    } else if (left == VarType::Var && right == VarType::Var) {
        const int r = scope->getRegisterNumber();
        result->setValue(VarType::Var, r);
        // Left records go in before right ones, which keeps the operands' instructions in source
        // order, and both before the sum that reads their registers.
        takeRecords(*result, lhs, state);
        takeRecords(*result, rhs, state);
        // addr adds into its first register, so the left operand is copied there by adding 0 and
        // the right one is then added: r = x, then r = r + y.
        appendRecords(*result, commands.addi(AsmRegister(r), registerOf(lhs), Immediate(0)));
        appendRecord(*result, commands.addr(AsmRegister(r), registerOf(rhs)));
    } else if (isCompileTime(left) && isCompileTime(right)) {
        setFolded(*result, lhs, rhs, number(lhs) + number(rhs), context);
    } else if (left == VarType::String && right == VarType::String) {
        concatenate(*result, lhs, rhs, context, state);
    } else if (left == VarType::Wave && right == VarType::Wave) {
        result = combineWaveforms("add", lhs, rhs, context);
    } else if (left == VarType::Wave && isCompileTime(right)) {
        // A parameter has no length to measure yet, so its copy stands for the sum.
        result = isArgument(lhs) ? std::make_shared<EvalResults>(lhs)
                                 : addConstant(lhs, number(rhs), false, context);
    } else if (isCompileTime(left) && right == VarType::Wave) {
        result = isArgument(rhs) ? std::make_shared<EvalResults>(rhs)
                                 : addConstant(rhs, number(lhs), true, context);
    } else {
        // Mixed kinds such as a string and a number end here, with an error and no value.
        refuse(ErrorMessageT::MSG_115, lhs, rhs, context);
    }
    return result;
}

// Follows the sum case by case, but the operands cannot be swapped, so a constant on the left
// needs a sequence of its own.
TeskEvalResult subtract(const EvalResults& lhs, const EvalResults& rhs, const TeskScope& scope,
                        FrontendLoweringContext& context, FrontendLoweringState& state) {
    auto result = std::make_shared<EvalResults>();
    if (!isSingle(lhs)) {
        refuse(ErrorMessageT::MSG_116, lhs, rhs, context);
        return result;
    }
    const AsmCommands& commands = *context.asmCommands;
    const VarType left = kindOf(lhs);
    const VarType right = kindOf(rhs);
    // As in the sum, tested before a register is drawn, so a refused difference emits nothing.
    if (((left == VarType::Var && isCompileTime(right)) ||
         (isCompileTime(left) && right == VarType::Var)) &&
        refuseNaN(lhs, rhs, context)) {
        return result;
    }
    if (left == VarType::Var && isCompileTime(right)) {
        // x - k is x + (-k), wrapping at 32 bits as the sequencer does.
        const std::int32_t k = rhs.getValue().toInt();
        const int r = scope->getRegisterNumber();
        result->setValue(VarType::Var, r);
        takeRecords(*result, lhs, state);
        // x - 5 emits x + (-5). The lowest value, -2147483648, negates to itself, which is still
        // right modulo 2^32.
        appendRecords(*result,
                      commands.addi(AsmRegister(r), registerOf(lhs), Immediate(wrappingNegate(k))));
    } else if (isCompileTime(left) && right == VarType::Var) {
        const int r = scope->getRegisterNumber();
        result->setValue(VarType::Var, r);
        takeRecords(*result, rhs, state);
        // Loads the constant first and then subtracts the var from it: for 10 - x with x = 3, r
        // holds 10 and then 7.
        appendRecords(*result, commands.addi(AsmRegister(r), r0, lhs.getValue()));
        appendRecord(*result, commands.subr(AsmRegister(r), registerOf(rhs)));
    } else if (left == VarType::Var && right == VarType::Var) {
        const int r = scope->getRegisterNumber();
        result->setValue(VarType::Var, r);
        takeRecords(*result, lhs, state);
        takeRecords(*result, rhs, state);
        // Copies the left operand into r, since subr subtracts from its first register and would
        // otherwise change the variable.
        appendRecords(*result, commands.addi(AsmRegister(r), registerOf(lhs), Immediate(0)));
        appendRecord(*result, commands.subr(AsmRegister(r), registerOf(rhs)));
    } else if (isCompileTime(left) && isCompileTime(right)) {
        setFolded(*result, lhs, rhs, number(lhs) - number(rhs), context);
    } else if (left == VarType::Wave && right == VarType::Wave) {
        // a - b is built as a + (-1 * b). If the scaling yields no value, its result is returned
        // and the sum is skipped.
        const TeskEvalResult negated = scaleWaveform(-1, rhs, context);
        result = hasValue(negated) ? combineWaveforms("add", lhs, *negated, context) : negated;
    } else if (left == VarType::Wave && isCompileTime(right)) {
        // A parameter of a user function checked at its definition has no
        // waveform to measure yet; it passes as in the sum.
        result = isArgument(lhs) ? std::make_shared<EvalResults>(lhs)
                                 : addConstant(lhs, -number(rhs), false, context);
    } else if (isCompileTime(left) && right == VarType::Wave) {
        // A parameter is not measured at all; the branch below copies it instead.
        const std::optional<std::int64_t> length =
            isArgument(rhs) ? std::nullopt : waveformLength(rhs, context);
        if (isArgument(rhs)) {
            result = std::make_shared<EvalResults>(rhs);
        } else if (length) {
            // k - w becomes a constant waveform of w's length plus w scaled by -1. A constant
            // without value is handed on as `negated` and so becomes the result, with no further
            // step run.
            const TeskEvalResult constant = constWaveform(*length, number(lhs), context);
            const TeskEvalResult negated =
                hasValue(constant) ? scaleWaveform(-1, rhs, context) : constant;
            result =
                hasValue(negated) ? combineWaveforms("add", *constant, *negated, context) : negated;
        }
    } else {
        refuse(ErrorMessageT::MSG_116, lhs, rhs, context);
    }
    return result;
}

// The var operand `v` times the compile-time natural number `k`, as a
// shift-and-add sequence over the bits of k.
TeskEvalResult multiplyVar(const EvalResults& v, const EvalResults& k, const TeskScope& scope,
                           FrontendLoweringContext& context, FrontendLoweringState& state) {
    auto result = std::make_shared<EvalResults>();
    const double factor = number(k);
    // Written as a negated equality so that NaN, which equals nothing, is refused along with
    // fractions such as 2.5; the second test refuses negative factors.
    if (!(factor == std::floor(factor)) || factor < 0) {
        reportError(context, ErrorMessageT::MSG_138);
        return result;
    }
    // Comes after the factor test, so an unusable factor is reported for a parameter too. No
    // register is drawn and no multiplication is emitted here; the copy of v stands for the
    // product.
    if (isArgument(v) || isArgument(k)) {
        return std::make_shared<EvalResults>(v);
    }
    const auto n = static_cast<std::uint32_t>(k.getValue().toInt());
    const AsmCommands& commands = *context.asmCommands;
    const AsmRegister r(scope->getRegisterNumber());
    // This register is read again for every set bit after the first, so the running product has to
    // live in a different one.
    const AsmRegister vr = registerOf(v);
    result->setValue(VarType::Var, r.index);
    takeRecords(*result, v, state);
    // Zero has no set bit, so the loop would emit nothing and leave r without a defined content.
    if (n == 0) {
        appendRecord(*result, commands.asmZero(r));
        return result;
    }
    bool started = false;
    // Goes from the highest bit down, doubling the running product at each step and adding v where
    // the bit is set. For n = 5, binary 101: bit 2 copies v, bit 1 doubles it to 2v, bit 0 doubles
    // to 4v and adds v, giving 5v.
    for (int bit = 31; bit >= 0; --bit) {
        const bool set = ((n >> bit) & 1u) != 0;
        // Leading zero bits emit nothing, as r has no content to shift yet. The first set bit
        // copies v into it, so n = 1 needs just this copy.
        if (!started) {
            if (set) {
                appendRecords(*result, commands.addi(r, vr, Immediate(0)));
                started = true;
            }
            continue;
        }
        appendRecord(*result, commands.ssl(r));
        if (set) {
            appendRecord(*result, commands.addr(r, vr));
        }
    }
    return result;
}

// Sorts the operands by kind and passes them on in the order each helper expects, which is not
// always the source order.
TeskEvalResult multiply(const EvalResults& lhs, const EvalResults& rhs, const TeskScope& scope,
                        FrontendLoweringContext& context, FrontendLoweringState& state) {
    if (!isSingle(lhs)) {
        refuse(ErrorMessageT::MSG_140, lhs, rhs, context);
        return std::make_shared<EvalResults>();
    }
    const VarType left = kindOf(lhs);
    const VarType right = kindOf(rhs);
    if (left == VarType::Var && isCompileTime(right)) {
        return multiplyVar(lhs, rhs, scope, context, state);
    }
    // The var goes first in the helper's parameters, so the operands are swapped; 3 * x and x * 3
    // give the same instructions.
    if (isCompileTime(left) && right == VarType::Var) {
        return multiplyVar(rhs, lhs, scope, context, state);
    }
    if (isCompileTime(left) && isCompileTime(right)) {
        auto result = std::make_shared<EvalResults>();
        setFolded(*result, lhs, rhs, number(lhs) * number(rhs), context);
        return result;
    }
    if (left == VarType::Wave && right == VarType::Wave) {
        return combineWaveforms("multiply", lhs, rhs, context);
    }
    if (isCompileTime(left) && right == VarType::Wave) {
        return scaleWaveform(lhs, rhs, context);
    }
    // scaleWaveform takes the factor before the waveform, hence the swap. A waveform parameter is
    // passed on here like any other waveform.
    if (left == VarType::Wave && isCompileTime(right)) {
        return scaleWaveform(rhs, lhs, context);
    }
    refuse(ErrorMessageT::MSG_140, lhs, rhs, context);
    return std::make_shared<EvalResults>();
}

// Emits no instructions: what can be divided is known at compile time, as a folded number or a
// scaled waveform.
TeskEvalResult divide(const EvalResults& lhs, const EvalResults& rhs,
                      FrontendLoweringContext& context) {
    auto result = std::make_shared<EvalResults>();
    const VarType left = kindOf(lhs);
    const VarType right = kindOf(rhs);
    // Tested before anything else, so a var on either side gets its own message instead of the
    // general one about the kinds.
    if (left == VarType::Var || right == VarType::Var) {
        reportError(context, ErrorMessageT::MSG_225);
    } else if (!isSingle(lhs)) {
        refuse(ErrorMessageT::MSG_141, lhs, rhs, context);
    } else if (isCompileTime(left) && isCompileTime(right)) {
        const double divisor = number(rhs);
        // Negative zero compares equal to 0.0, so it is refused as well.
        if (divisor == 0.0) {
            reportError(context, ErrorMessageT::MSG_41);
        } else {
            setFolded(*result, lhs, rhs, number(lhs) / divisor, context);
        }
    } else if (isCompileTime(left) && right == VarType::Wave) {
        // A number cannot be divided by a waveform; the reverse is handled below.
        reportError(context, ErrorMessageT::MSG_42);
    } else if (left == VarType::Wave && isCompileTime(right)) {
        const double divisor = number(rhs);
        if (divisor == 0.0) {
            reportError(context, ErrorMessageT::MSG_41);
        } else {
            // Dividing every sample by the same number is scaling by its reciprocal: w / 4 becomes
            // 0.25 * w. The factor is wrapped in a result of its own because the scaling takes an
            // operand.
            EvalResults factor;
            factor.setValue(1.0 / divisor);
            result = scaleWaveform(factor, lhs, context);
        }
    } else {
        refuse(ErrorMessageT::MSG_141, lhs, rhs, context);
    }
    return result;
}

TeskEvalResult modulo(const EvalResults& lhs, const EvalResults& rhs,
                      FrontendLoweringContext& context) {
    auto result = std::make_shared<EvalResults>();
    // Both sides must be compile-time numbers; vars, strings and waveforms are refused, as no
    // instructions are generated for a remainder.
    if (!isCompileTime(kindOf(lhs)) || !isCompileTime(kindOf(rhs))) {
        refuse(ErrorMessageT::MSG_142, lhs, rhs, context);
        return result;
    }
    const double divisor = number(rhs);
    // A zero divisor would fold to NaN, which no later use of the value can
    // turn into anything meaningful.
    if (divisor == 0.0) {
        reportError(context, ErrorMessageT::MSG_41);
        return result;
    }
    // fmod also accepts fractions and gives the remainder the sign of the left operand: 5.5 % 2 is
    // 1.5 and -7 % 3 is -1.
    setFolded(*result, lhs, rhs, std::fmod(number(lhs), divisor), context);
    return result;
}

}  // namespace

// The text is set last because the sum may return a copy of an operand, which still carries that
// operand's text. It is set after a refused sum too, so the result pointer must never be null.
TeskEvalResult LoweringEvaluator::operate(const TeskPlus&, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    auto result = add(lhs, rhs, scope, context, state);
    result->text = operatorText(lhs, " + ", rhs, state);
    return result;
}

// The operands go on in source order, which matters for both the difference and its text.
TeskEvalResult LoweringEvaluator::operate(const TeskMinus&, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    auto result = subtract(lhs, rhs, scope, context, state);
    result->text = operatorText(lhs, " - ", rhs, state);
    return result;
}

// The text keeps the source order even where the multiplication swapped its operands: x stays on
// the left in x * 3.
TeskEvalResult LoweringEvaluator::operate(const TeskMult&, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    auto result = multiply(lhs, rhs, scope, context, state);
    result->text = operatorText(lhs, " * ", rhs, state);
    return result;
}

// The scope goes unused because a division never draws a register.
TeskEvalResult LoweringEvaluator::operate(const TeskDiv&, const TeskScope&,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    auto result = divide(lhs, rhs, context);
    result->text = operatorText(lhs, " / ", rhs, state);
    return result;
}

// As with division, no register is needed; `state` serves the text alone.
TeskEvalResult LoweringEvaluator::operate(const TeskMod&, const TeskScope&,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    auto result = modulo(lhs, rhs, context);
    result->text = operatorText(lhs, " % ", rhs, state);
    return result;
}

}  // namespace tarvek
