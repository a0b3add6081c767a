/*
 * Turns conditions into branches, links play nodes into trees and chains, and collects unrolled
 * loop iterations into one result. Conditions with exactly one value are judged by type: a var is
 * tested at run time, while a number is decided here. UnrolledLoop charges counters in the
 * lowering state that nested loops share, and its chain reaches the result only through finish.
 * Lowering evaluates child nodes, and for an unrolled iteration it tries to reuse the scope that
 * the previous iteration released.
 */
#include "lowering/control_flow.hpp"

#include <algorithm>

#include <boost/numeric/conversion/converter_policies.hpp>

#include "asm/asm_commands.hpp"
#include "asm/node.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/evaluation_depth.hpp"
#include "lowering/lowering_evaluator.hpp"
#include "lowering/merge_results.hpp"
#include "lowering/state_guards.hpp"

namespace tarvek::flow {

// The budget of unrolled bodies is kUnrollBudgetLoops loops of the context's
// limit: two loops of the limit, or nested loops whose iterations multiply to
// that, fit. Each unrolled body costs some microseconds and its code, so the
// budget also bounds the time and memory a program can take to compile (a few
// seconds at the default limit).

const EvalResultValue* singleValue(const EvalResults* result) {
    return result != nullptr && result->values.size() == 1 ? &result->values.front() : nullptr;
}

VarType operandType(const EvalResults* result) {
    const EvalResultValue* value = singleValue(result);
    return value != nullptr ? value->type : VarType::NoType;
}

// The caught class is the base of Boost's positive and negative overflow errors, so both
// directions end here. On failure the assignment never happens and `out` keeps its old value.
bool toInt32(const Value& value, std::int32_t& out) {
    try {
        out = value.toInt();
        return true;
    } catch (const boost::numeric::bad_numeric_cast&) {
        return false;
    }
}

// For 3e9 the conversion fails and the first operand already gives true; for -0.5 it succeeds with
// 0, and the result is false.
bool isTrue(const Value& value) {
    std::int32_t number = 0;
    // A number too large for 32 bits is not zero.
    return !toInt32(value, number) || number != 0;
}

AsmList jumpIfZero(const EvalResults& condition, const std::string& label,
                   FrontendLoweringContext& context) {
    if (condition.values.empty()) {
        return {};
    }
    const auto invalid = [&context] {
        context.messages.errorMessage(errMsg[ErrorMessageT::MSG_126]);
        return AsmList{};
    };
    if (condition.values.size() > 1) {
        return invalid();
    }
    const EvalResultValue& value = condition.values.front();
    switch (value.type) {
        // Only the branch is returned. The instructions that compute the condition stay in its own
        // list, and the caller has to place them first, because the branch reads the register they
        // fill.
        case VarType::Var:
            return AsmList{context.asmCommands->brz(value.reg, label, false)};
        case VarType::Const:
        case VarType::CVar:
            if (isTrue(value.value)) {
                return {};
            }
            return AsmList{context.asmCommands->br(label, false)};
        default:
            return invalid();
    }
}

void loopArgNodeAppend(const std::shared_ptr<Node>& loopNode,
                       const std::shared_ptr<Node>& argNode) {
    if (!loopNode || !argNode) {
        return;
    }
    // The first header node hangs below the loop node through `loop`; later ones are siblings
    // linked by `next`. With loop id 7, a single first header node takes 7, and the next header
    // copies 7 from it.
    if (!loopNode->loop) {
        loopNode->loop = argNode;
        argNode->parent = loopNode;
        argNode->asmId = loopNode->asmId;
        return;
    }
    const std::shared_ptr<Node> last = Node::last(loopNode->loop);
    argNode->asmId = last->asmId;
    last->next = argNode;
    argNode->parent = last;
}

void loopBodyNodeAppend(const std::shared_ptr<Node>& loopNode,
                        const std::shared_ptr<Node>& bodyNode) {
    if (!loopNode || !bodyNode) {
        return;
    }
    // Without header nodes the body itself becomes the loop's first child, and it still keeps its
    // own id, unlike a header in the same place.
    if (!loopNode->loop) {
        loopNode->loop = bodyNode;
        bodyNode->parent = loopNode;
        return;
    }
    const std::shared_ptr<Node> last = Node::last(loopNode->loop);
    last->next = bodyNode;
    bodyNode->parent = last;
}

void NodeChain::append(const std::shared_ptr<Node>& first) {
    if (!first) {
        return;
    }
    // head_ and tail_ are set together, so tail_ can be dereferenced whenever head_ is not null.
    if (!head_) {
        head_ = first;
    } else {
        tail_->next = first;
        first->parent = tail_;
    }
    // `first` may bring several nodes, so the tail moves to the end of its chain; stopping at
    // `first` would make the next append cut off the rest.
    tail_ = Node::last(first);
}

UnrolledLoop::UnrolledLoop(EvalResults& result, const CompilerMessageCollection& messages,
                           const FrontendLoweringState& state)
    : result_(result),
      messages_(messages),
      errorsBefore_(messages.errorCount()),
      repeatedMark_(state.repeatedInstructions) {}

bool UnrolledLoop::failed() const {
    return messages_.errorCount() != errorsBefore_;
}

void UnrolledLoop::first(const std::shared_ptr<EvalResults>& body, std::size_t records,
                         FrontendLoweringContext& context, FrontendLoweringState& state) {
    returned_ = body && body->returned;
    if (body) {
        // The mark is read again after the charge, so the next iteration is measured from the
        // updated total.
        countRepeatedInstructions(records, repeatedMark_, -1, context, state);
        repeatedMark_ = state.repeatedInstructions;
        chain_.append(body->node);
    }
}

bool UnrolledLoop::add(const std::shared_ptr<EvalResults>& body, FrontendLoweringContext& context,
                       FrontendLoweringState& state) {
    // Overwritten on each iteration, so an absent body also clears what an earlier one left.
    returned_ = body && body->returned;
    if (!body) {
        return false;
    }
    // The charge comes before the append, so a run stopped by the bound does not first grow the
    // result.
    countRepeatedInstructions(body->asmList.size(), repeatedMark_, -1, context, state);
    repeatedMark_ = state.repeatedInstructions;
    chain_.append(body->node);
    appendRecords(result_, body);
    if (body->returned) {
        result_.setValue(body->getValue());
        return true;
    }
    return false;
}

void UnrolledLoop::finish() {
    result_.node = chain_.head();
    result_.returned = returned_;
}

bool UnrolledLoop::count(FrontendLoweringContext& context, FrontendLoweringState& state) {
    if (failed()) {
        return false;
    }
    // The test precedes the increment: with a limit of 10 the eleventh call still passes (10 > 10
    // is false) and the twelfth reports the error.
    if (iterations_ > context.maxLoopIterations) {
        context.messages.errorMessage(errMsg[ErrorMessageT::MSG_123]);
        return false;
    }
    ++iterations_;
    return spendUnrollBudget(context, state);
}

std::int64_t unrollBudget(const FrontendLoweringContext& context) {
    // A negative limit counts as 0, which leaves two bodies per budgeted loop; a limit of 10 gives
    // twelve. The 64-bit type keeps the product from overflowing at large limits.
    return kUnrollBudgetLoops * (std::max<std::int64_t>(context.maxLoopIterations, 0) + 2);
}

std::string unrollBudgetMessage(const FrontendLoweringContext& context) {
    return "too many loop iterations unrolled at compile time (more than " +
           std::to_string(unrollBudget(context)) +
           " in the whole program); use a var variable for loops that repeat this often";
}

bool spendUnrollBudget(FrontendLoweringContext& context, FrontendLoweringState& state) {
    const std::int64_t budget = unrollBudget(context);
    // With a budget of 24, the counts 0 to 23 pass. At 24 the message is issued and the count
    // moves to 25, so later calls skip the equality test and fail silently.
    if (state.unrolledBodies >= budget) {
        if (state.unrolledBodies == budget) {
            // Once per run; every later loop just stops.
            context.messages.errorMessage(unrollBudgetMessage(context));
            ++state.unrolledBodies;
        }
        return false;
    }
    ++state.unrolledBodies;
    return true;
}

void Lowering::evaluate(TeskEvalResult& into, const TeskAstNode* node, const TeskScope& in,
                        Resources* dryRun) const {
    // Cleared before the evaluation, so an absent node or an exception leaves null here and not
    // the result of an earlier child.
    into.reset();
    if (node == nullptr) {
        return;
    }
    if (dryRun != nullptr) {
        evaluateDry(into, *node, in, *dryRun);
        return;
    }
    into = evaluator.evaluateChild(*node, in, context, state);
}

void Lowering::evaluateDry(TeskEvalResult& into, const TeskAstNode& node, const TeskScope& in,
                           Resources& dryRun) const {
    // A guard, not a handler that rethrows: a failure that unwinds a deep
    // evaluation passes every level once.
    const FlagScope flag(dryRun.dryRun, true);
    into = evaluator.evaluateChild(node, in, context, state);
}

void Lowering::makeChildScope(const TeskScope& parent, const char* name) {
    // Read before the scope is created, so that it is the index of the new child, from which
    // releaseChildScope later trims the list.
    childIndex_ = parent->children.size();
    childScope_ = parent->createSubScope(name);
}

void Lowering::makeIterationScope(const TeskScope& parent) {
    childIndex_ = parent->children.size();
    // Nothing else holds the last iteration's scope (a scope dump that keeps
    // finished scopes holds each one), and it is a child of this parent.
    if (iterationScope_ && iterationScope_.use_count() == 1 &&
        iterationScope_->parent.lock() == parent && iterationScope_->renewForRepetition()) {
        // The release after the last iteration took the scope out of the parent's list, so a
        // reused one has to be entered again.
        parent->children.push_back(iterationScope_);
        childScope_ = iterationScope_;
        return;
    }
    childScope_ = parent->createSubScope("unroll");
    iterationScope_ = childScope_;
}

void Lowering::releaseChildScope(Resources& parent) noexcept {
    // Dropping this reference is what lets the use count of iterationScope_ fall to 1, the
    // condition for reuse in makeIterationScope.
    childScope_.reset();
    parent.releaseChildrenAfter(childIndex_);
}

TeskScope Lowering::subScope(const TeskScope& parent, const char* name) {
    return parent->createSubScope(name);
}

std::string Lowering::label(const char* prefix) const {
    return scope->newLabel(prefix);
}

void Lowering::report(ErrorMessageT id, const char* what, std::int32_t line) const {
    // A null `what` selects the catalogue text as it stands, without formatting.
    context.messages.errorMessage(what != nullptr ? ErrorMessages::format(id, what) : errMsg[id],
                                  line);
}

}  // namespace tarvek::flow
