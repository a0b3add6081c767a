// The bound on nested evaluation: recursive user functions and deep nesting
// inside inlined bodies end in a compiler error, never in an exhausted stack.

#include "lowering/evaluation_depth.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/thread_cpu_time.hpp"
#include "lowering/lowering_fixture.hpp"

namespace tarvek {
namespace {

using testing::Lowering;
using Lines = std::vector<std::string>;

// Records the deepest stack address any evaluation reaches.
class StackProbe : public LoweringEvaluator {
  public:
    using LoweringEvaluator::evaluate;
#define TARVEK_PROBE(Class)                                                                 \
    TeskEvalResult evaluate(const Class& node, const TeskScope& scope,                      \
                            FrontendLoweringContext& context, FrontendLoweringState& state) \
        const override {                                                                    \
        note();                                                                             \
        return LoweringEvaluator::evaluate(node, scope, context, state);                    \
    }
    TARVEK_PROBE(TeskFunctionCall)
    TARVEK_PROBE(TeskStmtList)
    TARVEK_PROBE(TeskOperator)
    TARVEK_PROBE(TeskArray)
    TARVEK_PROBE(TeskArgList)
    TARVEK_PROBE(TeskValue)
#undef TARVEK_PROBE

    mutable std::uintptr_t deepest = UINTPTR_MAX;

  private:
    __attribute__((noinline)) void note() const {
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        deepest = std::min(deepest, here);
    }
};

// `count` copies of `open`, then `inner`, then `count` copies of `close`.
std::string nest(int count, const std::string& open, const std::string& inner,
                 const std::string& close) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < count; ++i) {
        text += close;
    }
    return text;
}

std::string depthError(int line) {
    return "E " + std::to_string(line) + ": " + evaluationDepthMessage();
}

TEST(EvaluationDepth, RecursiveFunctionsEndInACompilerError) {
    const char* const programs[] = {
        "void f() {\n  f();\n}",
        // Each level calls itself twice: the run stops at the first limit
        // instead of inlining 2^2500 times.
        "void f() {\n  f();\n  f();\n}\nvoid main() { f(); }",
    };
    for (const char* program : programs) {
        Lowering l;
        const auto start = threadCpuTime();
        const auto [main, result] = l.run(program);
        EXPECT_LT(threadCpuTime() - start, std::chrono::seconds(5)) << program;
        const Lines report = l.report();
        ASSERT_EQ(report.size(), 1u) << program;
        EXPECT_EQ(report[0].substr(report[0].find(':')), ": " + evaluationDepthMessage())
            << program;
        // The run stops there: nothing after the definition is evaluated.
        EXPECT_FALSE(l.scopes.global->variableExists("x"));
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->asmList.empty());
    }
    Lowering l;
    l.run("void f() {\n  f();\n}");
    EXPECT_EQ(l.report(), Lines{depthError(2)});
}

TEST(EvaluationDepth, NestingInsideInlinedBodiesCountsTowardsTheLimit) {
    // Every function nests its call of the previous one 900 operators deep
    // (each refused, once per line); six such functions reach the limit,
    // four do not.
    const auto chain = [](int functions) {
        std::string program = "void f0() { 1; }\n";
        for (int i = 1; i <= functions; ++i) {
            program += "void f" + std::to_string(i) + "() {\n" +
                       nest(900, "1 + (", "f" + std::to_string(i - 1) + "()", ")") + ";\n}\n";
        }
        return program;
    };
    const auto depthErrors = [](const Lines& report) {
        return std::count_if(report.begin(), report.end(), [](const std::string& line) {
            return line.find(evaluationDepthMessage()) != std::string::npos;
        });
    };
    Lowering l;
    l.run(chain(6));
    EXPECT_EQ(depthErrors(l.report()), 1);

    Lowering shallow;
    shallow.run(chain(4) + "f4();");
    EXPECT_EQ(depthErrors(shallow.report()), 0);
    EXPECT_FALSE(shallow.report().empty());
}

TEST(EvaluationDepth, InliningEndsInACompilerErrorBeyondItsBound) {
    // f<i> calls f<i-1> twice: f<n> expands 2^n bodies without nesting
    // deeper than n calls (a definition's body is checked too, so defining
    // them is as much work as calling them).
    const auto doubling = [](int functions) {
        std::string program = "void f0() { 1; }\n";
        for (int i = 1; i <= functions; ++i) {
            program += "void f" + std::to_string(i) + "() { f" + std::to_string(i - 1) + "(); f" +
                       std::to_string(i - 1) + "(); }\n";
        }
        return program + "f" + std::to_string(functions) + "();\nvar x;";
    };
    Lowering l;
    const auto start = threadCpuTime();
    l.run(doubling(40));
    EXPECT_LT(threadCpuTime() - start, std::chrono::seconds(20));
    const Lines report = l.report();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].substr(report[0].find(':')), ": " + inlinedCallsMessage());
    EXPECT_FALSE(l.scopes.global->variableExists("x"));

    // Below the bound every call is inlined.
    Lowering below;
    below.run(doubling(12));
    EXPECT_TRUE(below.report().empty());
    EXPECT_TRUE(below.scopes.global->variableExists("x"));
}

TEST(EvaluationDepth, TheWorkOfARunIsBounded) {
    // 2^16 calls, below the bound on inlined calls, each evaluating a body
    // of 80 statements: more evaluations than a run may make.
    std::string program = "void f0() {";
    for (int i = 0; i < 80; ++i) {
        program += " 1;";
    }
    program += " }\n";
    for (int i = 1; i <= 16; ++i) {
        program += "void f" + std::to_string(i) + "() { f" + std::to_string(i - 1) + "(); f" +
                   std::to_string(i - 1) + "(); }\n";
    }
    Lowering l;
    l.run(program + "var x;");
    const Lines report = l.report();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].substr(report[0].find(':')), ": " + evaluationsMessage());
    EXPECT_FALSE(l.scopes.global->variableExists("x"));
}

// A name read under hundreds of nested blocks walks all of them: such look-ups
// count towards the bound on a run's work, so the run ends in a compiler
// error instead of taking minutes; the same loop nested shallowly compiles.
TEST(EvaluationDepth, LookUpsThroughDeeplyNestedBlocksCountTowardsTheWork) {
    const auto program = [](int depth) {
        std::string sum = "a = a";
        for (int i = 0; i < 50; ++i) {
            sum += " + i";
        }
        return "cvar a = 0;\ncvar i;\nfor (i = 0; i < 3000; i++) {\n" +
               nest(depth, "if (i >= 0) { ", sum + ";", " }") + "\n}\n";
    };
    Lowering deep;
    deep.run(program(400));
    const Lines report = deep.report();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0], "E 4: " + scopeWorkMessage());

    Lowering shallow;
    shallow.run(program(20));
    EXPECT_TRUE(shallow.report().empty()) << shallow.report().front();
}

// The stack a lowering run uses when it reaches the limit, for the shapes of
// nesting that recurse through the evaluator: calls of user functions, nested
// built-in calls, operators, statement lists and indexed reads.
TEST(EvaluationDepth, TheStackAtTheLimitStaysWithinADefaultThreadStack) {
    const std::pair<const char*, std::string> shapes[] = {
        {"user calls", "void f() {\n  f();\n}"},
        {"returned calls", "var f() {\n  return f();\n}"},
        {"built-in calls", "void f() {\n" + nest(50, "g(", "f()", ")") + ";\n}"},
        {"operators", "void f() {\n" + nest(200, "1 + (", "f()", ")") + ";\n}"},
        {"statement lists", "void f() {\n" + nest(200, "1; {", "f();", "}") + "\n}"},
        {"indexed reads", "wave w;\nvoid f() {\n" + nest(200, "w[", "f()", "]") + ";\n}"},
    };
    std::uintptr_t largest = 0;
    for (const auto& [shape, program] : shapes) {
        Lowering l;
        l.builtin("g", [](const std::vector<EvalResultValue>&) {
            return std::make_shared<EvalResults>();
        });
        const StackProbe probe;
        const auto base = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        l.run(program, &probe);
        const Lines report = l.report();
        ASSERT_FALSE(report.empty()) << shape;
        EXPECT_EQ(report.back().substr(report.back().find(':')), ": " + evaluationDepthMessage())
            << shape;
        const std::uintptr_t used = base - probe.deepest;
        std::cout << "stack at the evaluation limit, " << shape << ": " << used / 1024 << " KiB ("
                  << used / kMaxEvaluationDepth << " bytes per level)\n";
        largest = std::max(largest, used);
    }
    EXPECT_LT(largest, std::uintptr_t{4} << 20);
}

}  // namespace
}  // namespace tarvek
