// The assignment (plain, declaring, compound, to a waveform element) and the
// increment and decrement operators.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/operator_test_support.hpp"
#include "waveform/waveform_front.hpp"

namespace tarvek {
namespace {

using testing::lowerStatement;
using testing::OperatorLowering;
using testing::Outcome;
using Lines = std::vector<std::string>;

using Case = testing::StatementCase;
using testing::check;

// The declarations put x (7) in R1 and y (2) in R2, so R3 is the first register left for a
// temporary. The instructions expected in the cases below rest on that order.
constexpr const char* kVarXY = "var x = 7; var y = 2;";

// The waveform a wave variable names now.
std::shared_ptr<WaveformFront> waveOf(OperatorLowering& l, const std::string& name) {
    // The scope yields the name of the bound waveform, and the table turns that name into the
    // object. Since the object is shared, two waves can be compared by pointer to see whether they
    // are bound to the same waveform.
    const std::string waveform = l.scopes.global->readWave(name, EDirection::eIN).value.toString();
    return l.table->getWaveformByName(waveform);
}

// A number too wide for one addi is split into its low 12 bits and an addiu for the rest: 1000000
// is 244 * 4096 + 576, and 3000000000 is 732421 * 4096 + 3584. 5e9 is limited to 2147483647, which
// is 524287 * 4096 + 4095. 500000 still fits a single addi, and 2.7 loses its fraction.
TEST(EvaluateAssignment, AVarGetsAnAddiAndASetvarNode) {
    // A case holds the setup, the statement under test, then the expected values, messages and
    // instructions; lists left out at the end are empty. The digit in a message is the line it is
    // reported at.
    const Case cases[] = {
        {"", "var x = 5;", {}, {}, {"addi R1, R0, 5", "placeholder setvar"}},
        {kVarXY, "x = 2.7;", {}, {}, {"addi R1, R0, 2", "placeholder setvar"}},
        {kVarXY,
         "x = 1000000;",
         {},
         {},
         {"addi R1, R0, 576", "addiu R1, R1, 244", "placeholder setvar"}},
        {kVarXY, "x = 500000;", {}, {}, {"addi R1, R0, 500000", "placeholder setvar"}},
        // The pattern of an unsigned 32-bit number, without a warning.
        {kVarXY,
         "x = 3000000000.0;",
         {},
         {},
         {"addi R1, R0, 3584", "addiu R1, R1, 732421", "placeholder setvar"}},
        {kVarXY,
         "x = 5e9;",
         {},
         {"W 2: value 5e+09 is out of range for 32 bits"},
         {"addi R1, R0, 4095", "addiu R1, R1, 524287", "placeholder setvar"}},
        {kVarXY, "x = y;", {}, {}, {"addi R1, R2, 0", "placeholder setvar"}},
        {kVarXY, "x = y + 1;", {}, {}, {"addi R3, R2, 1", "addi R1, R3, 0", "placeholder setvar"}},
        {kVarXY, "x += 1;", {}, {}, {"addi R3, R1, 1", "addi R1, R3, 0", "placeholder setvar"}},
        {kVarXY,
         "x <<= 1;",
         {},
         {},
         {"addi R3, R1, 0", "ssl R3, R3", "addi R1, R3, 0", "placeholder setvar"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
    // The result's play node is the setvar node of the variable's register.
    OperatorLowering l;
    const auto [main, result] = l.run("var x = 5;");
    ASSERT_TRUE(result->node);
    EXPECT_EQ(result->node->type, Node::NodeType::setvar);
    EXPECT_EQ(result->node->indexOffsetReg, AsmRegister(1));
    // Both sides are pointers, so this asks for one shared node rather than two equal ones, and
    // for the placeholder to be the last record.
    EXPECT_EQ(result->asmList.back().node, result->node);
    EXPECT_EQ(result->text, "x = 5");
}

TEST(EvaluateAssignment, CompileTimeTargetsAreSetInTheirScope) {
    // The last case expects a value as well as an error: a refused assignment to a const still
    // results in the right side's 2.
    const Case cases[] = {
        {"", "const c = 2;", {"const double 2.000000"}},
        {"cvar k = 1;", "k = 2.5;", {"cvar double 2.500000"}},
        // The right side's value is stored as it is, with its subtype.
        {"cvar k = 1;", "k = 1 < 2;", {"cvar/bool int 1"}},
        {"string s = 'a';", "s = 'b';", {"string string b"}},
        {"const c = 1;", "c = 2;", {"const double 2.000000"}, {"E 2: tried to modify const value"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
    OperatorLowering l;
    // Later statements depend on earlier ones having been stored: k goes from 1 to 3, c then
    // becomes 3 * 2 = 6, and s grows from 'a' to 'ab'. Reading them back from the global scope
    // checks the stored values rather than the statements' results.
    l.run("cvar k = 1; k += 2; const c = k * 2; string s = 'a'; s = s + 'b';");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    auto& scope = *l.scopes.global;
    EXPECT_EQ(scope.readCvar("k", EDirection::eIN).value.toDouble(), 3.0);
    EXPECT_EQ(scope.readConst("c", EDirection::eIN).value.toDouble(), 6.0);
    EXPECT_EQ(scope.readString("s", EDirection::eIN).value.toString(), "ab");
}

TEST(EvaluateAssignment, ARefusedUpdateIsReportedAndTheValueKept) {
    OperatorLowering l;
    l.run("cvar k = 1;");
    // The state is switched only after k exists, so the declaration itself is accepted and just
    // the update counts as depending on a run-time decision.
    l.scopes.global->setState(Resources::State::Branch);
    const auto [main, result] = l.run("k = 2;");
    EXPECT_EQ(l.report(),
              (Lines{"E 1: can't modify a cvar variable depending on a var or inside of a repeat "
                     "loop"}));
    // The result and the scope part ways here: the result carries the right side's 2 as a const,
    // while k still reads 1 below.
    EXPECT_EQ(testing::describe(result->values), (Lines{"const double 2.000000"}));
    EXPECT_EQ(result->text, "k = 2");
    EXPECT_EQ(l.scopes.global->readCvar("k", EDirection::eIN).value.toDouble(), 1.0);
}

TEST(EvaluateAssignment, RefusesWhatCannotBeStored) {
    // The kind after "to a" is what the target can hold. An element holds a number, so w[1] is
    // named a const variable although w is a wave. In the last two cases the target itself is
    // refused, whatever the right side is.
    const Case cases[] = {
        {kVarXY, "x = 'a';", {}, {"E 2: can't assign a string to a var variable"}},
        {"cvar k = 1;", "k = 'a';", {}, {"E 2: can't assign a string to a cvar variable"}},
        {"wave w = ones(4);", "w = 5;", {}, {"E 2: can't assign a const to a wave variable"}},
        {"wave w = ones(4);", "w[1] = w;", {}, {"E 2: can't assign a wave to a const variable"}},
        {"wave w = ones(4);",
         "w[1] = 'a';",
         {},
         {"E 2: can't assign a string to a const variable"}},
        {"wave w = ones(4);",
         "w = 'nosuch';",
         {},
         {"E 2: no waveform with the name 'nosuch' found"}},
        // A right side without a value stores nothing: an error, not a
        // silent no-op (a nested assignment to a var has no value).
        {kVarXY, "x = nothing();", {}, {"E 2: can't assign a notype to a var variable"}},
        {kVarXY, "x = y = 3;", {}, {"E 2: can't assign a notype to a var variable"}},
        {kVarXY, "3 = x;", {}, {"E 2: only a variable or an element of a wave can be assigned to"}},
        {kVarXY,
         "-x = 2;",
         {},
         {"E 2: only a variable or an element of a wave can be assigned to"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
    // Compile-time assignments have a value and nest.
    OperatorLowering l;
    // The inner assignment runs first, sets b to 3 and hands that value on, so a gets 3 as well.
    l.run("cvar a; cvar b; a = b = 3;");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    EXPECT_EQ(l.scopes.global->readCvar("a", EDirection::eIN).value.toDouble(), 3.0);
    EXPECT_EQ(l.scopes.global->readCvar("b", EDirection::eIN).value.toDouble(), 3.0);
}

TEST(EvaluateAssignment, AWaveIsBoundToAnotherWaveform) {
    OperatorLowering l;
    // Three ways to bind are tried: a call's waveform, another wave assigned after an empty
    // declaration, and a name in a string. Only the last fails, as no waveform is called 'named'.
    l.run("wave w = ones(4); wave v; v = w; wave u = 'named';");
    EXPECT_EQ(l.report(), (Lines{"E 1: no waveform with the name 'named' found"}));
    const auto ones = waveOf(l, "w");
    ASSERT_TRUE(ones);
    EXPECT_EQ(ones->genFunc, "ones");
    EXPECT_EQ(waveOf(l, "v"), ones);
    // w's own name, and then v, hold it.
    EXPECT_EQ(ones->useCount, 2);
    // A waveform's name binds a wave too.
    OperatorLowering named;
    named.run("wave w = ones(4);");
    // The table chose this name, so it has to be read back before it can be written into the next
    // program. The second run works on the same scope and table, so the name is still known there.
    const std::string name = waveOf(named, "w")->name;
    named.run("wave u = '" + name + "';");
    EXPECT_TRUE(named.report().empty()) << ::testing::PrintToString(named.report());
    EXPECT_EQ(waveOf(named, "u"), waveOf(named, "w"));
}

// At a function's definition a string parameter names no waveform yet: the
// wave gets an empty waveform of its own and stays a parameter.
TEST(EvaluateAssignment, AWaveFromAStringParameter) {
    OperatorLowering l;
    // The function is defined but not called, so n has no value while the body is looked at. The
    // operators on w must still be accepted without a message.
    const auto [main, result] = l.run("void f(string n) { wave w = n; w + 1; -w; }");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    OperatorLowering call;
    call.run("wave a = ones(4);");
    const std::string name = waveOf(call, "a")->name;
    call.run("void f(string n) { wave w = n; w + 1; }\nf('" + name + "');");
    EXPECT_TRUE(call.report().empty()) << ::testing::PrintToString(call.report());
    // Only the call of f adds entries here. For w + 1 the number is first made a waveform as long
    // as w, rect with 4 samples of 1, and then the two are added.
    ASSERT_EQ(call.waves->calls.size(), 2u);
    EXPECT_EQ(call.waves->calls[0], "rect(4, 1.000000)");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The second argument of add is left open because its name is generated.
    EXPECT_EQ(call.waves->calls[1].rfind("add(" + name + ", ", 0), 0u);
    // Reported at the assignment in the body.
    call.run("void g(string n) { wave w = n; w; }\ng('none');");
    EXPECT_EQ(call.report(), (Lines{"E 1: no waveform with the name 'none' found"}));
}

TEST(EvaluateAssignment, AnElementAssignmentChangesOneSampleAtCompileTime) {
    OperatorLowering l;
    const Outcome outcome = lowerStatement(l, "wave w = ones(4);", "w[3] = 0.5;");
    EXPECT_TRUE(outcome.report.empty()) << ::testing::PrintToString(outcome.report);
    // The sample is changed while the program is lowered, so no instruction is left for run time
    // and the statement has no value.
    EXPECT_TRUE(outcome.code.empty());
    EXPECT_TRUE(outcome.values.empty());
    // The text holds nothing for the target, only the operator and the right side.
    EXPECT_EQ(outcome.text, " = 0.5");
    const auto wave = waveOf(l, "w");
    // Indices count from 0, so w[3] is the last of the four samples and the other three keep their
    // 1.
    EXPECT_EQ(wave->signal.samples, (std::vector<double>{1.0, 1.0, 1.0, 0.5}));
    EXPECT_EQ(wave->signal.marker[3], 0);
    EXPECT_TRUE(wave->assigned);
    // An edited waveform is never handed out again for an equal call.
    l.run("wave v = ones(4);");
    // Without the edit, a second ones(4) would be given the same waveform again. Had that happened
    // here, v would start with w's 0.5 in its last sample.
    EXPECT_NE(waveOf(l, "v"), wave);

    OperatorLowering compound;
    // The compound forms read the sample before they write it: w[1] becomes 1 + 1 = 2 and w[2]
    // becomes 1 * 3 = 3.
    compound.run("wave w = ones(4); w[1] += 1; w[2] *= 3;");
    EXPECT_TRUE(compound.report().empty()) << ::testing::PrintToString(compound.report());
    EXPECT_EQ(waveOf(compound, "w")->signal.samples, (std::vector<double>{1.0, 2.0, 3.0, 1.0}));
}

TEST(EvaluateAssignment, ASharedWaveformIsCopiedBeforeASampleChanges) {
    // Four ways for two waves to end up with one waveform: equal calls, a declaration from a wave,
    // a later assignment, and unary plus, which hands its operand on. In each, a write through w
    // must not show through v.
    for (const char* program :
         {"wave w = ones(4); wave v = ones(4); w[0] = 0;",
          "wave v = ones(4); wave w = v; w[0] = 0;", "wave v = ones(4); wave w; w = v; w[0] = 0;",
          "wave v = ones(4); wave w = +v; w[0] = 0;"}) {
        OperatorLowering l;
        l.run(program);
        EXPECT_TRUE(l.report().empty()) << program << ::testing::PrintToString(l.report());
        const auto w = waveOf(l, "w");
        const auto v = waveOf(l, "v");
        // This comes first because the sample checks below mean something only when w and v have
        // separate waveforms.
        ASSERT_NE(w, v) << program;
        EXPECT_EQ(w->signal.samples, (std::vector<double>{0.0, 1.0, 1.0, 1.0})) << program;
        EXPECT_EQ(v->signal.samples, (std::vector<double>{1.0, 1.0, 1.0, 1.0})) << program;
        // While shared, the waveform was held by both waves. Giving w its own copy must also
        // release w's hold on the old one, leaving v's alone.
        EXPECT_EQ(v->useCount, 1) << program;
        EXPECT_TRUE(w->assigned) << program;
        // Only the copy was edited, so only the copy carries the mark; v's waveform stays
        // available for equal calls.
        EXPECT_FALSE(v->assigned) << program;
    }
}

TEST(EvaluateAssignment, ADryRunLeavesTheSamplesAlone) {
    OperatorLowering l;
    l.run("wave w = ones(2); wave v = ones(2);");
    const auto before = waveOf(l, "w");
    // The flag is raised for the one assignment only, after the waves have been bound for real,
    // and lowered again before anything is checked.
    l.scopes.global->dryRun = true;
    l.run("w[0] = 0;");
    l.scopes.global->dryRun = false;
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    // w and v share a waveform, so a real run would have copied it first. The same pointer and a
    // count still at 2 show that the copy was skipped along with the write.
    EXPECT_EQ(waveOf(l, "w"), before);
    EXPECT_EQ(before->signal.samples, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(before->useCount, 2);
    // The declarations reserve the names of their empty waveforms only.
    EXPECT_EQ(l.table->manager().waveforms.size(), 1u);
}

// A sample changes at compile time; inside a branch or loop decided at run
// time that is refused, as binding the wave there is.
TEST(EvaluateAssignment, AnElementAssignmentInARunTimeBlockIsRefused) {
    OperatorLowering l;
    l.run("wave w = ones(2);");
    // The waveform is fetched before the refused statement, so the checks below look at the
    // original object even if w were bound anew.
    const auto wave = waveOf(l, "w");
    l.scopes.global->setState(Resources::State::Branch);
    const auto [main, result] = l.run("w[0] = 0;");
    EXPECT_EQ(l.report(),
              (Lines{"E 1: can't modify a wave variable depending on a var or inside of a repeat "
                     "loop"}));
    EXPECT_EQ(wave->signal.samples, (std::vector<double>{1.0, 1.0}));
    EXPECT_FALSE(wave->assigned);
    // The refusal does not cut the result short: the text is still built, in the same form as for
    // an accepted element assignment.
    EXPECT_EQ(result->text, " = 0");
}

TEST(EvaluateAssignment, TheSamplesOfAReservedWaveformCannotBeAssigned) {
    OperatorLowering l;
    l.run("wave p = reserve(4);\np[0] = 1;");
    // Stops the test when there is no message, since the lines below index the first one.
    ASSERT_EQ(l.report().size(), 1u);
    // The waveform's name is generated, so the message is checked in two pieces around it: the 30
    // characters up to the opening quote, and the reason.
    EXPECT_EQ(l.report()[0].substr(0, 30), "E 2: the samples of waveform '");
    EXPECT_NE(l.report()[0].find("it only reserves memory"), std::string::npos);
}

TEST(EvaluateIncrement, AVarStepsInItsOwnRegister) {
    // The postfix form saves the old value in R3 before R1 changes, and R3 is its value; the
    // prefix form needs no copy and has R1 itself. With x = 7, y = x++ leaves 8 in x and 7 in y,
    // while y = ++x leaves 8 in both. The step alone adds no setvar placeholder; the assignment to
    // y does.
    const Case cases[] = {
        {kVarXY, "x++;", {"var R3"}, {}, {"addi R3, R1, 0", "addi R1, R1, 1"}},
        {kVarXY, "++x;", {"var R1"}, {}, {"addi R1, R1, 1"}},
        {kVarXY, "x--;", {"var R3"}, {}, {"addi R3, R1, 0", "addi R1, R1, -1"}},
        {kVarXY, "--x;", {"var R1"}, {}, {"addi R1, R1, -1"}},
        // The old value, then the new one, is what an assignment stores.
        {kVarXY,
         "y = x++;",
         {},
         {},
         {"addi R3, R1, 0", "addi R1, R1, 1", "addi R2, R3, 0", "placeholder setvar"}},
        {kVarXY, "y = ++x;", {}, {}, {"addi R1, R1, 1", "addi R2, R1, 0", "placeholder setvar"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
    EXPECT_EQ(lowerStatement(kVarXY, "x++;").text, "x++");
    // The text is written in postfix form for both spellings, so --x reads x-- here.
    EXPECT_EQ(lowerStatement(kVarXY, "--x;").text, "x--");
}

TEST(EvaluateIncrement, ACvarStepsAtCompileTime) {
    struct StepCase {
        const char* statement;
        Lines values;
        double after;
    };
    // Value and stored number are checked apart, because they differ for the postfix forms: i++
    // from 3 has the value 3 and leaves 4, while ++i has 4 and leaves 4.
    const StepCase cases[] = {
        {"i++;", {"cvar double 3.000000"}, 4.0},
        {"++i;", {"cvar double 4.000000"}, 4.0},
        {"i--;", {"cvar double 3.000000"}, 2.0},
        {"--i;", {"cvar double 2.000000"}, 2.0},
    };
    for (const StepCase& c : cases) {
        OperatorLowering l;
        // The lowering is passed in so that its scope is still there to read i from afterwards.
        const Outcome outcome = lowerStatement(l, "cvar i = 3;", c.statement);
        EXPECT_TRUE(outcome.report.empty()) << c.statement;
        EXPECT_TRUE(outcome.code.empty()) << c.statement;
        EXPECT_EQ(outcome.values, c.values) << c.statement;
        EXPECT_EQ(l.scopes.global->readCvar("i", EDirection::eIN).value.toDouble(), c.after)
            << c.statement;
    }
}

// A sample of a wave steps at compile time as w[i] += 1 changes it, with
// copy on write; the value is the sample before or after the step.
TEST(EvaluateIncrement, AWaveSampleStepsAtCompileTime) {
    OperatorLowering l;
    // w starts on v's waveform, so the first step copies it and v keeps its ones. Then a gets the
    // 1 from before the step and b the 2 from after it, and the last two steps take their samples
    // from 1 to 0.
    l.run("wave v = ones(4); wave w = v; cvar a = w[0]++; cvar b = ++w[1]; w[2]--; --w[3];");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    EXPECT_EQ(waveOf(l, "w")->signal.samples, (std::vector<double>{2.0, 2.0, 0.0, 0.0}));
    EXPECT_EQ(waveOf(l, "v")->signal.samples, (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(l.scopes.global->readCvar("a", EDirection::eIN).value.toDouble(), 1.0);
    EXPECT_EQ(l.scopes.global->readCvar("b", EDirection::eIN).value.toDouble(), 2.0);

    OperatorLowering branch;
    branch.run("wave w = ones(2);");
    // The wave is bound before the state changes, so only the step falls into the run-time branch
    // and is refused.
    branch.scopes.global->setState(Resources::State::Branch);
    branch.run("w[0]++;");
    EXPECT_EQ(branch.report(),
              (Lines{"E 1: can't modify a wave variable depending on a var or inside of a repeat "
                     "loop"}));
    EXPECT_EQ(waveOf(branch, "w")->signal.samples, (std::vector<double>{1.0, 1.0}));
}

TEST(EvaluateIncrement, OtherKindsAndRefusedUpdatesAreReported) {
    const Case cases[] = {
        {"const c = 1;", "c++;", {}, {"E 2: can't increment const value c"}},
        {"string s = 'a';", "s--;", {}, {"E 2: can't decrement string value s"}},
        {"wave w = ones(2);", "++w;", {}, {"E 2: can't increment wave value w"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
    OperatorLowering l;
    l.run("cvar i = 3;");
    l.scopes.global->setState(Resources::State::Loop);
    // The two statements stand on separate lines so that each refusal can be told by its line
    // number.
    const auto [main, result] = l.run("i++;\n++i;");
    EXPECT_EQ(l.report(),
              (Lines{"E 1: can't increment cvar value i", "E 2: can't increment cvar value i"}));
    // Both statements still have a value, worked out from the unchanged 3: the old value for i++
    // and 3 + 1 = 4 for ++i. Had the first step been stored, the second would give 5.
    EXPECT_EQ(testing::describe(result->values),
              (Lines{"cvar double 3.000000", "cvar double 4.000000"}));
    EXPECT_EQ(l.scopes.global->readCvar("i", EDirection::eIN).value.toDouble(), 3.0);
}

}  // namespace
}  // namespace tarvek
