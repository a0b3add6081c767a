// The if and if-else statements: folded on compile-time conditions, branches
// and labels on run-time ones.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/control_flow_fixture.hpp"

namespace tarvek {
namespace {

using testing::FlowLowering;
using Lines = std::vector<std::string>;

// Each form is checked by its whole listing, so a leftover jump or label in a folded case fails as
// surely as a missing one in a run-time case.
TEST(EvaluateIf, CodeOfEachForm) {
    struct Case {
        const char* program;
        Lines code;
    };
    // The three labels of an if-else are drawn together after the condition, in the order if,
    // else, end. That gives if0, else1 and end2, although else1 is the first to show up in the
    // listing, as the target of the opening brz. The jump over the else body is a brz on R0, which
    // is taken unconditionally. An empty body drops only its own code; the labels and jumps around
    // it stay.
    const Case cases[] = {
        // Folded: only the taken body, no branch.
        {"if (1) mark(1);", {"wtrigi 1"}},
        {"if (0) mark(1);", {}},
        {"if (0.5) mark(1);", {}},             // truncated to 0
        {"if (1e30) mark(1);", {"wtrigi 1"}},  // beyond 32 bits, still not zero
        {"const c = 2;\nif (c) mark(1);", {"wtrigi 1"}},
        {"cvar k = 0;\nif (k) mark(1);", {}},
        {"if (1) mark(1); else mark(2);", {"wtrigi 1"}},
        {"if (0) mark(1); else mark(2);", {"wtrigi 2"}},
        {"if (0) mark(1);", {}},
        // Run-time: the end label is drawn before the condition, so its
        // number is the lower one.
        {"if (x) mark(1);", {"placeholder branch", "brz R1, end0", "if1:", "wtrigi 1", "end0:"}},
        {"if (x) {}", {"placeholder branch", "brz R1, end0", "if1:", "end0:"}},
        {"if (x) mark(1); else mark(2);",
         {"placeholder branch", "brz R1, else1", "if0:", "wtrigi 1", "brz R0, end2",
          "else1:", "wtrigi 2", "end2:"}},
        {"if (x) {} else mark(2);",
         {"placeholder branch", "brz R1, else1", "if0:", "brz R0, end2", "else1:", "wtrigi 2",
          "end2:"}},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case lets the expected label numbers start from 0 every time.
        FlowLowering l;
        EXPECT_EQ(l.code(c.program), c.code) << c.program;
        EXPECT_TRUE(l.report().empty()) << c.program << ::testing::PrintToString(l.report());
    }
}

// The flag starts as true for a plain if, since a zero condition skips its one body, and as false
// for an if-else. takeBody adds one entry per body that gave a result and sets the flag when a
// body gave none.
TEST(EvaluateIf, RunTimeBranchNode) {
    struct Case {
        const char* program;
        std::size_t branches;
        bool maySkipAll;
    };
    const Case cases[] = {
        {"if (x) play();", 1, true},
        {"if (x) {}", 0, true},  // an empty block is no body
        {"if (x) play(); else play();", 2, false},
        // A body that gives a result without play node still counts.
        {"if (x) play(); else mark(1);", 2, false},
        {"if (x) mark(1); else mark(2);", 2, false},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = l.lower(c.program).second;
        // The node is dereferenced next, so a missing one has to end the test here.
        ASSERT_TRUE(result->node) << c.program;
        const auto& node = *result->node;
        EXPECT_EQ(node.type, Node::NodeType::branch) << c.program;
        EXPECT_EQ(node.branches.size(), c.branches) << c.program;
        EXPECT_EQ(node.branchMaySkipAllBodies, c.maySkipAll) << c.program;
        // The node hangs on the placeholder as well as on the result, and both must be the same
        // object. Reading x emits no code of its own, so the placeholder is entry 0.
        EXPECT_EQ(result->asmList[0].node, result->node) << c.program;
        // Entries may be null: mark(1) has no play node, yet it takes a place in the list so that
        // the count of ways through the branch stays right. Only real nodes have a type and a
        // parent to check.
        for (const auto& branch : node.branches) {
            if (branch) {
                EXPECT_EQ(branch->type, Node::NodeType::play) << c.program;
                EXPECT_EQ(branch->parent.lock(), result->node) << c.program;
            }
        }
        // Only a folded statement passes on the value of its body; which body runs here is not
        // known until run time.
        EXPECT_TRUE(result->values.empty()) << c.program;
    }
}

TEST(EvaluateIf, LinesAndTexts) {
    FlowLowering l;
    const auto result = l.lower("\nif (x)\n  mark(1);\nelse\n  mark(2);\n").second;
    const Lines code = testing::listing(result->asmList);
    // The entries are the placeholder, brz, if0, wtrigi 1, brz, else1, wtrigi 2 and end2. The
    // indices below rely on this count, hence the assertion that stops the test.
    ASSERT_EQ(code.size(), 8u);
    // The branch to the end carries the condition's line.
    EXPECT_EQ(code[4], "brz R0, end2");
    EXPECT_EQ(result->asmList[4].line, 2);
    EXPECT_EQ(result->asmList[3].line, 3);
    EXPECT_EQ(result->asmList[6].line, 5);
    // The text covers the condition alone; neither body adds to it.
    EXPECT_EQ(result->text, "if (x)");
}

// classify refuses these before either body is lowered, so one error per statement is expected, at
// the line of the condition.
TEST(EvaluateIf, RefusedConditions) {
    struct Case {
        const char* program;
        Lines report;
    };
    const Case cases[] = {
        {"\nif ('text') mark(1);", {"E 2: if expects a var or const argument"}},
        {"\nif ('text') mark(1); else mark(2);", {"E 2: if expects a var or const argument"}},
        {"wave w;\nif (w)\n mark(1);", {"E 2: if expects a var or const argument"}},
        // A void call holds no value.
        {"void f() {}\nif (f()) mark(1);",
         {"W 1: function 'void f' is empty", "E 2: if expects a var or const argument"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = l.lower(c.program).second;
        EXPECT_EQ(l.report(), c.report) << c.program;
        // Code of the condition joins the result only in openBranch, which a refused condition
        // does not reach.
        EXPECT_TRUE(result->asmList.empty()) << c.program;
    }
}

TEST(EvaluateIf, FoldedIfLowersOnlyTheTakenBody) {
    FlowLowering l;
    // An error in a body that is not lowered is not reported.
    l.lower("if (0) nope(1);\nif (1) mark(3);");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    // A folded if-else lowers both; the errors of the other body count.
    l.lower("if (1) mark(1); else nope(2);");
    EXPECT_EQ(l.report(), Lines{"E 1: calling unknown function 'nope'"});
}

// The two statements take opposite sides. The first sets a to 2 and drops b = 3; the second drops
// a = 4 and sets b to 5.
TEST(EvaluateIf, TheBodyNotTakenIsADryRun) {
    FlowLowering l;
    l.lower(
        "cvar a = 1;\ncvar b = 1;\n"
        "if (1) a = 2; else b = 3;\n"
        "if (0) a = 4; else b = 5;\n");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    // An assignment leaking out of the second dry run would leave 4 here.
    EXPECT_EQ(l.scopes.global->readCvar("a", EDirection::eIN).value.toDouble(), 2.0);
    EXPECT_EQ(l.scopes.global->readCvar("b", EDirection::eIN).value.toDouble(), 5.0);
}

TEST(EvaluateIf, RunTimeBodiesMayNotChangeCompileTimeVariables) {
    FlowLowering l;
    l.lower("cvar a = 1;\nif (x) {\n  a = 2;\n}\n");
    EXPECT_EQ(l.report(),
              Lines{"E 3: can't modify a cvar variable depending on a var or inside of a repeat "
                    "loop"});
}

// The flag is seen through its effect: mark(9) after the statement is lowered only when the
// statement did not return. A run-time if-else needs a return in both bodies, a run-time if alone
// does not count, and a folded one follows the body it takes.
TEST(EvaluateIf, ReturnedFlag) {
    struct Case {
        const char* statement;
        bool returned;
    };
    const Case cases[] = {
        {"if (x) return; else return;", true},
        {"if (x) return; else mark(1);", false},
        {"if (x) return;", false},
        {"if (1) return;", true},
        {"if (1) return; else mark(1);", true},
        {"if (0) return; else mark(1);", false},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        // A returned statement ends main's statement list.
        const auto code = l.code(std::string("void main() {\n") + c.statement + "\nmark(9);\n}");
        EXPECT_TRUE(l.report().empty()) << c.statement << ::testing::PrintToString(l.report());
        // The list can be empty, as for "if (1) return;", because a return in main emits no jump;
        // back() needs at least one entry.
        const bool continued = !code.empty() && code.back() == "wtrigi 9";
        EXPECT_EQ(continued, !c.returned) << c.statement;
    }
}

}  // namespace
}  // namespace tarvek
