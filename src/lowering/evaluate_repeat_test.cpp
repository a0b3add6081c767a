// The repeat loop: unrolled, or counted down in a register.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/control_flow_fixture.hpp"

namespace tarvek {
namespace {

using testing::FlowLowering;
using testing::listing;
using Lines = std::vector<std::string>;

// Pins the choice made in classify and endTrial, one row per way through them. Counts 0 and 1
// unroll without a trial; 2.7 becomes 2, gets a trial, and is counted because mark emits an
// instruction. The run-time form draws its loop label before its end label, so the guard jumps to
// end1 although it stands ahead of loop0.
TEST(EvaluateRepeat, Forms) {
    struct Case {
        const char* program;
        Lines code;
        int loopNode;  // -1: none, else loopBodyRunsAtLeastOnce
    };
    const Case cases[] = {
        {"repeat (0) mark(1);", {}, -1},
        {"repeat (1) mark(1);", {"wtrigi 1"}, -1},
        // A body without code unrolls.
        {"cvar k = 0;\nrepeat (3) k++;", {}, -1},
        {"repeat (2.7) mark(1);",
         {"addi R3, R0, 2", "loop0:", "placeholder loop", "wtrigi 1", "addi R3, R3, -1",
          "brgz R3, loop0"},
         1},
        {"repeat (x) mark(1);",
         {"addi R3, R1, 0", "brz R3, end1", "loop0:", "placeholder loop", "wtrigi 1",
          "addi R3, R3, -1", "brgz R3, loop0", "end1:"},
         0},
        // Above the limit: counted, without a trial.
        {"repeat (1000000) mark(1);",
         {"addi R3, R0, 576", "addiu R3, R3, 244", "loop0:", "placeholder loop", "wtrigi 1",
          "addi R3, R3, -1", "brgz R3, loop0"},
         1},
        {"repeat (x) {}",
         {"addi R3, R1, 0", "brz R3, end1", "loop0:", "placeholder loop", "addi R3, R3, -1",
          "brgz R3, loop0", "end1:"},
         0},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        // The limit decides which constants get a trial: 2 and 3 do, while 1000000 goes straight
        // to the counted form. Its counter is loaded in two parts, 244 * 4096 + 576 = 1000000.
        l.limit = 1000;
        const auto result = l.lower(c.program).second;
        EXPECT_TRUE(l.report().empty()) << c.program << ::testing::PrintToString(l.report());
        EXPECT_EQ(listing(result->asmList), c.code) << c.program;
        if (c.loopNode < 0) {
            EXPECT_FALSE(result->node) << c.program;
        } else {
            ASSERT_TRUE(result->node) << c.program;
            // The flag is false exactly when a brz guards the loop, since only a run-time count
            // can turn out to be zero.
            EXPECT_EQ(result->node->loopBodyRunsAtLeastOnce, c.loopNode == 1) << c.program;
        }
    }
}

// classify sets the text and draws the counter register before the form matters, so both show even
// with no repetition: the counter takes 3 and the next draw gives 4.
TEST(EvaluateRepeat, TextAndLabels) {
    FlowLowering l;
    const auto result = l.lower("repeat (0) mark(1);").second;
    EXPECT_EQ(result->text, "repeat(0)");
    EXPECT_TRUE(result->asmList.empty());
    // The counter's register is taken even when the loop unrolls.
    EXPECT_EQ(l.scopes.global->getRegisterNumber(), 4);
}

// Four repetitions of k + 2 give 8; a trial whose assignment lasted would give 10.
TEST(EvaluateRepeat, UnrolledRepetitionsTakeEffectOneByOne) {
    FlowLowering l;
    const Lines code = l.code("cvar k = 0;\nrepeat (4) { k = k + 2; }\nmark(k);");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    // The trial lowering is a dry run.
    EXPECT_EQ(code, Lines{"wtrigi 8"});
}

// The mark makes the loop counted, and beginCounted puts the repeat scope in the Loop state before
// the body is lowered again, so the assignment is refused. The single message also shows that the
// trial did not report it.
TEST(EvaluateRepeat, ACountedBodyMayNotChangeCompileTimeVariables) {
    FlowLowering l;
    l.lower("cvar k = 0;\nrepeat (3) {\n  mark(1);\n  k = 1;\n}");
    EXPECT_EQ(l.report(), Lines{"E 4: can't modify a cvar variable depending on a var or inside "
                                "of a repeat loop"});
}

TEST(EvaluateRepeat, TheTrialKeepsTheCurrentLine) {
    FlowLowering l;
    l.lower("repeat (3) {\n  mark(1);\n}\nnope();");
    // The error of the call after the loop is at its own line.
    EXPECT_EQ(l.report(), Lines{"E 4: calling unknown function 'nope'"});
    const auto result = l.lower("\nrepeat (3)\n{\n  mark(1);\n}").second;
    EXPECT_EQ(result->asmList[0].line, 2);
}

TEST(EvaluateRepeat, RefusedCounts) {
    struct Case {
        const char* program;
        Lines report;
    };
    const Case cases[] = {
        {"\nrepeat (-1) mark(1);", {"E 2: repeat only accepts non-negative number of repetitions"}},
        {"const c = 0 - 2;\nrepeat (c) mark(1);",
         {"E 2: repeat only accepts non-negative number of repetitions"}},
        {"\nrepeat ('a') mark(1);", {"E 2: repeat expects a var or const argument"}},
        {"wave w;\nrepeat (w) mark(1);", {"E 2: repeat expects a var or const argument"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = l.lower(c.program).second;
        EXPECT_EQ(l.report(), c.report) << c.program;
        // A refused count returns from classify before its records are appended or a form is set,
        // so no body is lowered.
        EXPECT_TRUE(result->asmList.empty()) << c.program;
    }
}

TEST(EvaluateRepeat, Returns) {
    struct Case {
        const char* statement;
        bool returned;
    };
    const Case cases[] = {
        {"repeat (x) { return; }", false},
        {"repeat (3) { mark(1); return; }", true},
        {"repeat (3) { return; }", true},
        {"repeat (0) { return; }", false},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const Lines code = l.code(std::string("void main() {\n") + c.statement + "\nmark(9);\n}");
        EXPECT_TRUE(l.report().empty()) << c.statement << ::testing::PrintToString(l.report());
        // The trailing mark(9) is the probe: its instruction comes last only if lowering went on
        // past the loop.
        const bool continued = !code.empty() && code.back() == "wtrigi 9";
        EXPECT_EQ(continued, !c.returned) << c.statement;
    }
}

// A trial lowering inside a trial lowering doubles the work per level of
// nesting; the program's budget of repetitions bounds it.
TEST(EvaluateRepeat, NestedTrialsAreBounded) {
    std::string program;
    for (int i = 0; i < 40; ++i) {
        program += "repeat (2) {";
    }
    program += "mark(1);";
    for (int i = 0; i < 40; ++i) {
        program += "}";
    }
    FlowLowering l;
    // A count of 2 is within this limit, so every level asks for a trial; unbounded, 40 levels
    // would lower the mark about 2^40 times.
    l.limit = 100;
    l.lower(program);
    const Lines report = l.report();
    // Once the budget is spent, beginTrial fails, the form falls to unrolled and lower returns
    // before another body, so the enclosing levels end without further messages.
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("too many loop iterations unrolled"), std::string::npos);
}

}  // namespace
}  // namespace tarvek
