#pragma once

// Pieces shared by the lowering of the control-flow statements (if, switch,
// the loops and the conditional expression): the view of a condition's
// result, the conditional jump on it, the attachment of header and body
// play nodes to a loop node, the chaining of play nodes, and the bookkeeping
// of loops unrolled at compile time with their bounds.

#include <cstdint>
#include <memory>
#include <string>

#include "asm/asm_list.hpp"
#include "frontend/tesk_ast.hpp"
#include "lowering/eval_results.hpp"
#include "lowering/frontend_lowering_context.hpp"

namespace tarvek {

class CompilerMessageCollection;
class LoweringEvaluator;
class Node;
enum class ErrorMessageT : std::int32_t;

namespace flow {

// The one value of a result; null when it holds none or several (or there
// is no result).
const EvalResultValue* singleValue(const EvalResults* result);
inline const EvalResultValue* singleValue(const std::shared_ptr<EvalResults>& result) {
    return singleValue(result.get());
}
// The type of the one value; notype when there is not exactly one.
VarType operandType(const EvalResults* result);
inline VarType operandType(const std::shared_ptr<EvalResults>& result) {
    return operandType(result.get());
}

inline bool isCompileTime(VarType type) {
    return type == VarType::Const || type == VarType::CVar;
}

// Whether a compile-time number counts as true: its value truncated toward
// zero is not 0 (so 0.5 is false). Defined for every double: numbers beyond
// the 32-bit range and NaN are true.
bool isTrue(const Value& value);
// Value::toInt of a compile-time value into `out`; false, instead of the
// overflow failure of toInt, for a number beyond the 32-bit range.
bool toInt32(const Value& value, std::int32_t& out);

// The instructions that jump to `label` when the condition is zero: a BRZ on
// a var's register; for a compile-time number an unconditional branch when
// it is false and nothing when it is true. A condition without value gives
// nothing; several values or a value of another kind are reported (message
// 126 at the current line) and give nothing.
AsmList jumpIfZero(const EvalResults& condition, const std::string& label,
                   FrontendLoweringContext& context);

// Attaches the play node of a loop header expression to the loop node: the
// first header node takes the loop node's entry id, every later one the id
// of the node it follows. Nothing when either node is empty.
void loopArgNodeAppend(const std::shared_ptr<Node>& loopNode, const std::shared_ptr<Node>& argNode);
// Attaches the play node of a loop body after the header nodes; no id
// changes. Nothing when either node is empty.
void loopBodyNodeAppend(const std::shared_ptr<Node>& loopNode,
                        const std::shared_ptr<Node>& bodyNode);

// A chain of play nodes built by appending node chains at its end; the tail
// is kept, so appending costs the length of what is appended.
class NodeChain {
  public:
    // Appends the chain that starts at `first` (nothing when empty).
    void append(const std::shared_ptr<Node>& first);
    const std::shared_ptr<Node>& head() const { return head_; }

  private:
    std::shared_ptr<Node> head_;
    std::shared_ptr<Node> tail_;
};

// The iterations of a loop unrolled at compile time: the bodies'
// instructions are laid out one after another and their play nodes form one
// chain (an iteration without node leaves the chain as it is).
class UnrolledLoop {
  public:
    // Errors reported from now on in `messages` end the unrolling.
    UnrolledLoop(EvalResults& result, const CompilerMessageCollection& messages,
                 const FrontendLoweringState& state);

    // The first iteration when its code, `records` entries, is already in
    // the result (the body of a do-while loop, lowered before the loop's
    // form is known): its play node and returned flag are taken, and its
    // records count against the bound as every later iteration's do.
    void first(const std::shared_ptr<EvalResults>& body, std::size_t records,
               FrontendLoweringContext& context, FrontendLoweringState& state);
    // Takes one iteration's body result (null for an absent body) into the
    // loop's result. True when the body returned: the loop ends then, with
    // the body's value as the loop's value. The body's instructions count
    // against the run's bound on repeated instructions (evaluation_depth.hpp),
    // which stops the run when it is exceeded.
    bool add(const std::shared_ptr<EvalResults>& body, FrontendLoweringContext& context,
             FrontendLoweringState& state);
    // The end by the condition or by a return: the chain and the last
    // iteration's returned flag become the result's.
    void finish();

    // Whether an error was reported since the loop began (in its header, a
    // condition, a step or a body). Every further iteration would only
    // repeat the failed evaluation, and a condition or step that failed
    // would not change between iterations, so the unrolling stops there.
    bool failed() const;

    // Counts one more iteration against the loop's own limit and the
    // program's budget of unrolled bodies. False when either is exceeded
    // (reported) or when the loop failed (already reported): the loop then
    // ends as an error, without node or returned flag.
    bool count(FrontendLoweringContext& context, FrontendLoweringState& state);

  private:
    EvalResults& result_;
    const CompilerMessageCollection& messages_;
    std::uint64_t errorsBefore_;
    // The run's count of repeated instructions after the last iteration.
    std::int64_t repeatedMark_;
    NodeChain chain_;
    bool returned_ = false;
    std::int64_t iterations_ = 0;
};

// The budget of compile-time repetitions (unrolled loop bodies and trial
// evaluations) of one lowering run. Nested loops multiply their iterations,
// so the per-loop limit alone does not bound the work of a program.
std::int64_t unrollBudget(const FrontendLoweringContext& context);
// The error reported when the budget is spent.
std::string unrollBudgetMessage(const FrontendLoweringContext& context);
// Takes one repetition from the budget. False when it is spent: reported
// once per lowering run at the current line.
bool spendUnrollBudget(FrontendLoweringContext& context, FrontendLoweringState& state);

// The common frame of a control-flow lowering: the evaluator, scope,
// context and state of the statement and its result under construction. A
// lowering keeps its intermediate results in members and lives on the heap,
// so the frames that stay on the stack while a body is evaluated are small
// and deeply nested statements stay within the evaluation depth bound.
class Lowering {
  public:
    Lowering(const LoweringEvaluator& evaluator, const TeskScope& scope,
             FrontendLoweringContext& context, FrontendLoweringState& state)
        : evaluator(evaluator),
          scope(scope),
          context(context),
          state(state),
          result(std::make_shared<EvalResults>()) {}

    // The result, handed over.
    TeskEvalResult take() { return std::move(result); }

  protected:
    // `node` evaluated in `in` one level deeper into `into`; null for an
    // absent node. With `dryRun` given, that scope is in dry run for the
    // evaluation. The calls that recurse into the program's nesting go
    // through here: the lowerings keep their state in members and do their
    // work in out-of-line steps around these calls, so that the frames that
    // stay on the stack while a child is evaluated are small.
    [[gnu::noinline]] void evaluate(TeskEvalResult& into, const TeskAstNode* node,
                                    const TeskScope& in, Resources* dryRun = nullptr) const;
    // The same in a new child scope `name` of `parent`, made only when there
    // is a node. Its temporaries stay in out-of-line steps, so that it adds
    // nothing to the frames of its callers.
    void evaluateInNew(TeskEvalResult& into, const TeskAstNode* node, const TeskScope& parent,
                       const char* name, Resources* dryRun = nullptr) {
        if (node == nullptr) {
            into.reset();
            return;
        }
        makeChildScope(parent, name);
        evaluate(into, node, childScope_, dryRun);
        releaseChildScope(*parent);
    }
    // The body of one iteration of a loop unrolled at compile time, in a
    // child scope "unroll" of `parent` as evaluateInNew makes it. The scope
    // of the iteration before serves again when nothing of that iteration
    // stayed in it (Resources::renewForRepetition), so a long loop over a
    // body that declares nothing does not make a scope per iteration.
    void evaluateIteration(TeskEvalResult& into, const TeskAstNode* node, const TeskScope& parent) {
        if (node == nullptr) {
            into.reset();
            return;
        }
        makeIterationScope(parent);
        evaluate(into, node, childScope_);
        releaseChildScope(*parent);
    }
    // A new child scope of `parent`.
    [[gnu::noinline]] static TeskScope subScope(const TeskScope& parent, const char* name);
    // A new label with `prefix` from the compilation's counter.
    [[gnu::noinline]] std::string label(const char* prefix) const;
    // Reports catalogue message `id` with `what` at `line` (-1: the current
    // line).
    [[gnu::noinline, gnu::cold]] void report(ErrorMessageT id, const char* what,
                                             std::int32_t line = -1) const;

    const LoweringEvaluator& evaluator;
    const TeskScope& scope;
    FrontendLoweringContext& context;
    FrontendLoweringState& state;
    TeskEvalResult result;

  private:
    // `node` evaluated with `dryRun` in dry run.
    [[gnu::noinline]] void evaluateDry(TeskEvalResult& into, const TeskAstNode& node,
                                       const TeskScope& in, Resources& dryRun) const;
    [[gnu::noinline]] void makeChildScope(const TeskScope& parent, const char* name);
    [[gnu::noinline]] void makeIterationScope(const TeskScope& parent);
    // The scope made last by evaluateInNew is finished: the results keep
    // what its evaluation produced, so it goes (one per unrolled iteration
    // would otherwise stay until the loop ends).
    [[gnu::noinline]] void releaseChildScope(Resources& parent) noexcept;

    // The scope made last by evaluateInNew, and its place among its
    // parent's children.
    TeskScope childScope_;
    std::size_t childIndex_ = 0;
    // The scope of the last unrolled iteration, kept for the next one.
    TeskScope iterationScope_;
};

}  // namespace flow
}  // namespace tarvek
