// Evaluation of literals, uses and declarations of variables, type keywords,
// labels and indexed reads of waveform samples.

#include <cmath>
#include <cstdio>
#include <string>

#include "asm/asm_commands.hpp"
#include "compilation/compiler_exception.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/evaluation_depth.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "value/resources_exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

namespace {

// A number as a text stream with precision 5 writes it: five significant
// digits, exponent form below 1e-4 and from 1e5 on.
std::string numberText(double number) {
    // Whole numbers below 1e5 come out as their plain decimal digits; most
    // literals are such, and formatting them by hand spares the printf
    // machinery. Negative zero keeps its sign through the general path.
    if (std::abs(number) < 1e5 && number == std::trunc(number) &&
        !(number == 0 && std::signbit(number))) {
        return std::to_string(static_cast<int>(number));
    }
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.5g", number);
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// A text literal without its enclosing pair of double or single quotes.
std::string unquoted(const std::string& text) {
    if (!text.empty() && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front()) {
        return text.size() == 1 ? std::string() : text.substr(1, text.size() - 2);
    }
    return text;
}

// The type `node` is evaluated with: its own, or the type of the declaration
// whose left side it is.
VarType declaredTypeOf(const TeskVariable& node, const FrontendLoweringState& state) {
    return state.declaredNode == &node ? state.declaredType : node.type;
}

void useVariable(const TeskVariable& node, Resources& scope, EvalResults& result) {
    const std::string& name = node.name;
    switch (scope.getVariableType(name)) {
        case VarType::Var:
            if (node.direction != EDirection::eIN && !scope.dryRun) {
                scope.checkVar(name);
            }
            result.setValue(VarType::Var, scope.getRegister(name));
            break;
        case VarType::String:
            result.values.assign(1, scope.readString(name, node.direction));
            break;
        case VarType::Const:
            result.values.assign(1, scope.readConst(name, node.direction));
            break;
        case VarType::Wave:
            result.values.assign(1, scope.readWave(name, node.direction));
            break;
        case VarType::CVar:
            result.values.assign(1, scope.readCvar(name, node.direction));
            break;
        default:
            break;
    }
}

// `initialised`: the declaration has a value, which is assigned right after.
void declareVariable(const TeskVariable& node, VarType type, bool initialised, Resources& scope,
                     FrontendLoweringContext& context, EvalResults& result) {
    const std::string& name = node.name;
    switch (type) {
        case VarType::Var:
            scope.addVar(name, VarSubType::None);
            result.setValue(VarType::Var, static_cast<int>(scope.variables().back().reg));
            break;
        case VarType::String:
            scope.addString(name, VarSubType::None);
            result.setValue(VarType::String);
            break;
        case VarType::Const:
            scope.addConst(name, VarSubType::None);
            result.setValue(VarType::Const);
            break;
        case VarType::Wave: {
            // The empty waveform of an initialised declaration is replaced at
            // once: its record is made only if something looks its name up.
            const std::string waveform =
                initialised ? context.wavetableFront->reserveEmptyWaveform(name)
                            : context.wavetableFront->newEmptyWaveform(name)->name;
            scope.addWave(name, waveform);
            result.setValue(VarType::Wave, waveform);
            break;
        }
        case VarType::CVar:
            scope.addCvar(name, VarSubType::None);
            result.setValue(VarType::CVar);
            break;
        default:
            context.messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_226, name),
                                          node.line);
    }
}

// The sample index a compile-time value stands for, or -1 when it lies
// outside 0 .. count - 1. Numbers are truncated toward zero.
std::int64_t sampleIndex(const Value& value, std::uint64_t count) {
    if (value.type == Value::Type::Double) {
        const double number = std::trunc(value.toDouble());
        if (!(number >= 0.0) || number >= static_cast<double>(count) || number >= 0x1p62) {
            return -1;
        }
        return static_cast<std::int64_t>(number);
    }
    const std::int32_t index = value.toInt();
    return index >= 0 && static_cast<std::uint64_t>(index) < count ? index : -1;
}

}  // namespace

void LoweringEvaluator::publishLine(std::int32_t line, FrontendLoweringContext& context) {
    context.messages.setLineNr(line);
    if (context.asmCommands) {
        context.asmCommands->lineNr = line;
    }
    if (context.wavetableFront) {
        context.wavetableFront->setLineNr(line);
    }
}

TeskEvalResult LoweringEvaluator::evaluateChild(const TeskAstNode& node, const TeskScope& scope,
                                                FrontendLoweringContext& context,
                                                FrontendLoweringState& state) const {
    const EvaluationLevel level(node, context, state);
    const FinishedScopesRelease release(scope.get());
    return node.evaluate(*this, scope, context, state);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskValue& node, const TeskScope&,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState&) const {
    publishLine(node.line, context);
    auto result = std::make_shared<EvalResults>();
    if (const double* number = std::get_if<double>(&node.value)) {
        result->setValue(*number);
        result->text = numberText(*number);
    } else {
        std::string text = unquoted(std::get<std::string>(node.value));
        result->setValue(VarType::String, text);
        result->text = std::move(text);
    }
    return result;
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskVariable& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    auto result = std::make_shared<EvalResults>();
    try {
        const VarType type = declaredTypeOf(node, state);
        if (type == VarType::NoType) {
            useVariable(node, *scope, *result);
        } else {
            declareVariable(node, type, state.declaredNode == &node, *scope, context, *result);
        }
    } catch (const ResourcesException& e) {
        context.messages.errorMessage(e.what(), node.line);
    }
    result->text = node.name;
    return result;
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskVariableType& node, const TeskScope&,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState&) const {
    publishLine(node.line, context);
    return std::make_shared<EvalResults>();
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskLabel&, const TeskScope&,
                                           FrontendLoweringContext&, FrontendLoweringState&) const {
    return std::make_shared<EvalResults>();
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskParamList&, const TeskScope&,
                                           FrontendLoweringContext&, FrontendLoweringState&) const {
    throw CompilerException(
        "Internal compiler error: type param list should never need to be evaluated.");
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskArray& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    if (node.index() == nullptr) {
        return newResult();
    }
    // The converter leaves the slot empty when what is indexed is not a
    // plain name (f(1)[0], a[1][2], 1[0]).
    if (node.array() == nullptr) {
        return readElement(nullptr, nullptr, context);
    }
    const TeskEvalResult array = evaluateChild(*node.array(), scope, context, state);
    const TeskEvalResult index = evaluateChild(*node.index(), scope, context, state);
    return readElement(array, index, context);
}

TeskEvalResult LoweringEvaluator::readElement(const TeskEvalResult& array,
                                              const TeskEvalResult& index,
                                              FrontendLoweringContext& context) {
    auto result = std::make_shared<EvalResults>();
    auto& messages = context.messages;
    if (!array || array->values.size() != 1 || array->values.front().type != VarType::Wave) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_13));
        return result;
    }
    const VarType indexType =
        index && index->values.size() == 1 ? index->values.front().type : VarType::NoType;
    if (indexType != VarType::Const && indexType != VarType::CVar) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_14));
        return result;
    }
    const std::string name = array->values.front().value.toString();
    const auto wave = context.wavetableFront->getWaveformByName(name);
    if (!wave && name.empty() && array->values.front().subType == VarSubType::Arg) {
        // A wave parameter while its function's definition is checked holds
        // no waveform yet: the read stands for a sample of whatever a call
        // passes, and an assignment through it changes nothing.
        auto element = std::make_shared<EvalResults>();
        element->setValue(VarType::Wave, VarSubType::Vect, Value(static_cast<std::int32_t>(0)));
        result->element = std::move(element);
        result->setValue(VarType::CVar, VarSubType::None, Value(0.0));
        return result;
    }
    if (!wave) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_235, name));
        return result;
    }
    Signal& signal = wave->signal;
    const std::uint64_t count = static_cast<std::uint64_t>(signal.channels) * signal.length;
    const std::int64_t position = sampleIndex(index->values.front().value, count);
    if (position < 0) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_15));
        return result;
    }
    signal.checkAllocation();
    if (static_cast<std::uint64_t>(position) >= signal.samples.size()) {
        messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_15));
        return result;
    }
    auto element = std::make_shared<EvalResults>();
    element->setValue(VarType::Wave, VarSubType::Vect, Value(static_cast<std::int32_t>(position)));
    element->waveform = wave;
    result->element = std::move(element);
    result->setValue(
        VarType::CVar, VarSubType::None,
        Value(static_cast<double>(signal.samples[static_cast<std::size_t>(position)])));
    return result;
}

}  // namespace tarvek
