// Lowering of the switch statement and its case entries.
//
// The body of a switch is a list of entries ("case <literal>:" or
// "default:"), each followed by its statements; there is no fall-through.
// A selector known at compile time picks one entry right here: every entry
// is still lowered, the others as a dry run (their errors are reported,
// their code and their assignments to compile-time variables are dropped).
// A run-time selector becomes a chain of compare-and-branch instructions,
// one block per entry that waits for the trigger mask AWG_WAIT_TRIGGER
// first, and a branch play node for the waveform planner.

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "asm/asm_commands.hpp"
#include "compilation/compiler_exception.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/number_compare.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/control_flow.hpp"
#include "lowering/evaluation_depth.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"
#include "lowering/state_guards.hpp"

namespace tarvek {

namespace {

using flow::isCompileTime;
using flow::singleValue;

// The user register that receives the length of the compare chain.
constexpr std::uint32_t kSwitchCountRegister = 26;

bool isNumber(const Value& value) {
    return value.type == Value::Type::Int || value.type == Value::Type::Bool ||
           value.type == Value::Type::Double;
}

// Whether a compile-time selector picks the entry labelled `label`. Numbers
// compare by value whatever their kind: a selector that folded to the int 2
// picks the label 2 (a double).
bool picks(const Value& selector, const Value& label) {
    if (selector.type != label.type && isNumber(selector) && isNumber(label)) {
        return Value(selector.toDouble()) == Value(label.toDouble());
    }
    return selector == label;
}

// The number of a case label literal as its entry's evaluation accepts it;
// false for a label that the evaluation refuses.
bool labelNumber(const TeskCaseEntry& entry, Value& label) {
    const TeskValue* literal = entry.label();
    const double* number = literal != nullptr ? std::get_if<double>(&literal->value) : nullptr;
    if (number == nullptr) {
        return false;
    }
    label = Value(*number);
    std::int32_t truncated = 0;
    return flow::toInt32(label, truncated) && truncated >= 0;
}

// The entries and statements of a switch body in source order.
std::vector<const TeskAstNode*> bodyOf(const TeskSwitchCase& node) {
    if (const TeskCaseEntry* single = node.singleCase()) {
        return {single};
    }
    const TeskStmtList* list = node.cases();
    return list != nullptr ? list->stmts() : std::vector<const TeskAstNode*>{};
}

// The entry a compile-time selector picks: the last labelled entry whose
// label it picks, else the last default; null when none. Decided before the
// entries are lowered, so that all statements of that entry, and only
// those, are lowered for real. Entries that the walk leaves out (refused
// labels, everything after a statement that precedes every entry) are not
// candidates.
const TeskCaseEntry* chosenEntry(const TeskSwitchCase& node, const Value& selector) {
    const TeskCaseEntry* chosen = nullptr;
    const TeskCaseEntry* fallback = nullptr;
    bool anyEntry = false;
    for (const TeskAstNode* statement : bodyOf(node)) {
        const auto* entry = dynamic_cast<const TeskCaseEntry*>(statement);
        if (entry == nullptr) {
            if (!anyEntry) {
                break;
            }
            continue;
        }
        if (!entry->hasLabel()) {
            fallback = entry;
            anyEntry = true;
            continue;
        }
        Value label;
        if (!labelNumber(*entry, label)) {
            continue;
        }
        anyEntry = true;
        if (picks(selector, label)) {
            chosen = entry;
        }
    }
    return chosen != nullptr ? chosen : fallback;
}

// The walk over a switch body that evaluates its entries into one result
// each, with the statements of an entry taken into that entry's result.
class CaseWalk : public flow::Lowering {
  public:
    CaseWalk(const LoweringEvaluator& evaluator, const TeskScope& switchScope,
             FrontendLoweringContext& context, FrontendLoweringState& state,
             const TeskEvalResult& selector)
        : flow::Lowering(evaluator, switchScope, context, state), selector_(selector) {}

    [[gnu::noinline]] static std::unique_ptr<CaseWalk> start(const LoweringEvaluator& evaluator,
                                                             const TeskScope& switchScope,
                                                             FrontendLoweringContext& context,
                                                             FrontendLoweringState& state,
                                                             const TeskEvalResult& selector);
    // The entries and statements of the body, in source order.
    [[gnu::noinline]] void walk(const TeskSwitchCase& node);
    std::vector<TeskEvalResult> cases;

  private:
    [[gnu::noinline]] void begin(const TeskSwitchCase& node);
    // One statement of the body; false when the walk ends there.
    bool step(const TeskAstNode* statement);
    // Evaluates one entry and its own body into a new case result; a
    // refusal of the entry is reported and the walk goes on.
    [[gnu::noinline]] void guardedEntry(const TeskCaseEntry& entry);
    // Evaluates one entry and its own body into a new case result.
    void entry(const TeskCaseEntry& entry);
    // The entry's label and the duplicate check; false when the entry gives
    // no result.
    [[gnu::noinline]] bool beginEntry(const TeskCaseEntry& entry);
    [[gnu::noinline]] void endEntry();
    // A statement that follows an entry, taken into that entry's result.
    [[gnu::noinline]] void endStatement();
    [[gnu::noinline, gnu::cold]] void refused(const CompilerException& e);
    [[gnu::noinline, gnu::cold]] void statementFirst();

    const TeskEvalResult& selector_;
    bool folded_ = false;
    const TeskCaseEntry* chosen_ = nullptr;
    std::vector<const TeskAstNode*> statements_;
    std::unordered_set<std::int32_t> labels_;
    bool seenDefault_ = false;
    bool taken_ = false;
    flow::NodeChain chain_;
    TeskEvalResult current_;
    TeskEvalResult child_;
};

std::unique_ptr<CaseWalk> CaseWalk::start(const LoweringEvaluator& evaluator,
                                          const TeskScope& switchScope,
                                          FrontendLoweringContext& context,
                                          FrontendLoweringState& state,
                                          const TeskEvalResult& selector) {
    return std::make_unique<CaseWalk>(evaluator, switchScope, context, state, selector);
}

void CaseWalk::begin(const TeskSwitchCase& node) {
    const EvalResultValue* value = singleValue(selector_);
    folded_ = value != nullptr && isCompileTime(value->type);
    if (folded_) {
        chosen_ = chosenEntry(node, value->value);
    }
    statements_ = bodyOf(node);
}

void CaseWalk::walk(const TeskSwitchCase& node) {
    begin(node);
    if (const TeskCaseEntry* single = node.singleCase()) {
        // Refusals of a lone entry end the compilation.
        entry(*single);
        return;
    }
    for (std::size_t i = 0; i < statements_.size() && step(statements_[i]); ++i) {
    }
}

bool CaseWalk::step(const TeskAstNode* statement) {
    if (statement == nullptr) {
        return true;
    }
    if (const auto* caseEntry = dynamic_cast<const TeskCaseEntry*>(statement)) {
        guardedEntry(*caseEntry);
    } else if (cases.empty()) {
        statementFirst();
        return false;
    } else {
        evaluate(child_, statement, scope);
        endStatement();
    }
    return true;
}

void CaseWalk::guardedEntry(const TeskCaseEntry& entry) {
    try {
        this->entry(entry);
    } catch (const CompilerException& e) {
        refused(e);
    }
}

void CaseWalk::refused(const CompilerException& e) {
    context.messages.errorMessage(e.what());
}

void CaseWalk::statementFirst() {
    context.messages.errorMessage(errMsg[ErrorMessageT::MSG_26]);
}

void CaseWalk::entry(const TeskCaseEntry& entry) {
    if (!beginEntry(entry)) {
        return;
    }
    evaluate(child_, entry.body(), scope);
    endEntry();
}

bool CaseWalk::beginEntry(const TeskCaseEntry& entry) {
    evaluate(current_, &entry, scope);
    if (!current_) {
        return false;
    }
    if (!current_->values.empty()) {
        const std::int32_t label = current_->values.front().value.toInt();
        if (!labels_.insert(label).second) {
            context.messages.errorMessage(ErrorMessages::format(ErrorMessageT::MSG_24, label),
                                          entry.line);
        }
    } else if (seenDefault_) {
        context.messages.errorMessage(errMsg[ErrorMessageT::MSG_25], entry.line);
    } else {
        seenDefault_ = true;
    }
    taken_ = !folded_ || &entry == chosen_;
    if (folded_) {
        if (taken_) {
            scope->caseMatched = true;
        }
        // Every statement of the chosen entry for real, all others as a dry
        // run.
        scope->dryRun = !taken_;
    }
    return true;
}

void CaseWalk::endEntry() {
    if (child_) {
        if (taken_) {
            appendRecords(*current_, child_);
            current_->node = child_->node;
        }
        current_->returned = child_->returned;
        child_.reset();
    }
    chain_ = flow::NodeChain();
    chain_.append(current_->node);
    cases.push_back(current_);
}

void CaseWalk::endStatement() {
    if (!child_) {
        return;
    }
    EvalResults& last = *cases.back();
    appendRecords(last, child_);
    chain_.append(child_->node);
    last.node = chain_.head();
    // An entry returns once any of its statements returned.
    last.returned = last.returned || child_->returned;
    child_.reset();
}

class SwitchLowering : public flow::Lowering {
  public:
    SwitchLowering(const LoweringEvaluator& evaluator, const TeskScope& scope,
                   FrontendLoweringContext& context, FrontendLoweringState& state)
        : flow::Lowering(evaluator, scope, context, state), inSwitch_(state.inSwitch, true) {}

    [[gnu::noinline]] static std::unique_ptr<SwitchLowering> start(
        const LoweringEvaluator& evaluator, const TeskScope& scope,
        FrontendLoweringContext& context, FrontendLoweringState& state);
    TeskEvalResult lower(const TeskSwitchCase& node);

  private:
    [[gnu::noinline]] void open();
    // Whether the selector gives a usable value (else reported).
    [[gnu::noinline]] bool classify();
    // Whether the body is to be walked (else reported).
    [[gnu::noinline]] bool prepare(const TeskSwitchCase& node);
    // The entries evaluated through the node, one result each.
    [[gnu::noinline]] void walkCases(const TeskSwitchCase& node);
    [[gnu::noinline]] void finish();
    void finishFolded();
    void finishRunTime();
    // The instructions that wait for the trigger mask into register `reg`.
    AsmList waitTrigger(AsmRegister reg);

    FlagScope inSwitch_;
    TeskScope switchScope_;
    TeskEvalResult selector_;
    bool folded_ = false;
    std::vector<TeskEvalResult> cases_;
    std::int32_t waitMask_ = 0;
    bool haveWaitMask_ = false;
};

std::unique_ptr<SwitchLowering> SwitchLowering::start(const LoweringEvaluator& evaluator,
                                                      const TeskScope& scope,
                                                      FrontendLoweringContext& context,
                                                      FrontendLoweringState& state) {
    return std::make_unique<SwitchLowering>(evaluator, scope, context, state);
}

TeskEvalResult SwitchLowering::lower(const TeskSwitchCase& node) {
    open();
    evaluate(selector_, node.cond(), switchScope_);
    if (!classify() || !prepare(node)) {
        return take();
    }
    walkCases(node);
    finish();
    return take();
}

void SwitchLowering::walkCases(const TeskSwitchCase& node) {
    // Initialised from the call and swapped in: no temporary besides it.
    std::vector<TeskEvalResult> walked =
        node.evalCases(evaluator, switchScope_, selector_, context, state);
    cases_.swap(walked);
}

void SwitchLowering::open() {
    switchScope_ = subScope(scope, "switch");
}

bool SwitchLowering::classify() {
    if (!selector_) {
        report(ErrorMessageT::MSG_39, "switch");
        return false;
    }
    result->text = "switch (" + selector_->text + ")";
    const VarType type = flow::operandType(selector_);
    if (type != VarType::Var && !isCompileTime(type)) {
        report(ErrorMessageT::MSG_39, "switch");
        return false;
    }
    folded_ = isCompileTime(type);
    return true;
}

bool SwitchLowering::prepare(const TeskSwitchCase& node) {
    if (folded_) {
        switchScope_->dryRun = true;
    } else {
        switchScope_->setState(Resources::State::Branch);
    }
    if (!node.hasCases()) {
        context.messages.warningMessage(errMsg[ErrorMessageT::MSG_216]);
        return false;
    }
    return true;
}

void SwitchLowering::finish() {
    if (folded_) {
        switchScope_->dryRun = false;
        finishFolded();
    } else {
        finishRunTime();
    }
}

void SwitchLowering::finishFolded() {
    const Value& selector = selector_->values.front().value;
    const bool checking = state.checkingDefinition;
    bool returned = checking;
    TeskEvalResult chosen;
    TeskEvalResult fallback;
    for (const TeskEvalResult& entry : cases_) {
        if (!entry->values.empty()) {
            if (picks(selector, entry->values.front().value)) {
                chosen = entry;
            }
            returned = returned && entry->returned;
        } else {
            fallback = entry;
        }
    }
    if (!chosen) {
        chosen = fallback;
    }
    result->returned = returned;
    if (chosen) {
        appendRecords(*result, chosen);
        result->node = chosen->node;
        if (chosen->returned) {
            result->setValue(switchScope_->getReturnValue());
            if (!checking) {
                result->returned = true;
                return;
            }
        }
    }
    if (checking) {
        // While a function is checked at its definition, the switch returns
        // only when every labelled entry and the default return.
        result->returned = result->returned && fallback && fallback->returned;
    }
}

AsmList SwitchLowering::waitTrigger(AsmRegister reg) {
    if (!haveWaitMask_) {
        waitMask_ = scope->readConst("AWG_WAIT_TRIGGER", EDirection::eIN).value.toInt();
        haveWaitMask_ = true;
    }
    AsmList code = context.asmCommands->addi(reg, AsmRegister(0), waitMask_);
    code.append(context.asmCommands->wtrig(reg, reg));
    return code;
}

void SwitchLowering::finishRunTime() {
    AsmCommands& commands = *context.asmCommands;
    const AsmRegister selector = selector_->values.front().reg;
    appendRecords(*result, selector_);
    AsmList::Asm placeholder = commands.asmBranchNode();
    const std::shared_ptr<Node> branch = placeholder.node;
    branch->branchMaySkipAllBodies = true;
    result->node = branch;
    result->addAssembler(std::move(placeholder));

    // The length of the compare chain in cycles, for the sequencer.
    const std::int64_t cycles =
        std::int64_t{Assembler::getCycles(Assembler::BRZ) + Assembler::getCycles(Assembler::ADDI)} *
            (static_cast<std::int64_t>(cases_.size()) + 1) -
        4;
    const AsmRegister count(scope->getRegisterNumber());
    AsmList head = commands.addi(
        count, AsmRegister(0),
        Immediate(static_cast<std::int32_t>(std::min<std::int64_t>(cycles, INT32_MAX))));
    head.append(commands.suser(count, kSwitchCountRegister));

    bool returned = true;
    bool fallbackReturned = false;
    bool haveFallback = false;
    const std::string endLabel = label("end");
    AsmList blocks;
    AsmList fallbackBlock;
    const auto block = [&](AsmList& into, const TeskEvalResult& entry) {
        into.append(waitTrigger(AsmRegister(scope->getRegisterNumber())));
        into.append(std::move(entry->asmList));
        entry->asmList.clear();
        into.append(commands.brz(AsmRegister(0), endLabel, true));
        if (entry->node) {
            entry->node->parent = branch;
        }
        branch->branches.push_back(entry->node);
    };
    for (const TeskEvalResult& entry : cases_) {
        if (entry->values.empty()) {
            branch->branchMaySkipAllBodies = false;
            block(fallbackBlock, entry);
            haveFallback = true;
            fallbackReturned = entry->returned;
            continue;
        }
        const std::int32_t label = entry->values.front().value.toInt();
        const AsmRegister difference(scope->getRegisterNumber());
        const std::string caseLabel = this->label("case");
        head.append(commands.addi(difference, selector, Immediate(-label)));
        head.append(commands.brz(difference, caseLabel, false));
        blocks.append(commands.asmLabel(caseLabel));
        block(blocks, entry);
        returned = returned && entry->returned;
    }
    head.append(commands.nop());
    std::string fallbackLabel;
    if (!fallbackBlock.empty()) {
        fallbackLabel = label("default");
        head.append(commands.brz(AsmRegister(0), fallbackLabel, false));
    } else {
        head.append(commands.brz(AsmRegister(0), endLabel, false));
    }
    head.append(std::move(blocks));
    if (!fallbackBlock.empty()) {
        head.append(commands.asmLabel(fallbackLabel));
        head.append(std::move(fallbackBlock));
    }
    head.append(commands.asmLabel(endLabel));
    result->asmList.append(std::move(head));
    // A run-time switch returns only when every way through it returns.
    result->returned = returned && haveFallback && fallbackReturned;
}

}  // namespace

TeskEvalResult LoweringEvaluator::evaluate(const TeskSwitchCase& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    publishLine(node.line, context);
    return SwitchLowering::start(*this, scope, context, state)->lower(node);
}

std::vector<TeskEvalResult> LoweringEvaluator::evalCases(const TeskSwitchCase& node,
                                                         const TeskScope& switchScope,
                                                         const TeskEvalResult& selector,
                                                         FrontendLoweringContext& context,
                                                         FrontendLoweringState& state) const {
    // The entries' bodies are evaluated one level below the switch, so a
    // switch counts twice towards the evaluation depth: its own frames and
    // those of the walk stay on the stack while a body is evaluated.
    const EvaluationLevel level(node, context, state);
    const std::unique_ptr<CaseWalk> walk =
        CaseWalk::start(*this, switchScope, context, state, selector);
    walk->walk(node);
    return std::move(walk->cases);
}

TeskEvalResult LoweringEvaluator::evaluate(const TeskCaseEntry& node, const TeskScope& scope,
                                           FrontendLoweringContext& context,
                                           FrontendLoweringState& state) const {
    if (!state.inSwitch) {
        // The entry's own line is counted back from the token after its
        // statement, which may stand on the same line; its label's line is
        // where the entry stands.
        const TeskAstNode* label = node.hasLabel() ? node.label() : nullptr;
        publishLine(label != nullptr ? label->line : node.line, context);
        throw CompilerException(errMsg[ErrorMessageT::MSG_29]);
    }
    publishLine(node.line, context);
    auto result = newResult();
    if (!node.hasLabel()) {
        return result;
    }
    if (!node.validLabel()) {
        throw CompilerException(errMsg[ErrorMessageT::MSG_23]);
    }
    const TeskEvalResult label = evaluateChild(*node.label(), scope, context, state);
    const EvalResultValue* value = singleValue(label);
    if (value == nullptr || value->type != VarType::Const) {
        throw CompilerException(errMsg[ErrorMessageT::MSG_23]);
    }
    const double number = value->value.toDouble();
    std::int32_t truncated = 0;
    if (!flow::toInt32(value->value, truncated)) {
        // Beyond the 32-bit range: no register can hold it.
        throw CompilerException(ErrorMessages::format(ErrorMessageT::MSG_27, number));
    }
    if (!floatEqual(number, static_cast<double>(truncated))) {
        context.messages.warningMessage(
            ErrorMessages::format(ErrorMessageT::MSG_28, number, truncated));
    }
    if (truncated < 0) {
        throw CompilerException(ErrorMessages::format(ErrorMessageT::MSG_27, truncated));
    }
    result->setValue(value->value);
    return result;
}

}  // namespace tarvek
