// Evaluation of the unary operators (-a, +a, ~a, !a) and of the empty
// statement. A compile-time operand is folded into a plain const; a var
// operand gets a short sequence into a fresh register; the negation of a
// waveform is the waveform scaled by -1. The operand's own result is changed
// and handed back: its values replaced, the instructions appended to its
// own.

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

// The operand of a unary operator, when it can take part: a single value.
// Otherwise the operator's message is reported (naming "none" when there
// is no result at all, "notype" when it holds no single value) and `refused`
// is what the operator hands back.
struct UnaryOperand {
    TeskEvalResult operand;
    TeskEvalResult refused;
};

UnaryOperand checkOperand(TeskEvalResult operand, ErrorMessageT message,
                          FrontendLoweringContext& context) {
    if (!operand) {
        reportError(context, message, str(VarSubType::None));
        return {nullptr, std::make_shared<EvalResults>()};
    }
    if (!isSingle(*operand)) {
        reportError(context, message, str(VarType::NoType));
        return {nullptr, std::move(operand)};
    }
    return {std::move(operand), nullptr};
}

TeskEvalResult negate(TeskEvalResult operand, const TeskScope& scope,
                      FrontendLoweringContext& context) {
    auto [x, refused] = checkOperand(std::move(operand), ErrorMessageT::MSG_124, context);
    if (!x) {
        return refused;
    }
    const VarType kind = kindOf(*x);
    switch (kind) {
        case VarType::Var: {
            const AsmCommands& commands = *context.asmCommands;
            const int r = scope->getRegisterNumber();
            const AsmRegister xr = registerOf(*x);
            appendRecord(*x, commands.asmZero(AsmRegister(r)));
            appendRecord(*x, commands.subr(AsmRegister(r), xr));
            x->setValue(VarType::Var, r);
            return x;
        }
        case VarType::Const:
        case VarType::CVar:
            x->setValue(-x->getValue().toDouble());
            return x;
        case VarType::Wave:
            return scaleWaveform(-1, *x, context);
        default:
            reportError(context, ErrorMessageT::MSG_124, str(kind));
            return x;
    }
}

TeskEvalResult invert(TeskEvalResult operand, const TeskScope& scope,
                      FrontendLoweringContext& context) {
    auto [x, refused] = checkOperand(std::move(operand), ErrorMessageT::MSG_119, context);
    if (!x) {
        return refused;
    }
    const VarType kind = kindOf(*x);
    switch (kind) {
        case VarType::Var: {
            // -1 - x is the bitwise complement of x.
            const AsmCommands& commands = *context.asmCommands;
            const int r = scope->getRegisterNumber();
            const AsmRegister xr = registerOf(*x);
            appendRecords(*x, commands.addi(AsmRegister(r), r0, Immediate(-1)));
            appendRecord(*x, commands.subr(AsmRegister(r), xr));
            x->setValue(VarType::Var, r);
            return x;
        }
        case VarType::Const:
        case VarType::CVar: {
            if (refuseNaN(*x, *x, context)) {
                return std::make_shared<EvalResults>();
            }
            const std::int32_t n = x->getValue().toInt();
            if (n < 0) {
                reportError(context, ErrorMessageT::MSG_257, n);
            }
            x->setValue(Value(static_cast<std::int32_t>(~n)));
            return x;
        }
        default:
            reportError(context, ErrorMessageT::MSG_119, str(kind));
            return x;
    }
}

TeskEvalResult logicalNot(TeskEvalResult operand, const TeskScope& scope,
                          FrontendLoweringContext& context) {
    auto [x, refused] = checkOperand(std::move(operand), ErrorMessageT::MSG_134, context);
    if (!x) {
        return refused;
    }
    const auto boolean = [](bool b) { return Value(std::int32_t{b ? 1 : 0}); };
    const VarType kind = kindOf(*x);
    switch (kind) {
        case VarType::Var: {
            const AsmCommands& commands = *context.asmCommands;
            const int r = scope->getRegisterNumber();
            const std::string isZero = scope->newLabel("nzero");
            const std::string end = scope->newLabel("end");
            const AsmRegister xr = registerOf(*x);
            appendRecord(*x, commands.asmZero(AsmRegister(r)));
            appendRecord(*x, commands.brz(xr, isZero, false));
            appendRecord(*x, commands.br(end, false));
            appendRecord(*x, commands.asmLabel(isZero));
            appendRecord(*x, commands.asmOne(AsmRegister(r)));
            appendRecord(*x, commands.asmLabel(end));
            x->setValue(VarType::Var, r);
            return x;
        }
        case VarType::Const:
        case VarType::CVar:
            x->setValue(boolean(x->getValue().toInt() == 0));
            return x;
        case VarType::String:
        case VarType::Wave:
            // A text is true when it is not empty (as in the logical
            // operators), so its negation is 1 only for an empty text.
            x->setValue(boolean(x->getValue().toString().empty()));
            return x;
        default:
            reportError(context, ErrorMessageT::MSG_134, str(kind));
            return x;
    }
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskNeg& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    TeskEvalResult operand =
        node.expr() != nullptr ? evaluateChild(*node.expr(), scope, context, state) : nullptr;
    return negate(std::move(operand), scope, context);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskPos& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    TeskEvalResult operand =
        node.expr() != nullptr ? evaluateChild(*node.expr(), scope, context, state) : nullptr;
    return operand ? operand : newResult();
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskInv& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    TeskEvalResult operand =
        node.expr() != nullptr ? evaluateChild(*node.expr(), scope, context, state) : nullptr;
    return invert(std::move(operand), scope, context);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskNotExpr& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    TeskEvalResult operand =
        node.expr() != nullptr ? evaluateChild(*node.expr(), scope, context, state) : nullptr;
    return logicalNot(std::move(operand), scope, context);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskNoCmd& node, const TeskScope&,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState&) const {
    publishLine(node.line, context);
    return newResult();
}

}  // namespace tarvek
