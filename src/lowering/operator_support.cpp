/*
 * Carries out the steps that operator lowering has in common: merging the operands' instructions
 * and text, calling the waveform functions at compile time, and reducing a value to 0 or 1. A
 * SpareOperands guard records in the lowering state which operands have a single holder, and
 * takeRecords and operatorText look there to decide between moving and copying. The guard
 * therefore has to be constructed before they run and has to outlive them. The waveform operations
 * share one call path that turns a refusal into a message plus a result without value, so their
 * callers get a result object either way.
 */
#include "lowering/operator_support.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "asm/asm_commands.hpp"
#include "lowering/resources.hpp"
#include "lowering/waveform_functions.hpp"
#include "lowering/waveform_generator_exception.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek::operators {

namespace {

// The operand as the operation may change it, when nobody else holds it.
EvalResults* spare(const EvalResults& operand, FrontendLoweringState& state) {
    // Matches by address, so an equal but separate result does not count as spare. An empty slot
    // is null and matches no operand.
    for (const EvalResults*& candidate : state.spareOperands) {
        if (candidate == &operand) {
            return const_cast<EvalResults*>(candidate);
        }
    }
    return nullptr;
}

// The waveform function `name` called with `args`; a refusal is reported
// with its own text and gives a result without value.
TeskEvalResult callWaveformFunction(const std::string& name, const std::vector<Value>& args,
                                    FrontendLoweringContext& context) {
    if (!context.waveformGenerator) {
        context.messages.errorMessage("waveform function '" + name +
                                      "' is not available in this compilation");
        return std::make_shared<EvalResults>();
    }
    try {
        TeskEvalResult result = context.waveformGenerator->eval(name, args);
        // A null result is replaced by an empty one, so callers can dereference what they get
        // without a test.
        return result ? result : std::make_shared<EvalResults>();
    } catch (const WaveformGeneratorException& e) {
        context.messages.errorMessage(e.what());
    } catch (const WaveformGeneratorValueException& e) {
        context.messages.errorMessage(e.what());
    }
    return std::make_shared<EvalResults>();
}

bool isArgument(const EvalResults& operand) {
    return isSingle(operand) && operand.values.front().subType == VarSubType::Arg;
}

}  // namespace

bool refuseNaN(const EvalResults& a, const EvalResults& b, FrontendLoweringContext& context) {
    const auto isNaN = [](const EvalResults& operand) {
        // The kind test comes first because getValue is meant for a single value; with none or
        // several, kindOf gives notype and the check stops there.
        return isCompileTime(kindOf(operand)) && operand.getValue().type == Value::Type::Double &&
               std::isnan(operand.getValue().toDouble());
    };
    if (!isNaN(a) && !isNaN(b)) {
        return false;
    }
    context.messages.errorMessage("not a number (NaN) can't be used as a 32-bit integer");
    return true;
}

void takeRecords(EvalResults& into, const EvalResults& operand, FrontendLoweringState& state) {
    if (operand.asmList.empty()) {
        return;
    }
    if (EvalResults* owned = spare(operand, state)) {
        into.asmList.append(std::move(owned->asmList));
        // Leaves the moved-from list in a definite empty state, so taking the same operand again
        // adds nothing.
        owned->asmList.clear();
    } else {
        into.asmList.append(operand.asmList);
    }
}

std::string operatorText(const EvalResults& lhs, const char* sign, const EvalResults& rhs,
                         FrontendLoweringState& state) {
    std::string text;
    // Only the left text is reused: in a chain such as a + b + c the text built so far is extended
    // instead of copied. A spare lhs has no text afterwards, so read it before this call if it is
    // still needed.
    if (EvalResults* owned = spare(lhs, state)) {
        text = std::move(owned->text);
        owned->text.clear();
    } else {
        text = lhs.text;
    }
    text += sign;
    text += rhs.text;
    return text;
}

// The previous slots are saved before the body overwrites them, which lets guards nest. The
// parameters are references because a copied pointer would raise the use count to 2 and no operand
// would qualify. The same result on both sides also counts 2 and is copied. The slots are raw
// pointers, so both operands must outlive the guard.
SpareOperands::SpareOperands(FrontendLoweringState& state, const TeskEvalResult& lhs,
                             const TeskEvalResult& rhs)
    : state_(state), saved_{state.spareOperands[0], state.spareOperands[1]} {
    state.spareOperands[0] = lhs && lhs.use_count() == 1 ? lhs.get() : nullptr;
    state.spareOperands[1] = rhs && rhs.use_count() == 1 ? rhs.get() : nullptr;
}

SpareOperands::~SpareOperands() {
    state_.spareOperands[0] = saved_[0];
    state_.spareOperands[1] = saved_[1];
}

TeskEvalResult combineWaveforms(const std::string& name, const EvalResults& a, const EvalResults& b,
                                FrontendLoweringContext& context) {
    // When both operands are arguments, the copy is of the first.
    if (isArgument(a)) {
        return std::make_shared<EvalResults>(a);
    }
    if (isArgument(b)) {
        return std::make_shared<EvalResults>(b);
    }
    return callWaveformFunction(name, {a.getValue(), b.getValue()}, context);
}

// The upper limit matters because a bare cast would turn 4294967297 into 1; here it becomes
// 2147483647.
TeskEvalResult constWaveform(std::int64_t length, double value, FrontendLoweringContext& context) {
    // Waveform lengths stay far below the 32-bit range; a length beyond it
    // is refused by the waveform function rather than cut to a small one.
    const auto count = static_cast<std::int32_t>(length > std::numeric_limits<std::int32_t>::max()
                                                     ? std::numeric_limits<std::int32_t>::max()
                                                     : length);
    return callWaveformFunction("rect", {Value(count), Value(value)}, context);
}

TeskEvalResult scaleWaveform(int factor, const EvalResults& wave,
                             FrontendLoweringContext& context) {
    EvalResults factorResult;
    factorResult.setValue(static_cast<double>(factor));
    return scaleWaveform(factorResult, wave, context);
}

TeskEvalResult scaleWaveform(const EvalResults& factor, const EvalResults& wave,
                             FrontendLoweringContext& context) {
    if (isArgument(wave)) {
        return std::make_shared<EvalResults>(wave);
    }
    // The function takes the wave first and the factor second, the reverse of this method's
    // parameters.
    return callWaveformFunction("scale", {wave.getValue(), factor.getValue()}, context);
}

std::optional<std::int64_t> waveformLength(const EvalResults& wave,
                                           FrontendLoweringContext& context) {
    try {
        return static_cast<std::int64_t>(
            context.wavetableFront->getWaveformSampleLength(wave.getValue().toString()));
    } catch (const WavetableException& e) {
        context.messages.errorMessage(e.what());
    }
    return std::nullopt;
}

TeskEvalResult valueToBool(TeskEvalResult value, const TeskScope& scope,
                           FrontendLoweringContext& context) {
    if (!value) {
        return std::make_shared<EvalResults>();
    }
    if (isSingle(*value) && value->values.front().subType == VarSubType::Bool) {
        return value;
    }
    auto result = std::make_shared<EvalResults>();
    // The count is 1 only if the caller moved its pointer in; a caller that kept one has its
    // records copied. Just the records move, so the value and its register can still be read
    // below.
    if (value.use_count() == 1) {
        result->asmList = std::move(value->asmList);
    } else {
        result->asmList = value->asmList;
    }
    const auto boolean = [](bool b) { return Value(std::int32_t{b ? 1 : 0}); };
    const VarType kind = kindOf(*value);
    switch (kind) {
        // The register is set to 0 first, and the branch skips the step that sets it to 1 when the
        // tested value is zero. A value of 5 falls through and ends as 1; a value of 0 jumps to
        // the label and stays 0. The operand's own records already stand ahead of these, so its
        // register is computed before it is tested.
        case VarType::Var: {
            const AsmCommands& commands = *context.asmCommands;
            const int r = scope->getRegisterNumber();
            const std::string label = scope->newLabel("bool");
            appendRecord(*result, commands.asmZero(AsmRegister(r)));
            appendRecord(*result, commands.brz(registerOf(*value), label, false));
            appendRecord(*result, commands.asmOne(AsmRegister(r)));
            appendRecord(*result, commands.asmLabel(label));
            result->setValue(VarType::Var, VarSubType::Bool, Value(), r);
            break;
        }
        case VarType::String:
            // The text "0" gives 1, since only its emptiness counts.
            result->setValue(VarType::Const, boolean(!value->getValue().toString().empty()));
            break;
        case VarType::Const:
        case VarType::CVar:
            // The kind is kept, so a cvar stays a cvar. A value of 0.5 becomes 0 and -2.0 becomes
            // 1.
            result->setValue(kind, boolean(value->getValue().toInt() != 0));
            break;
        default:
            reportError(context, ErrorMessageT::MSG_17, str(kind));
            break;
    }
    return result;
}

}  // namespace tarvek::operators
