/*
 * Tests the double dispatch between syntax tree nodes and evaluators, using small evaluators that
 * record what they visit instead of computing anything. `WalkingEvaluator` overrides every
 * overload and walks the whole tree; its subclasses count visits or collect names and literals
 * through `seen`. The tests compare these records with expected ones, first on one thread and then
 * with two walks running at once. The last test uses the plain base class and checks the text of
 * the exceptions it raises.
 */
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "frontend/tesk_ast_evaluator.hpp"
#include "frontend/tesk_ast_nodes.hpp"

namespace tarvek {

// Stand-ins for the evaluation layer's records, which this layer only passes
// on by reference.
class FrontendLoweringContext {};
// These classes stand in `tarvek` itself and not in the unnamed namespace below, where they would
// be different types from the ones the evaluator's signatures name.
class FrontendLoweringState {};
class EvalResults {};

namespace {

constexpr auto kNone = EValueCategory::eNOVALUECATEGORY;
constexpr auto kInOut = EDirection::eINOUT;

// A parse error is reported but does not stop the helper, as fatal assertions need a function
// returning void. The parse tree is gone when it returns, so the walks run on the syntax tree
// alone.
TeskAstNodePtr convert(const std::string& text) {
    TeskParserContext context;
    const TeskParseResult parsed = parseTesk(context, text);
    EXPECT_EQ(parsed.status, 0) << text;
    return toTeskAst(parsed.root);
}

// Walks a whole tree the way an evaluation does: every class evaluates its
// children in order, an operator its two operands and then its operation.
// What it sees goes to `seen`, which the subclasses fill.
class WalkingEvaluator : public TeskAstEvaluator {
  public:
// The body is repeated for each class because `visit` is chosen at compile time from the type of
// `node`: `TeskOperator` takes the overload for operators, and the other classes take the one for
// `TeskAstNode`. `seen` runs before the children are walked, so a parent is recorded ahead of
// them.
#define TARVEK_WALK(Class)                                                                  \
    TeskEvalResult evaluate(const Class& node, const TeskScope& scope,                      \
                            FrontendLoweringContext& context, FrontendLoweringState& state) \
        const override {                                                                    \
        seen(node, #Class);                                                                 \
        return visit(node, scope, context, state);                                          \
    }
    TARVEK_TESK_EVALUATED_CLASSES(TARVEK_WALK)
#undef TARVEK_WALK

#define TARVEK_OPERATE(Class, Text)                                                        \
    TeskEvalResult operate(const Class& node, const TeskScope&, FrontendLoweringContext&,  \
                           FrontendLoweringState&, const EvalResults&, const EvalResults&) \
        const override {                                                                   \
        seen(node, Text);                                                                  \
        return std::make_shared<EvalResults>();                                            \
    }
    TARVEK_TESK_OPERATOR_CLASSES(TARVEK_OPERATE)
#undef TARVEK_OPERATE

  protected:
    // `what` is the class name when called from `evaluate` and the operator's text, such as
    // "Minus", when called from `operate`. The function is const because the overloads calling it
    // are, which is why the subclasses keep their records in mutable members.
    virtual void seen(const TeskAstNode& node, const char* what) const = 0;

  private:
    TeskEvalResult visit(const TeskAstNode& node, const TeskScope& scope,
                         FrontendLoweringContext& context, FrontendLoweringState& state) const {
        for (const TeskAstNode* child : node.children()) {
            walk(child, scope, context, state);
        }
        return std::make_shared<EvalResults>();
    }
    // The operands are evaluated in two separate statements, which fixes left before right; as
    // arguments of one call their order would be unspecified. The locals also keep both results
    // alive while the six-argument `evaluate` uses them by reference. That call leads to the
    // `operate` overload of the node's actual class.
    TeskEvalResult visit(const TeskOperator& node, const TeskScope& scope,
                         FrontendLoweringContext& context, FrontendLoweringState& state) const {
        const TeskEvalResult lhs = walk(node.lhs(), scope, context, state);
        const TeskEvalResult rhs = walk(node.rhs(), scope, context, state);
        return node.evaluate(*this, scope, context, state, *lhs, *rhs);
    }
    TeskEvalResult walk(const TeskAstNode* node, const TeskScope& scope,
                        FrontendLoweringContext& context, FrontendLoweringState& state) const {
        // An absent child gives an empty result object and not a null pointer, because the
        // operator visit dereferences both operands. For `i++` the right operand is such a child.
        if (node == nullptr) {
            return std::make_shared<EvalResults>();
        }
        return node->evaluate(*this, scope, context, state);
    }
};

// Counts the visits per class and operation.
class CountingEvaluator : public WalkingEvaluator {
  public:
    mutable std::map<std::string, int> counts;

  protected:
    void seen(const TeskAstNode&, const char* what) const override { ++counts[what]; }
};

// Collects the names and literals in evaluation order.
class CollectingEvaluator : public WalkingEvaluator {
  public:
    mutable std::vector<std::string> values;

  protected:
    void seen(const TeskAstNode& node, const char*) const override {
        // Looks at the node's actual class and ignores the label. Operators and statements pass
        // through here too and add nothing.
        if (const auto* variable = dynamic_cast<const TeskVariable*>(&node)) {
            values.push_back(variable->name);
        } else if (const auto* value = dynamic_cast<const TeskValue*>(&node)) {
            const auto* text = std::get_if<std::string>(&value->value);
            // `std::to_string` writes six decimals, so 4.5 is recorded as "4.500000".
            values.push_back(text != nullptr ? *text
                                             : std::to_string(std::get<double>(value->value)));
        }
    }
};

// Evaluator, context and state are new for each call, so concurrent calls share only the tree,
// which they read. The null scope is merely passed along by the walk.
std::map<std::string, int> countNodes(const TeskAstNode& root) {
    const CountingEvaluator counter;
    FrontendLoweringContext context;
    FrontendLoweringState state;
    root.evaluate(counter, nullptr, context, state);
    return counter.counts;
}

std::vector<std::string> collectValues(const TeskAstNode& root) {
    const CollectingEvaluator collector;
    FrontendLoweringContext context;
    FrontendLoweringState state;
    root.evaluate(collector, nullptr, context, state);
    return collector.values;
}

TEST(TeskAstEvaluator, EachNodeReachesTheOverloadOfItsClass) {
    // The six operators are three assignments (`a = 1`, `i = 0` and the one made from `a -= i`),
    // one comparison, one increment and one subtraction. The nine variables are `a`, three times
    // `i` in the loop header, `a`, `a` and `i` from the expanded `a -= i`, then `f` and `a` in the
    // call.
    const auto tree = convert("var a = 1;\nfor (var i = 0; i < 3; i++) { a -= i; }\nf(a, 2);");
    // Operators reach `evaluate` for TeskOperator and then `operate` of
    // their class.
    const std::map<std::string, int> expected = {
        {"TeskStmtList", 2}, {"TeskOperator", 6}, {"Assign", 3},      {"Lower", 1},
        {"Inc", 1},          {"Minus", 1},        {"TeskForLoop", 1}, {"TeskFunctionCall", 1},
        {"TeskArgList", 1},  {"TeskValue", 4},    {"TeskVariable", 9}};
    EXPECT_EQ(countNodes(*tree), expected);
}

// Two programs, each evaluated by an evaluator of its own kind on its own
// thread, at the same time and many times over: nothing of one walk reaches
// the other.
TEST(TeskAstEvaluator, TwoEvaluatorsOnTwoThreadsAtOnce) {
    const auto first = convert("var a = 1;\nwhile (a < 8) { a = a * 2; }\nplay(a);");
    const auto second =
        convert("const x = 4.5;\nwave w = gauss(8, 4, 2);\nif (x > 2) y = -x; else y = \"s\";");
    // Both reference results are computed before any thread starts, so they cannot be affected by
    // the overlap under test.
    const std::map<std::string, int> counts = countNodes(*first);
    const std::vector<std::string> values = collectValues(*second);
    EXPECT_EQ(counts.at("TeskWhileLoop"), 1);
    EXPECT_EQ(counts.at("Mult"), 1);
    // The walk visits every child and decides nothing, so the names from both branches of the `if`
    // appear: `y`, `x` from the first, then `y` and the string from the second.
    EXPECT_EQ(values,
              (std::vector<std::string>{"x", "4.500000", "w", "gauss", "8.000000", "4.000000",
                                        "2.000000", "x", "2.000000", "y", "x", "y", "\"s\""}));

    // A simple starting gate: each thread adds one and spins until both have arrived, so neither
    // can finish its rounds before the other begins.
    std::atomic<int> ready{0};
    std::atomic<int> mismatches{0};
    auto run = [&](auto&& once, const auto& expected) {
        ++ready;
        while (ready.load() < 2) {
        }
        for (int round = 0; round < 300; ++round) {
            if (once() != expected) {
                // Differences are only counted on the threads and checked once after both have
                // been joined.
                ++mismatches;
            }
        }
    };
    std::thread counting([&] { run([&] { return countNodes(*first); }, counts); });
    std::thread collecting([&] { run([&] { return collectValues(*second); }, values); });
    // Both threads use this function's locals by reference, so they must end before it returns.
    // Destroying a `std::thread` that was not joined would also terminate the program.
    counting.join();
    collecting.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(TeskAstEvaluator, AClassWithoutEvaluationIsAnInternalError) {
    const TeskAstEvaluator none;
    FrontendLoweringContext context;
    FrontendLoweringState state;
    // Fails if nothing is thrown or if the text differs. An exception of another type is not
    // caught here and fails the test through the framework.
    auto expectRefused = [](auto&& evaluate, const std::string& text) {
        try {
            evaluate();
            ADD_FAILURE() << "no exception for " << text;
        } catch (const RIZUZCompilerException& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    const auto ifElse = convert("if (a) b; else c;");
    expectRefused([&] { ifElse->evaluate(none, nullptr, context, state); },
                  "no evaluation for TeskIfElse");
    const auto minus = convert("a - 1;");
    expectRefused([&] { minus->evaluate(none, nullptr, context, state); },
                  "no evaluation for TeskOperator");
    const EvalResults operand;
    // The same node is refused in two ways: the four-argument `evaluate` above reaches the
    // overload for `TeskOperator`, while the six-argument one takes ready operands and goes on to
    // `operate` for `TeskMinus`.
    const auto& op = dynamic_cast<const TeskOperator&>(*minus);
    expectRefused([&] { op.evaluate(none, nullptr, context, state, operand, operand); },
                  "no evaluation for TeskMinus");
    const auto switchCase = convert("switch (a) { case 1: b; }");
    expectRefused(
        [&] {
            // Calls the node's own `evalCases`, which hands the work to the evaluator. The null
            // scope and selector do no harm, since the default throws without reading them.
            dynamic_cast<const TeskSwitchCase&>(*switchCase)
                .evalCases(none, nullptr, nullptr, context, state);
        },
        "no evaluation for the cases of TeskSwitchCase");

    // The bases evaluate to nothing; the converter never makes them.
    EXPECT_EQ(
        TeskCommand(kNone, 1, kInOut, VarType::NoType).evaluate(none, nullptr, context, state),
        nullptr);
    EXPECT_EQ(
        TeskOperation(kNone, 1, kInOut, VarType::NoType).evaluate(none, nullptr, context, state),
        nullptr);
    // A plain `TeskOperator` has no operation to pass on, so the six-argument form returns null
    // where `TeskMinus` raised an exception.
    const TeskOperator bare(kNone, 1, kInOut, VarType::NoType, nullptr, nullptr);
    EXPECT_EQ(bare.evaluate(none, nullptr, context, state, operand, operand), nullptr);
}

}  // namespace
}  // namespace tarvek
