// Deeply nested statements end in the compiler error of the evaluation depth
// bound, with the stack well inside a default thread's.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/control_flow_fixture.hpp"
#include "lowering/evaluation_depth.hpp"

namespace tarvek {
namespace {

using testing::FlowLowering;

// Records the deepest stack address any statement list or literal reaches.
class FlowStackProbe : public testing::FlowEvaluator {
  public:
    using FlowEvaluator::evaluate;
    TeskEvalResult evaluate(const TeskStmtList& node, const TeskScope& scope,
                            FrontendLoweringContext& context,
                            FrontendLoweringState& state) const override {
        note();
        return FlowEvaluator::evaluate(node, scope, context, state);
    }
    TeskEvalResult evaluate(const TeskValue& node, const TeskScope& scope,
                            FrontendLoweringContext& context,
                            FrontendLoweringState& state) const override {
        note();
        return FlowEvaluator::evaluate(node, scope, context, state);
    }

    mutable std::uintptr_t deepest = UINTPTR_MAX;

  private:
    __attribute__((noinline)) void note() const {
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        deepest = std::min(deepest, here);
    }
};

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

// Each shape nests a statement 100 deep around a recursive call, so the
// evaluation reaches the bound whatever the construct. Every kind and form
// has its own frames on the way down, so each is measured; in the sanitizer
// build this takes several seconds (names are looked up through thousands of
// nested scopes), the price of proving the bound there too.
TEST(ControlFlowDepth, NestedStatementsReachTheBoundWithSmallFrames) {
    const std::pair<const char*, std::string> shapes[] = {
        {"folded if", nest(100, "if (1) { ", "f();", " }")},
        {"run-time if", nest(100, "if (x) { ", "f();", " }")},
        {"run-time if-else", nest(100, "if (x) { mark(1); } else { ", "f();", " }")},
        {"folded if-else", nest(100, "if (0) { mark(1); } else { ", "f();", " }")},
        {"folded switch", nest(100, "switch (1) { case 1: { ", "f();", " } }")},
        {"run-time switch", nest(100, "switch (x) { case 1: { ", "f();", " } }")},
        {"run-time for", nest(100, "for (;;) { ", "f();", " }")},
        {"unrolled for", nest(100, "for (cvar i = 0; i < 1; i++) { ", "f();", " }")},
        {"while", nest(100, "while (x) { ", "f();", " }")},
        {"do-while", nest(100, "do { ", "f();", " } while (x);")},
        {"repeat", nest(100, "repeat (x) { ", "f();", " }")},
        {"conditional expression", nest(100, "x ? (", "f()", ") : 1") + ";"},
    };
    std::uintptr_t largest = 0;
    for (const auto& [shape, body] : shapes) {
        FlowLowering l;
        const FlowStackProbe probe;
        const auto base = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        TeskParserContext parser;
        const TeskParseResult parsed = parseTesk(parser, "var f() {\n" + body + "\nreturn 1;\n}");
        ASSERT_EQ(parsed.status, 0) << shape;
        const TeskAstNodePtr tree = toTeskAst(parsed.root);
        FrontEndLoweringFacade::lower(probe, l.scopes.global, tree.get(), l.messages, l.commands,
                                      l.builtins, nullptr, l.table, l.limit);
        const std::vector<std::string> report = l.report();
        ASSERT_FALSE(report.empty()) << shape;
        EXPECT_EQ(report.back().substr(report.back().find(':')), ": " + evaluationDepthMessage())
            << shape;
        const std::uintptr_t used = base - probe.deepest;
        std::cout << "stack at the evaluation limit, " << shape << ": " << used / 1024 << " KiB ("
                  << used / kMaxEvaluationDepth << " bytes per level)\n";
        largest = std::max(largest, used);
    }
    // The level bound must come before the stack bound on an 8 MiB main
    // thread. The sanitizer's red zones make every frame larger, so its
    // build gets more room, still well inside the 8 MiB less the margin.
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::uintptr_t kRoom = std::uintptr_t{6} << 20;
#else
    constexpr std::uintptr_t kRoom = std::uintptr_t{4} << 20;
#endif
    EXPECT_LT(largest, kRoom);
}

}  // namespace
}  // namespace tarvek
