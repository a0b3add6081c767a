// Evaluation of the assignment, which is also how a declaration stores its
// initial value and how a compound assignment (a += b is a = a + b) stores
// its result. A var target gets an ADDI into its register and a setvar play
// node for the prefetch planner; a const, cvar or string target is set in
// its scope at compile time; a wave target is bound to another waveform, or
// one sample of it (w[i] = x) is changed at compile time.
//
// Waveforms are values: a waveform that more than one name holds (equal
// generator calls share one waveform, and binding a wave to another wave
// variable or to a waveform's name shares it too) is copied before one of
// its samples changes, so the other holders keep the old samples.

#include <cstdint>
#include <limits>
#include <string>

#include "asm/asm_commands.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/operator_support.hpp"
#include "value/resources_exception.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/waveform_front.hpp"

namespace tarvek {

namespace {

using namespace operators;

const AsmRegister r0(0);

// The name the assignment stores to: the variable's, or for w[i] the
// array's. Null when the left side is neither.
const std::string* targetName(const TeskAstNode* left) {
    if (const auto* variable = dynamic_cast<const TeskVariable*>(left)) {
        return &variable->name;
    }
    if (const auto* array = dynamic_cast<const TeskArray*>(left)) {
        return array->array() != nullptr ? &array->array()->name : nullptr;
    }
    return nullptr;
}

bool isAssignable(const TeskAstNode* left) {
    return dynamic_cast<const TeskVariable*>(left) != nullptr ||
           dynamic_cast<const TeskArray*>(left) != nullptr;
}

// Whether `name` is looked up from `scope` in a dry run, where compile-time
// assignments keep the values they had.
bool inDryRun(const TeskScope& scope, const std::string& name) {
    const Resources::Variable* variable = scope->getVariable(name);
    return variable != nullptr && variable->touched;
}

// One more holder of the waveform named `name`.
void shareWaveform(const std::string& name, FrontendLoweringContext& context) {
    if (const auto wave = context.wavetableFront->getWaveformByName(name)) {
        if (wave->useCount < std::numeric_limits<std::int32_t>::max()) {
            ++wave->useCount;
        }
    }
}

}  // namespace

namespace operators {

void assignElement(const EvalResults& element, const std::string& arrayName, double value,
                   VarSubType subType, const TeskScope& scope, FrontendLoweringContext& context) {
    std::shared_ptr<WaveformFront> wave = element.waveform;
    if (!wave || inDryRun(scope, arrayName)) {
        return;
    }
    // The change is made at compile time, so it cannot depend on a branch or
    // loop decided at run time: refused as binding the wave there is.
    if (scope->variableDependsOnVar(arrayName)) {
        throw ResourcesException(ErrorMessages::format(ErrorMessageT::MSG_230, str(VarType::Wave)));
    }
    if (wave->signal.reserveOnly) {
        context.messages.errorMessage("the samples of waveform '" + wave->name +
                                      "' can't be assigned: it only reserves memory");
        return;
    }
    if (wave->useCount >= 2) {
        const auto copy = context.wavetableFront->copyWaveform(wave);
        scope->updateWave(arrayName, copy->name, subType);
        --wave->useCount;
        wave = copy;
    }
    const std::int32_t index = element.getValue().toInt();
    Signal& signal = wave->signal;
    if (index < 0 || static_cast<std::size_t>(index) >= signal.samples.size() ||
        static_cast<std::size_t>(index) >= signal.marker.size()) {
        reportError(context, ErrorMessageT::MSG_15);
        return;
    }
    signal.samples[static_cast<std::size_t>(index)] = value;
    signal.marker[static_cast<std::size_t>(index)] = 0;
    wave->assigned = true;
}

}  // namespace operators

namespace {

class Assignment {
  public:
    Assignment(const std::string& name, const EvalResults& target, const EvalResults& value,
               const TeskScope& scope, FrontendLoweringContext& context,
               FrontendLoweringState& state)
        : name_(name),
          target_(target),
          value_(value),
          scope_(scope),
          context_(context),
          state_(state),
          constant_(value.getValue()),
          subType_(subTypeOf(value)) {}

    // Runs the case of the two kinds; false when the assignment was refused
    // (the result then has no text).
    bool run() {
        const VarType target = kindOf(target_);
        const VarType value = kindOf(value_);
        const VarSubType targetSub = subTypeOf(target_);
        switch (target) {
            case VarType::Var:
                if (isCompileTime(value)) {
                    return varFromConstant();
                }
                if (value == VarType::Var) {
                    return varFromVar();
                }
                break;
            case VarType::Const:
                if (isCompileTime(value)) {
                    scope_->updateConst(name_, constant_.toDouble(), subType_, false);
                    result->setValue(VarType::Const, subType_, constant_);
                    return true;
                }
                break;
            case VarType::CVar:
                if (isCompileTime(value)) {
                    scope_->updateCvar(name_, constant_.toDouble(), subType_);
                    result->setValue(VarType::CVar, subType_, constant_);
                    return true;
                }
                break;
            case VarType::String:
                if (value == VarType::String) {
                    scope_->updateString(name_, constant_.toString(), subType_);
                    result->setValue(VarType::String, subType_, constant_);
                    return true;
                }
                break;
            case VarType::Wave:
                if (value == VarType::Wave) {
                    return waveFromWave(targetSub);
                }
                if (value == VarType::String) {
                    return waveFromString(targetSub);
                }
                if (isCompileTime(value)) {
                    if (targetSub == VarSubType::Vect) {
                        return element();
                    }
                    reportError(context_, ErrorMessageT::MSG_139, str(value), str(target));
                    return false;
                }
                break;
            default:
                break;
        }
        return refuse(target, value);
    }

    // After a refusal of the scopes or the builders: the value of the right
    // side, with what was emitted so far.
    void keepValue() { result->setValue(kindOf(value_), subType_, constant_); }

    TeskEvalResult result = std::make_shared<EvalResults>();

  private:
    bool varFromConstant() {
        if (refuseNaN(value_, value_, context_)) {
            return false;
        }
        const AsmCommands& commands = *context_.asmCommands;
        scope_->updateVar(name_);
        appendRecords(*result, commands.addi(registerOf(target_), r0, constant_));
        setVarNode();
        return true;
    }

    bool varFromVar() {
        const AsmCommands& commands = *context_.asmCommands;
        scope_->updateVar(name_);
        takeRecords(*result, value_, state_);
        // The copy and the setvar placeholder follow: one growth of the list
        // for both (this runs once per iteration of an unrolled loop). An
        // empty list takes the copy's list over instead.
        if (!result->asmList.empty()) {
            result->asmList.reserve(result->asmList.size() + 2);
        }
        appendRecords(*result,
                      commands.addi(registerOf(target_), registerOf(value_), Immediate(0)));
        setVarNode();
        return true;
    }

    // The setvar placeholder that tells the planner the variable changed.
    void setVarNode() {
        AsmList::Asm placeholder = context_.asmCommands->asmSetVarPlaceholder(registerOf(target_));
        result->node = placeholder.node;
        appendRecord(*result, std::move(placeholder));
    }

    bool waveFromWave(VarSubType targetSub) {
        if (targetSub == VarSubType::Vect) {
            reportError(context_, ErrorMessageT::MSG_139, str(VarType::Wave), str(VarType::Const));
            return false;
        }
        if (subType_ == VarSubType::Vect) {
            reportError(context_, ErrorMessageT::MSG_139, str(VarType::Const), str(VarType::Wave));
            return false;
        }
        const std::string waveform = constant_.toString();
        const bool dryRun = inDryRun(scope_, name_);
        scope_->updateWave(name_, waveform, subType_);
        // A waveform the right side did not just make (a wave variable, +v,
        // a choice between variables) stays with its holder: both names now
        // hold it. A waveform function's result carries its waveform, whose
        // count the function kept.
        if (!dryRun && !value_.waveform) {
            shareWaveform(waveform, context_);
        }
        result->setValue(VarType::Wave, subType_, constant_);
        return true;
    }

    bool waveFromString(VarSubType targetSub) {
        if (targetSub == VarSubType::Vect) {
            reportError(context_, ErrorMessageT::MSG_139, str(VarType::String),
                        str(VarType::Const));
            return false;
        }
        WavetableFront& table = *context_.wavetableFront;
        if (subType_ == VarSubType::Arg) {
            // A string parameter at the function's definition names no
            // waveform yet: the wave stands for a parameter as well, so that
            // what uses it is checked as with one.
            const auto wave = table.newEmptyWaveform(name_);
            scope_->updateWave(name_, wave->name, VarSubType::Arg);
            result->setValue(VarType::Wave, VarSubType::Arg, Value(wave->name));
            return true;
        }
        const std::string waveform = constant_.toString();
        if (!table.waveformExists(waveform)) {
            reportError(context_, ErrorMessageT::MSG_235, waveform);
            return true;
        }
        const bool dryRun = inDryRun(scope_, name_);
        scope_->updateWave(name_, waveform, subType_);
        // The waveform stays reachable by its name as well.
        if (!dryRun) {
            shareWaveform(waveform, context_);
        }
        result->setValue(VarType::Wave, subType_, constant_);
        return true;
    }

    // w[i] = x: sample i of w's waveform becomes x at compile time.
    bool element() {
        assignElement(target_, name_, constant_.toDouble(), subType_, scope_, context_);
        return true;
    }

    bool refuse(VarType target, VarType value) {
        // A right side without a value (a built-in that returns nothing, an
        // assignment to a var, an operation that failed) stores nothing;
        // that is an error, not a silent no-op.
        if (target != VarType::NoType && (!isSingle(value_) || value == VarType::NoType)) {
            reportError(context_, ErrorMessageT::MSG_139, str(VarType::NoType), str(target));
            return false;
        }
        if (target != VarType::NoType) {
            reportError(context_, ErrorMessageT::MSG_139, str(value), str(target));
        }
        return false;
    }

    const std::string& name_;
    const EvalResults& target_;
    const EvalResults& value_;
    const TeskScope& scope_;
    FrontendLoweringContext& context_;
    FrontendLoweringState& state_;
    const Value constant_;
    const VarSubType subType_;
};

}  // namespace

TeskEvalResult LoweringEvaluator::operate(const TeskAssign& node, const TeskScope& scope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state, const EvalResults& lhs,
                                          const EvalResults& rhs) const {
    const TeskAstNode* left = node.lhs();
    if (!isAssignable(left)) {
        context.messages.errorMessage("only a variable or an element of a wave can be assigned to");
        return newResult();
    }
    const EvalResults& target = lhs.element ? *lhs.element : lhs;
    const std::string* name = targetName(left);
    if (!isSingle(target) || name == nullptr) {
        return newResult();
    }
    Assignment assignment(*name, target, rhs, scope, context, state);
    try {
        if (!assignment.run()) {
            return std::move(assignment.result);
        }
    } catch (const ResourcesException& e) {
        context.messages.errorMessage(e.what());
        assignment.keepValue();
    }
    assignment.result->text = target.text + " = " + rhs.text;
    return std::move(assignment.result);
}

TeskEvalResult LoweringEvaluator::operate(const TeskNoOp&, const TeskScope&,
                                          FrontendLoweringContext&, FrontendLoweringState&,
                                          const EvalResults&, const EvalResults&) const {
    return newResult();
}

}  // namespace tarvek
