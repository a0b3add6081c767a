// The conditional expression: the chosen side's value at compile time, a
// branch into one result register at run time.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/control_flow_fixture.hpp"

namespace tarvek {
namespace {

using testing::FlowLowering;
using testing::listing;
using Lines = std::vector<std::string>;

// The conditional expression's result: the last value of the program.
TeskEvalResult lowerExpression(FlowLowering& l, const std::string& program) {
    return l.lower(program).second;
}

TEST(EvaluateCondExpr, RunTimeCondition) {
    struct Case {
        const char* program;
        Lines code;
    };
    const Case cases[] = {
        {"x ? 1 : 2;",
         {"placeholder branch", "brz R1, else0", "addi R3, R0, 1", "brz R0, end1",
          "else0:", "addi R3, R0, 2", "end1:"}},
        // Fractions are truncated.
        {"x ? 0.5 : 1.5;",
         {"placeholder branch", "brz R1, else0", "addi R3, R0, 0", "brz R0, end1",
          "else0:", "addi R3, R0, 1", "end1:"}},
        {"x ? y : 3;",
         {"placeholder branch", "brz R1, else0", "addi R3, R2, 0", "brz R0, end1",
          "else0:", "addi R3, R0, 3", "end1:"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = lowerExpression(l, c.program);
        EXPECT_TRUE(l.report().empty()) << c.program << ::testing::PrintToString(l.report());
        EXPECT_EQ(listing(result->asmList), c.code) << c.program;
        ASSERT_EQ(result->values.size(), 1u) << c.program;
        EXPECT_EQ(result->values[0].type, VarType::Var) << c.program;
        EXPECT_EQ(result->values[0].reg, AsmRegister(3)) << c.program;
        ASSERT_TRUE(result->node) << c.program;
        EXPECT_EQ(result->node->type, Node::NodeType::branch) << c.program;
        EXPECT_TRUE(result->node->branches.empty()) << c.program;
        EXPECT_FALSE(result->node->branchMaySkipAllBodies) << c.program;
    }
}

TEST(EvaluateCondExpr, CompileTimeCondition) {
    struct Case {
        const char* program;
        VarType type;
        std::string value;  // the value as text, or the register
        Lines code;
    };
    const Case cases[] = {
        {"1 ? 2 : 3;", VarType::Const, "2.000000", {}},
        {"0 ? 2 : 3;", VarType::Const, "3.000000", {}},
        {"0.5 ? 2 : 3;", VarType::Const, "3.000000", {}},
        {"cvar k = 1;\nk ? 2 : 3;", VarType::Const, "2.000000", {}},
        {"0 ? 's' : 't';", VarType::String, "t", {}},
        // A var side is copied into a new register; the other side's code is
        // dropped.
        {"1 ? x : y;", VarType::Var, "R3", {"addi R3, R1, 0"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = lowerExpression(l, c.program);
        EXPECT_TRUE(l.report().empty()) << c.program << ::testing::PrintToString(l.report());
        EXPECT_EQ(listing(result->asmList), c.code) << c.program;
        ASSERT_FALSE(result->values.empty()) << c.program;
        const EvalResultValue& value = result->values.back();
        EXPECT_EQ(value.type, c.type) << c.program;
        if (value.type == VarType::Var) {
            EXPECT_EQ("R" + std::to_string(static_cast<int>(value.reg)), c.value) << c.program;
        } else {
            EXPECT_EQ(value.value.toString(), c.value) << c.program;
        }
        EXPECT_FALSE(result->node) << c.program;
    }
}

TEST(EvaluateCondExpr, Text) {
    FlowLowering l;
    EXPECT_EQ(lowerExpression(l, "x ? 1 : y;")->text, "(x) ? 1 : y");
    EXPECT_EQ(lowerExpression(l, "1 ? 1 : 2;")->text, "(1) ? 1 : 2");
}

// Both sides are lowered: the side not chosen first, with its effects.
TEST(EvaluateCondExpr, BothSidesTakeEffect) {
    FlowLowering l;
    const Lines code = l.code("cvar a = 0;\ncvar b = 0;\n1 ? (a = 1) : (b = 2);\nmark(a + b);");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    EXPECT_EQ(code, Lines{"wtrigi 3"});
}

TEST(EvaluateCondExpr, RefusedConditionsAndSides) {
    struct Case {
        const char* program;
        Lines report;
    };
    const Case cases[] = {
        {"\n'a' ? 1 : 2;", {"E 2: conditional expression expects a var, cvar or const argument"}},
        {"wave w;\nw ? 1 : 2;",
         {"E 2: conditional expression expects a var, cvar or const argument"}},
        {"\nx ? 's' : 2;",
         {"E 2: can't modify a string variable depending on a var or inside of a repeat loop"}},
        {"wave w;\nx ? 1 : w;",
         {"E 2: can't modify a wave variable depending on a var or inside of a repeat loop"}},
        {"void f() {}\nx ? 1 : f();",
         {"W 1: function 'void f' is empty",
          "E 2: can't modify a void variable depending on a var or inside of a repeat loop"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = lowerExpression(l, c.program);
        EXPECT_EQ(l.report(), c.report) << c.program;
        // Everything built is dropped.
        EXPECT_TRUE(result->asmList.empty()) << c.program;
    }
}

// A chosen side without value (its error reported) leaves the expression
// without value too, as a failed operand of any other kind does: no caller
// is handed an unspecified value to convert.
TEST(EvaluateCondExpr, AChosenSideWithoutValueGivesNoValue) {
    for (const char* program : {"1 ? undeclared : 5;", "0 ? 5 : undeclared;"}) {
        FlowLowering l;
        const auto result = lowerExpression(l, program);
        EXPECT_EQ(l.report(), Lines{"E 1: tried to access unknown variable 'undeclared'"})
            << program;
        EXPECT_TRUE(result->values.empty()) << program;
    }
}

}  // namespace
}  // namespace tarvek
