// The switch statement: one entry picked at compile time, or a chain of
// compare-and-branch instructions at run time.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compilation/compiler_exception.hpp"
#include "lowering/control_flow_fixture.hpp"

namespace tarvek {
namespace {

using testing::FlowLowering;
using testing::listing;
using Lines = std::vector<std::string>;

// The line of a case entry with a statement is the line before the one the
// parser reached when it finished the statement: for an entry followed by
// another line, the line before its own.

double cvarValue(FlowLowering& l, const char* name) {
    // The read goes to the global scope after lowering has ended, so it sees just the assignments
    // that were made for real. A dry run leaves the variable at the value its declaration gave it.
    return l.scopes.global->readCvar(name, EDirection::eIN).value.toDouble();
}

TEST(EvaluateSwitch, FoldedSwitchEmitsTheChosenEntryOnly) {
    struct Case {
        const char* program;
        Lines code;
        Lines report;
    };
    const Case cases[] = {
        // Every statement of the chosen entry; the others are dry runs whose
        // errors still count.
        {"switch (2) {\ncase 1: mark(1); nope(1);\ncase 2: mark(2); mark(22);\ndefault: "
         "mark(3);\n}",
         {"wtrigi 2", "wtrigi 22"},
         {"E 2: calling unknown function 'nope'"}},
        {"switch (5) { case 1: mark(1); case 2: mark(2); }", {}, {}},
        {"switch (5) { case 1: mark(1); default: mark(0); }", {"wtrigi 0"}, {}},
        // A default before the matching label is not chosen.
        {"switch (2) { default: mark(0); case 2: mark(2); }", {"wtrigi 2"}, {}},
        // The label keeps its value 2.5: the selector 2 never picks it.
        {"switch (2) {\ncase 2.5: mark(1);\ndefault: mark(0);\n}",
         {"wtrigi 0"},
         {"W 2: case should be a natural number, gets rounded from 2.5 to 2"}},
        {"switch (2.5) {\ncase 2: mark(2);\ncase 2.5: mark(25);\n}",
         {"wtrigi 25"},
         {"W 3: case should be a natural number, gets rounded from 2.5 to 2",
          "E 2: redefined case 2"}},
        // Of two equal labels the last one is chosen.
        {"switch (3) {\ncase 3: mark(1);\ncase 3: mark(2);\n}",
         {"wtrigi 2"},
         {"E 2: redefined case 3"}},
        // A selector folded to an int picks the label of the same number.
        {"switch (1 < 2) { case 0: mark(0); case 1: mark(1); }", {"wtrigi 1"}, {}},
        {"const c = 1;\nswitch (c) { case 1: mark(1); }", {"wtrigi 1"}, {}},
        {"switch (1) { case 1: }", {}, {}},
        {"switch (1) {}",
         {},
         {"W 1: switch statement contains no case statements and will, therefore, be ignored"}},
    };
    // Each program gets its own fixture, because registers, label numbers, variables and messages
    // would otherwise carry over from one row to the next.
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = l.lower(c.program).second;
        // The whole listing is compared, so an instruction that leaks out of a dry-run entry fails
        // the row as surely as a missing one.
        EXPECT_EQ(listing(result->asmList), c.code) << c.program;
        EXPECT_EQ(l.report(), c.report) << c.program;
        // A folded switch makes no branch node; it hands on the node of the chosen entry. No
        // program in this table plays anything, so there is none to hand on.
        EXPECT_FALSE(result->node) << c.program;
    }
}

TEST(EvaluateSwitch, OnlyTheChosenEntryChangesCompileTimeVariables) {
    struct Case {
        const char* body;
        double a;
    };
    // With the selector 1 and a starting at 0, an expected 0 means that no assignment took effect.
    // In the second row the dry run of case 2 drops a = 4; entering case 1 turns the dry run off,
    // and it stays off for the later statement a = 6.
    const Case cases[] = {
        // Every statement of the chosen entry takes effect, its own body and
        // the statements after it.
        {"case 1: a = 4; a = 5;", 5},
        {"case 2: a = 4; case 1: mark(1); a = 6;", 6},
        // A default taken before the matching label is a dry run.
        {"default: a = 7; case 1: mark(1);", 0},
        // The label 1.5 is not chosen by the selector 1.
        {"case 1.5: a = 8; default: a = 9;", 9},
        // A folded if-else in a dry run keeps the dry run of the statements
        // after it.
        {"case 2: { if (1) { a = 3; } else { a = 4; } a = 5; } case 1: mark(1);", 0},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        l.lower(std::string("cvar a = 0;\nswitch (1) { ") + c.body + " }");
        // Warnings are let through because the label 1.5 is rounded with one. An error would mean
        // that the row tests something other than the assignments.
        for (const std::string& line : l.report()) {
            EXPECT_NE(line.front(), 'E') << c.body << ": " << line;
        }
        EXPECT_EQ(cvarValue(l, "a"), c.a) << c.body;
    }
}

TEST(EvaluateSwitch, RunTimeChain) {
    FlowLowering l;
    const auto result =
        l.lower("switch (x) {\ncase 1: mark(1);\ncase 2: mark(2); play();\ndefault: mark(3);\n}")
            .second;
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    // The 12 is the length of the compare chain: four cycles for an addi and a brz, times three
    // entries plus one, minus 4. Label numbers come from one counter, and the end label is drawn
    // first, hence end0 before case1. Each labelled entry takes a register for its difference and
    // then one for the trigger mask: R4 and R5, then R6 and R7. Reordering these requests in the
    // lowering changes the listing.
    EXPECT_EQ(listing(result->asmList), (Lines{"placeholder branch",
                                               "addi R3, R0, 12",
                                               "st R3, 26",
                                               "addi R4, R1, -1",
                                               "brz R4, case1",
                                               "addi R6, R1, -2",
                                               "brz R6, case2",
                                               "nop",
                                               "brz R0, default3",
                                               "case1:",
                                               "addi R5, R0, 0",
                                               "addiu R5, R5, 131072",
                                               "wtrig R5, R5",
                                               "wtrigi 1",
                                               "brz R0, end0",
                                               "case2:",
                                               "addi R7, R0, 0",
                                               "addiu R7, R7, 131072",
                                               "wtrig R7, R7",
                                               "wtrigi 2",
                                               "placeholder play",
                                               "brz R0, end0",
                                               "default3:",
                                               "addi R8, R0, 0",
                                               "addiu R8, R8, 131072",
                                               "wtrig R8, R8",
                                               "wtrigi 3",
                                               "brz R0, end0",
                                               "end0:"}));
    // The assertion has to stop the test here, since the next line dereferences the node.
    ASSERT_TRUE(result->node);
    const Node& branch = *result->node;
    EXPECT_EQ(branch.type, Node::NodeType::branch);
    // The flag starts out true and is cleared by a default entry, with which some body runs for
    // every selector value.
    EXPECT_FALSE(branch.branchMaySkipAllBodies);
    // There is one slot for each entry, in source order, whether or not it plays. An entry without
    // a play node keeps a null slot, so that positions still match the entries.
    ASSERT_EQ(branch.branches.size(), 3u);
    EXPECT_FALSE(branch.branches[0]);
    ASSERT_TRUE(branch.branches[1]);
    EXPECT_EQ(branch.branches[1]->type, Node::NodeType::play);
    // The jumps to the end are kept from the optimiser.
    EXPECT_TRUE(result->asmList[14].noOptimize);
    // Index 8, counted from zero, is the jump to default3 that closes the compare chain. It is
    // built without the flag that the jumps at the ends of the blocks carry.
    EXPECT_FALSE(result->asmList[8].noOptimize);
    EXPECT_EQ(result->text, "switch (x)");
}

TEST(EvaluateSwitch, RunTimeSwitchWithoutDefaultOrEntries) {
    struct Case {
        const char* program;
        Lines code;
        Lines report;
        bool maySkipAll;
    };
    // The chain length follows the entries that gave a result: one gives 4 * 2 - 4 = 4, none gives
    // 0, and two defaults give 4 * 3 - 4 = 8 although neither adds a compare. Both default blocks
    // stand behind the single label default1. The empty body stops before any code or node is
    // made, so not even the placeholder appears.
    const Case cases[] = {
        {"switch (x) { case 0: mark(0); }",
         {"placeholder branch", "addi R3, R0, 4", "st R3, 26", "addi R4, R1, 0", "brz R4, case1",
          "nop", "brz R0, end0", "case1:", "addi R5, R0, 0", "addiu R5, R5, 131072", "wtrig R5, R5",
          "wtrigi 0", "brz R0, end0", "end0:"},
         {},
         true},
        // Statements before any entry end the walk.
        {"switch (x) {\nmark(1);\ncase 1: mark(2);\n}",
         {"placeholder branch", "addi R3, R0, 0", "st R3, 26", "nop", "brz R0, end0", "end0:"},
         {"E 1: required to define a case before any statement"},
         true},
        {"switch (x) {\ndefault: mark(1);\ndefault: mark(2);\n}",
         {"placeholder branch", "addi R3, R0, 8", "st R3, 26", "nop", "brz R0, default1",
          "default1:", "addi R4, R0, 0", "addiu R4, R4, 131072", "wtrig R4, R4", "wtrigi 1",
          "brz R0, end0", "addi R5, R0, 0", "addiu R5, R5, 131072", "wtrig R5, R5", "wtrigi 2",
          "brz R0, end0", "end0:"},
         {"E 2: redefined default case"},
         false},
        {"switch (x) {}",
         {},
         {"W 1: switch statement contains no case statements and will, therefore, be ignored"},
         false},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = l.lower(c.program).second;
        EXPECT_EQ(listing(result->asmList), c.code) << c.program;
        EXPECT_EQ(l.report(), c.report) << c.program;
        // The switch with an empty body has no node, so its maySkipAll value is not looked at.
        if (result->node) {
            EXPECT_EQ(result->node->branchMaySkipAllBodies, c.maySkipAll) << c.program;
        }
    }
}

TEST(EvaluateSwitch, DuplicateLabelsEachGetACompare) {
    FlowLowering l;
    // A repeated label is reported, but its entry is still kept and lowered.
    const Lines code = l.code("switch (x) {\ncase 3: mark(1);\ncase 3: mark(2);\n}");
    EXPECT_EQ(l.report(), Lines{"E 2: redefined case 3"});
    // The first entry takes R4 for its difference and R5 for the trigger mask, so the second
    // compare lands in R6. The sum is 2 when both compares are there.
    EXPECT_EQ(std::count(code.begin(), code.end(), "addi R4, R1, -3") +
                  std::count(code.begin(), code.end(), "addi R6, R1, -3"),
              2);
}

TEST(EvaluateSwitch, RefusedSelectorsAndLabels) {
    struct Case {
        const char* program;
        Lines report;
    };
    // 3000000000 still converts to 32 bits but wraps to 3000000000 - 4294967296 = -1294967296, and
    // is then refused as negative. 1e10 does not convert at all, so its message shows the number
    // as written. The constant k is refused although its value is known, because a label has to be
    // a literal.
    const Case cases[] = {
        {"\nswitch ('a') { case 1: mark(1); }", {"E 2: switch expects a var or const argument"}},
        {"wave w;\nswitch (w) { case 1: mark(1); }",
         {"E 2: switch expects a var or const argument"}},
        // A refused label skips its entry; the walk goes on.
        {"switch (x) {\ncase 'a': mark(1);\ncase 1: mark(2);\n}",
         {"E 2: case needs to be a const"}},
        {"switch (x) {\ncase 1: mark(1);\ncase 3000000000: mark(2);\n}",
         {"E 3: case has to be a positive natural number, -1294967296 not valid"}},
        {"switch (x) {\ncase 1: mark(1);\ncase 1e10: mark(2);\n}",
         {"E 3: case has to be a positive natural number, 1e+10 not valid"}},
        // Refused entries before accepted ones, in both kinds of switch.
        {"switch (x) {\ncase 1e10: mark(2);\ncase 'a': mark(3);\ncase 1: mark(1);\n}",
         {"E 2: case has to be a positive natural number, 1e+10 not valid",
          "E 3: case needs to be a const"}},
        {"switch (1) {\ncase 1e10: mark(2);\ncase 'a': mark(3);\ncase 1: mark(1);\n}",
         {"E 2: case has to be a positive natural number, 1e+10 not valid",
          "E 3: case needs to be a const"}},
        {"const k = 2;\nswitch (x) {\ncase 1: mark(1);\ncase k: mark(2);\n}",
         {"E 3: case needs to be a const"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        // The call must return for the report to be read. Every program here with a refused label
        // therefore has a second entry: the refusal of a lone entry is not caught in the walk and
        // would leave as an exception.
        l.lower(c.program);
        EXPECT_EQ(l.report(), c.report) << c.program;
    }
}

TEST(EvaluateSwitch, ACaseOutsideASwitchStopsTheCompilation) {
    FlowLowering l;
    try {
        // Outside a switch no walk is there to catch the refusal, so the exception reaches the
        // caller.
        l.lower("mark(1);\ncase 1: mark(2);");
        ADD_FAILURE() << "no exception";
    } catch (const CompilerException& e) {
        // The text is compared character for character, so the spelling of the message counts.
        EXPECT_STREQ(e.what(), "case should only be called out of a switch statment");
    }
}

TEST(EvaluateSwitch, ReturnedFlag) {
    struct Case {
        const char* statement;
        bool returned;
    };
    // At run time the switch returns only if each labelled entry and a default return, so a
    // missing default is enough for false. With a constant selector the chosen entry alone
    // decides.
    const Case cases[] = {
        {"switch (x) { case 1: return; default: return; }", true},
        {"switch (x) { case 1: return; case 2: mark(2); default: return; }", false},
        {"switch (x) { case 1: return; }", false},
        // An entry returns once any of its statements returns.
        {"switch (x) { case 1: mark(1); return; default: return; }", true},
        {"switch (1) { case 1: return; default: mark(0); }", true},
        {"switch (2) { case 1: return; default: mark(0); }", false},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        // The mark(9) after the switch is the probe: it is lowered only if the switch did not
        // return, and then its wtrigi 9 is the last instruction.
        const Lines code = l.code(std::string("void main() {\n") + c.statement + "\nmark(9);\n}");
        EXPECT_TRUE(l.report().empty()) << c.statement << ::testing::PrintToString(l.report());
        const bool continued = !code.empty() && code.back() == "wtrigi 9";
        EXPECT_EQ(continued, !c.returned) << c.statement;
    }
}

TEST(EvaluateSwitch, FunctionsReturningFromEveryEntry) {
    FlowLowering l;
    // Both entries return, which the check of f at its definition needs in order to count the
    // switch as returning. Each call then folds the switch anew with its own argument.
    const Lines code = l.code(
        "const f(const a) {\n"
        "  switch (a) {\n"
        "    case 1: mark(1); return 5;\n"
        "    default: return 6;\n"
        "  }\n"
        "}\n"
        "mark(f(1));\nmark(f(2));\n");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    // The call f(1) emits mark(1) and a jump to its return label, and its value 5 goes to the
    // outer mark. For f(2) case 1 is a dry run, so wtrigi 1 does not appear again.
    EXPECT_EQ(code, (Lines{"wtrigi 1", "brz R0, ret0", "ret0:", "wtrigi 5", "brz R0, ret1",
                           "ret1:", "wtrigi 6"}));
}

// A chosen entry that returns keeps its play nodes in the play tree.
TEST(EvaluateSwitch, AReturningChosenEntryKeepsItsPlayNode) {
    FlowLowering l;
    const auto main = l.lower("void main() {\n  switch (1) { case 1: play(); return; }\n}").first;
    ASSERT_TRUE(main);
    // The play node comes through because the folded switch takes over the entry's node before it
    // leaves early for an entry that returned. The return statement after play() does not displace
    // it as head of the entry's chain.
    EXPECT_EQ(main->type, Node::NodeType::play);
}

}  // namespace
}  // namespace tarvek
