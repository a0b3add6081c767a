// Evaluation of the comparison operators > < <= >= == !=. Two compile-time
// operands fold to the int 1 or 0; otherwise the comparison leaves 0 or 1 in
// a fresh register at run time. ">", "<" and "==" are the base comparisons;
// "<=", ">=" and "!=" invert the result of ">", "<" and "==".
//
// At run time the sequencer compares 32-bit signed integers: a difference
// (wrapping at 32 bits) is tested for being greater than zero or zero, with
// the compile-time side truncated toward zero.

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

enum class Comparison { Greater, Lower, Equal };

// The compile-time operand as a 32-bit integer.
std::int32_t integer(const EvalResults& operand) {
    return operand.getValue().toInt();
}

// One run-time comparison: `difference` leaves in t what is tested, then r
// is set to 1 or 0. A "true" form writes 1 before the branch on t, so r stays
// 1 when the branch is taken; a "false" form writes 0 before it.
struct RuntimeForm {
    bool oneFirst;
    bool testZero;  // brz on t, else brgz
};

TeskEvalResult compare(Comparison comparison, const EvalResults& lhs, const EvalResults& rhs,
                       const TeskScope& scope, FrontendLoweringContext& context,
                       FrontendLoweringState& state) {
    auto result = std::make_shared<EvalResults>();
    takeRecords(*result, lhs, state);
    takeRecords(*result, rhs, state);
    const VarType left = kindOf(lhs);
    const VarType right = kindOf(rhs);

    if (isCompileTime(left) && isCompileTime(right)) {
        const auto boolean = [](bool b) { return Value(std::int32_t{b ? 1 : 0}); };
        if (comparison == Comparison::Equal) {
            result->setValue(VarType::CVar, VarSubType::Bool,
                             boolean(lhs.getValue() == rhs.getValue()));
        } else {
            const double a = lhs.getValue().toDouble();
            const double b = rhs.getValue().toDouble();
            result->setValue(combine(left, right), VarSubType::Bool,
                             boolean(comparison == Comparison::Greater ? a > b : a < b));
        }
        return result;
    }
    const bool runTime =
        (left == VarType::Var && (isCompileTime(right) || right == VarType::Var)) ||
        (isCompileTime(left) && right == VarType::Var);
    if (!runTime) {
        reportError(context, ErrorMessageT::MSG_146, str(left), str(right));
        return result;
    }
    if (refuseNaN(lhs, rhs, context)) {
        return result;
    }

    const AsmCommands& commands = *context.asmCommands;
    const AsmRegister a = registerOf(lhs);
    const AsmRegister b = registerOf(rhs);
    const AsmRegister t(scope->getRegisterNumber());
    AsmList code;
    const auto difference = [&](AsmRegister from, AsmRegister minus) {
        code.append(commands.addi(t, from, Immediate(0)));
        code.append(commands.subr(t, minus));
    };
    const auto offset = [&](AsmRegister from, std::int32_t value) {
        code.append(commands.addi(t, from, Immediate(value)));
    };

    // The "false" forms: c > b is b - c + 1 > 0 false, a < c is a - c + 1 > 0
    // false.
    RuntimeForm form{true, comparison == Comparison::Equal};
    std::string prefix = "true";
    if (comparison != Comparison::Equal && isCompileTime(left) != isCompileTime(right) &&
        (comparison == Comparison::Greater) == isCompileTime(left)) {
        form.oneFirst = false;
        prefix = "false";
    }
    const std::string label = scope->newLabel(prefix);
    const AsmRegister r(scope->getRegisterNumber());

    switch (comparison) {
        case Comparison::Greater:
            if (right == VarType::Var && left == VarType::Var) {
                difference(a, b);
            } else if (left == VarType::Var) {
                offset(a, wrappingNegate(integer(rhs)));
            } else {
                offset(b, wrappingSub(1, integer(lhs)));
            }
            break;
        case Comparison::Lower:
            if (right == VarType::Var && left == VarType::Var) {
                difference(b, a);
            } else if (left == VarType::Var) {
                offset(a, wrappingSub(1, integer(rhs)));
            } else {
                offset(b, wrappingNegate(integer(lhs)));
            }
            break;
        case Comparison::Equal:
            if (right == VarType::Var && left == VarType::Var) {
                difference(a, b);
            } else if (left == VarType::Var) {
                // A constant above the signed range is compared by its
                // unsigned 32-bit pattern, loaded into a register of its own.
                const double constant = rhs.getValue().toDouble();
                if (constant > 2147483647.0 && constant < 4294967295.0) {
                    const AsmRegister k(scope->getRegisterNumber());
                    code.append(commands.addi(t, a, Immediate(0)));
                    code.append(commands.addi(k, r0, Immediate(integer(rhs))));
                    code.append(commands.subr(t, k));
                } else {
                    offset(a, wrappingNegate(integer(rhs)));
                }
            } else {
                offset(b, wrappingNegate(integer(lhs)));
            }
            break;
    }
    code.append(form.oneFirst ? commands.asmOne(r) : commands.asmZero(r));
    code.append(form.testZero ? commands.brz(t, label, false) : commands.brgz(t, label, false));
    code.append(form.oneFirst ? commands.asmZero(r) : commands.asmOne(r));
    code.append(commands.asmLabel(label));
    result->setValue(VarType::Var, VarSubType::Bool, Value(), r.index);
    appendRecords(*result, std::move(code));
    return result;
}

// The boolean of `value` inverted: a var through XNORI with -2 (0 and 1
// swap), a compile-time value as v XOR 1; the subtype becomes none.
TeskEvalResult invertBool(TeskEvalResult value, const TeskScope& scope,
                          FrontendLoweringContext& context) {
    if (!value) {
        return std::make_shared<EvalResults>();
    }
    if (!isSingle(*value) || value->values.front().subType != VarSubType::Bool) {
        value = valueToBool(std::move(value), scope, context);
    }
    const VarType kind = kindOf(*value);
    switch (kind) {
        case VarType::Var: {
            const int q = scope->getRegisterNumber();
            appendRecords(*value,
                          context.asmCommands->xnori(AsmRegister(q), registerOf(*value), -2));
            value->setValue(VarType::Var, q);
            break;
        }
        case VarType::Const:
        case VarType::CVar:
            value->setValue(kind, Value(static_cast<std::int32_t>(value->getValue().toInt() ^ 1)));
            break;
        default:
            reportError(context, ErrorMessageT::MSG_16, str(kind));
            break;
    }
    return value;
}

}  // namespace

#define TARVEK_COMPARISON(Class, comparison, inverted, sign)                                      \
    TeskEvalResult LoweringEvaluator::operate(                                                    \
        const Class&, const TeskScope& scope, FrontendLoweringContext& context,                   \
        FrontendLoweringState& state, const EvalResults& lhs, const EvalResults& rhs) const {     \
        TeskEvalResult result = compare(Comparison::comparison, lhs, rhs, scope, context, state); \
        if (inverted) {                                                                           \
            result = invertBool(std::move(result), scope, context);                               \
        }                                                                                         \
        result->text = operatorText(lhs, sign, rhs, state);                                       \
        return result;                                                                            \
    }

TARVEK_COMPARISON(TeskGreater, Greater, false, " > ")
TARVEK_COMPARISON(TeskLower, Lower, false, " < ")
TARVEK_COMPARISON(TeskLEqual, Greater, true, " <= ")
TARVEK_COMPARISON(TeskGEqual, Lower, true, " >= ")
TARVEK_COMPARISON(TeskEqual, Equal, false, " == ")
TARVEK_COMPARISON(TeskNEqual, Equal, true, " != ")

#undef TARVEK_COMPARISON

}  // namespace tarvek
