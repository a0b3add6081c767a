// Evaluation of literals, variables, declarations, indexed reads, the lists
// and the operand step.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/lowering_fixture.hpp"

namespace tarvek {
namespace {

using testing::listing;
using testing::Lowering;
using Lines = std::vector<std::string>;

// The category given to the nodes that these tests build by hand.
constexpr auto kNone = EValueCategory::eNOVALUECATEGORY;

// The text follows the %g rules with a precision of five: trailing zeros go, and the exponent form
// starts at 1e5 and below 1e-4. So 99999 keeps its digits, 99999.5 rounds up to six places and
// becomes 1e+05, 0.0001 stays as it is and 0.00001 turns into 1e-05. Just the text is rounded this
// way; the loop checks the kind of the value, not its digits.
TEST(EvaluateValues, NumberLiteralsAreConstDoublesWithFiveSignificantDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"7", "7"},
        {"0", "0"},
        {"2.0", "2"},
        {"99999", "99999"},
        {"99999.5", "1e+05"},
        {"100000", "1e+05"},
        {"12345", "12345"},
        {"123456", "1.2346e+05"},
        {"3.14159265", "3.1416"},
        {"0.00001", "1e-05"},
        {"0.0001", "0.0001"},
        {"0.5", "0.5"},
        {"0x10", "16"},
    };
    for (const auto& [literal, text] : cases) {
        Lowering l;
        const auto [main, result] = l.run(std::string(literal) + ";");
        ASSERT_EQ(result->values.size(), 1u) << literal;
        const EvalResultValue& value = result->values[0];
        EXPECT_EQ(value.type, VarType::Const) << literal;
        EXPECT_EQ(value.value.type, Value::Type::Double) << literal;
        EXPECT_FALSE(value.reg.isValid()) << literal;
        EXPECT_EQ(result->text, text) << literal;
    }
}

TEST(EvaluateValues, TextLiteralsLoseOneMatchingPairOfQuotes) {
    // The node is built directly, so the literal reaches the evaluation exactly as written here,
    // including forms with a lone quote or no quotes at all.
    const auto text = [](const std::string& literal) {
        Lowering l;
        const TeskValue node(kNone, 1, EDirection::eIN, VarType::String, literal);
        const auto [main, result] = l.lowerNode(node);
        EXPECT_EQ(result->values.size(), 1u);
        EXPECT_EQ(result->values[0].type, VarType::String);
        EXPECT_EQ(result->values[0].value.toString(), result->text);
        return result->text;
    };
    EXPECT_EQ(text("\"abc\""), "abc");
    EXPECT_EQ(text("'abc'"), "abc");
    // The two ends must be the same quote character; a mixed pair is part of the text and stays.
    EXPECT_EQ(text("\"abc'"), "\"abc'");
    // Here the first and the last character are one and the same, and nothing is left of the text.
    EXPECT_EQ(text("\""), "");
    EXPECT_EQ(text("''"), "");
    EXPECT_EQ(text("abc"), "abc");
    EXPECT_EQ(text(""), "");
}

TEST(EvaluateValues, DeclarationsAddSymbolsOfTheirTypeAndTheirValues) {
    Lowering l;
    const auto [main, result] = l.run("var x;\nstring s;\nconst c;\ncvar k;\nwave w;\nwave v;\n");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    ASSERT_EQ(result->values.size(), 6u);
    EXPECT_TRUE(result->asmList.empty());
    EXPECT_EQ(result->text, "x, s, c, k, w, v");
    const auto& global = *l.scopes.global;
    const std::vector<VarType> types{VarType::Var,  VarType::String, VarType::Const,
                                     VarType::CVar, VarType::Wave,   VarType::Wave};
    // One index serves both lists: the values follow the source order, and the declared symbols
    // are the first entries of the global scope in that same order. A predefined symbol placed in
    // front of them would shift the comparison.
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(result->values[i].type, types[i]) << i;
        EXPECT_EQ(global.variables()[i].type, types[i]) << i;
    }
    // The var in a fresh register; the others without one.
    EXPECT_EQ(result->values[0].reg, AsmRegister(1));
    // The symbol holds the register of the declaration's value, so later uses of x can find it.
    EXPECT_EQ(global.variables()[0].reg, AsmRegister(1));
    EXPECT_FALSE(result->values[1].reg.isValid());
    // Each wave declaration registers an empty waveform of its own.
    const std::string w = result->values[4].value.toString();
    // The value of a wave is the name of its waveform, which is the key into the waveform table.
    // Two declarations must therefore yield two names, or w and v would share their samples.
    const std::string v = result->values[5].value.toString();
    EXPECT_NE(w, v);
    ASSERT_TRUE(l.table->getWaveformByName(w));
    EXPECT_EQ(l.table->getWaveformByName(w)->signal.length, 0u);
    EXPECT_EQ(global.variables()[4].value.toString(), w);
}

TEST(EvaluateValues, RefusedDeclarationsAndUsesAreReportedAtTheNodesLine) {
    struct Case {
        const char* program;
        Lines report;
        std::size_t values;
        const char* text;
    };
    // A refused declaration or use adds no value, but its name still enters the joined text. In
    // the first case the first x gives the one value and the second just the error, hence one
    // value beside the text "x, x". DEVICE_SAMPLE_RATE is taken before the program starts, so its
    // single declaration leaves no value at all.
    const Case cases[] = {
        {"var x;\nvar x;", {"E 2: tried to define 'x' but it is already defined"}, 1, "x, x"},
        {"var x;\n\ny;", {"E 3: tried to access unknown variable 'y'"}, 1, "x, y"},
        {"var x;\nx;", {"E 2: tried to access uninitialized variable 'x'"}, 1, "x, x"},
        {"var DEVICE_SAMPLE_RATE;",
         {"E 1: tried to define 'DEVICE_SAMPLE_RATE' but it is already defined"},
         0,
         "DEVICE_SAMPLE_RATE"},
        {"const c;\nc;", {"E 2: tried to access uninitialized variable 'c'"}, 1, "c, c"},
    };
    for (const Case& c : cases) {
        Lowering l;
        const auto [main, result] = l.run(c.program);
        EXPECT_EQ(l.report(), c.report) << c.program;
        EXPECT_EQ(result->values.size(), c.values) << c.program;
        EXPECT_EQ(result->text, c.text) << c.program;
    }
}

TEST(EvaluateValues, UsesReadTheSymbolsValue) {
    Lowering l;
    auto& global = *l.scopes.global;
    global.addConst("c", 2.5, VarSubType::None);
    global.addCvar("k", 4.0, VarSubType::Bool);
    global.addString("s", std::string("text"));
    // With the subtype Arg, x is read without complaint though nothing assigned it; the next test
    // gets an error for a var of subtype None in an eOUT use.
    global.addVar("x", VarSubType::Arg);
    const auto [main, result] = l.run("c; k; s; x; true;");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    ASSERT_EQ(result->values.size(), 5u);
    EXPECT_EQ(result->values[0].type, VarType::Const);
    EXPECT_EQ(result->values[0].value.toDouble(), 2.5);
    EXPECT_EQ(result->values[1].type, VarType::CVar);
    // The subtype travels with the value and is not reset by the read.
    EXPECT_EQ(result->values[1].subType, VarSubType::Bool);
    EXPECT_EQ(result->values[2].value.toString(), "text");
    EXPECT_EQ(result->values[3].type, VarType::Var);
    // Using a var hands out the register its symbol already has, not a fresh one.
    EXPECT_EQ(result->values[3].reg, global.variables()[3].reg);
    EXPECT_EQ(result->values[4].type, VarType::Const);
}

// An unassigned var is read without complaint for an input (eIN) use and in
// a scope that runs dry; a declaration of type void is refused.
TEST(EvaluateValues, DirectionDryRunAndTypelessDeclarations) {
    // The type decides what the node means: NoType makes it a use of x, another type a declaration
    // of it. The 7 is the line the errors must name.
    const auto lowerVariable = [](Lowering& l, EDirection direction, VarType type) {
        const TeskVariable node(kNone, 7, direction, type, "x");
        return l.lowerNode(node).second;
    };
    {
        Lowering l;
        l.scopes.global->addVar("x", VarSubType::None);
        const auto result = lowerVariable(l, EDirection::eIN, VarType::NoType);
        EXPECT_TRUE(l.report().empty());
        ASSERT_EQ(result->values.size(), 1u);
        EXPECT_EQ(result->values[0].type, VarType::Var);
        // The same unassigned x in the same scope, so the direction alone makes the difference.
        lowerVariable(l, EDirection::eOUT, VarType::NoType);
        EXPECT_EQ(l.report(), (Lines{"E 7: tried to access uninitialized variable 'x'"}));
    }
    {
        Lowering l;
        l.scopes.global->addVar("x", VarSubType::None);
        l.scopes.global->dryRun = true;
        // The direction is not eIN here, so the silence comes from the dry run.
        lowerVariable(l, EDirection::eINOUT, VarType::NoType);
        EXPECT_TRUE(l.report().empty());
    }
    {
        Lowering l;
        const auto result = lowerVariable(l, EDirection::eINOUT, VarType::Void);
        EXPECT_EQ(l.report(), (Lines{"E 7: can't assign the type-less variable 'x'"}));
        EXPECT_TRUE(result->values.empty());
        EXPECT_EQ(result->text, "x");
        lowerVariable(l, EDirection::eINOUT, static_cast<VarType>(9));
        EXPECT_EQ(l.report().size(), 1u);  // the same message at the same line
        // Neither refusal may leave a symbol behind, or a later declaration of x would be turned
        // down as a duplicate.
        EXPECT_FALSE(l.scopes.global->variableExists("x"));
    }
}

// Fills the global scope with operands around the limits of an indexed read. The waveform holds 4
// * 2 = 8 samples, so seven is the last valid index and eight the first one beyond. The symbol w
// and its waveform w2 differ in name, so a look-up by the symbol's name would find nothing. The
// symbol lost names a waveform that no table holds, and s contains a valid waveform name but is a
// string, so its refusal can come just from its type.
class IndexedRead : public ::testing::Test {
  protected:
    IndexedRead() {
        // Two channels of length 4, samples 0.0, 0.1, ... 0.7 interleaved.
        std::vector<double> samples;
        for (int i = 0; i < 8; ++i) {
            samples.push_back(i / 10.0);
        }
        wave = l.table->newWaveform("w2", Signal(samples, 2), "gen", {});
        auto& global = *l.scopes.global;
        global.addWave("w", wave->name);
        global.addWave("lost", std::string("nowhere"));
        global.addConst("seven", 7.0, VarSubType::None);
        global.addConst("eight", 8.0, VarSubType::None);
        global.addConst("minusOne", -1.0, VarSubType::None);
        global.addConst("huge", 1e12, VarSubType::None);
        global.addCvar("k", 3.0, VarSubType::None);
        global.addVar("x", VarSubType::Arg);
        global.addString("s", std::string("w2"));
    }

    Lowering l;
    // Kept so that tests can compare the waveform by identity and copy its signal.
    std::shared_ptr<WaveformFront> wave;
};

TEST_F(IndexedRead, ReadsOneSampleAndKeepsTheElementForAssignments) {
    // The index counts interleaved samples, not points in time: 3 is the second channel of the
    // second point, with the value 0.3.
    const auto [main, result] = l.run("\nw[k];");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    ASSERT_EQ(result->values.size(), 1u);
    EXPECT_EQ(result->values[0].type, VarType::CVar);
    EXPECT_DOUBLE_EQ(result->values[0].value.toDouble(), 0.3);
    EXPECT_TRUE(result->text.empty());
    // Beside the value read, the result carries the place it came from: the waveform itself, and a
    // Vect value that holds the index 3 and not the sample 0.3. An assignment needs this place to
    // write to.
    ASSERT_TRUE(result->element);
    EXPECT_EQ(result->element->waveform, wave);
    ASSERT_EQ(result->element->values.size(), 1u);
    EXPECT_EQ(result->element->values[0].type, VarType::Wave);
    EXPECT_EQ(result->element->values[0].subType, VarSubType::Vect);
    EXPECT_EQ(result->element->values[0].value.toInt(), 3);

    const auto last = l.run("w[seven];").second;
    ASSERT_EQ(last->values.size(), 1u);
    EXPECT_DOUBLE_EQ(last->values[0].value.toDouble(), 0.7);
}

// While a function's definition is checked its wave parameter holds no
// waveform: reading or assigning one of its samples is no error, and each
// call reads and writes the waveform it passes.
TEST_F(IndexedRead, ASampleOfAWaveParameterAtTheDefinitionAndInACall) {
    // The samples start as 0.0, 0.1, 0.2 and so on. The call reads w[2] through p, which gives
    // 0.2, and writes w[1], so the later read returns 0.5 instead of 0.1.
    const auto [main, result] =
        l.run("cvar r;\nvoid f(wave p) { r = p[2]; p[1] = 0.5; }\nf(w);\ncvar after = w[1];");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    EXPECT_DOUBLE_EQ(l.scopes.global->getVariable("r")->value.toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(l.scopes.global->getVariable("after")->value.toDouble(), 0.5);
}

TEST_F(IndexedRead, RefusalsAreReportedAtTheCurrentLine) {
    // The value of huge does not fit a 32-bit integer, yet it must end in the same range error as
    // eight and not wrap round to a valid index.
    const std::pair<const char*, const char*> cases[] = {
        {"w[eight];", "the array index is out of the array range"},
        {"w[minusOne];", "the array index is out of the array range"},
        {"w[huge];", "the array index is out of the array range"},
        {"w[x];", "an array index always needs to be a const or cvar value"},
        {"w[s];", "an array index always needs to be a const or cvar value"},
        {"seven[0];", "arrays are just supported with type wave"},
        {"s[0];", "arrays are just supported with type wave"},
        {"lost[0];", "no waveform with the name 'nowhere' found"},
        // What is indexed is not a plain name: the converter leaves no array.
        {"w[0][1];", "arrays are just supported with type wave"},
        {"f(1)[0];", "arrays are just supported with type wave"},
        {"1[0];", "arrays are just supported with type wave"},
    };
    // Each case needs an empty report, so it gets its own Lowering with copies of the fixture's
    // symbols. Those refer to waveforms by name, so w2 must be created again in the new table;
    // nowhere stays absent on purpose of the lost case.
    for (const auto& [program, message] : cases) {
        Lowering fresh;
        auto& global = *fresh.scopes.global;
        for (const auto& variable : l.scopes.global->variables()) {
            global.appendVariable(variable);
        }
        fresh.table->newWaveform("w2", wave->signal, "gen", {});
        const auto result = fresh.run(std::string("\n\n") + program).second;
        EXPECT_EQ(fresh.report(), Lines{std::string("E 3: ") + message}) << program;
        EXPECT_TRUE(result->values.empty()) << program;
        EXPECT_FALSE(result->element) << program;
    }
}

TEST(EvaluateLists, ArgumentListsJoinValuesTextsAndRecordsInOrder) {
    Lowering l;
    int calls = 0;
    l.builtin("g", [&](const std::vector<EvalResultValue>&) {
        auto result = std::make_shared<EvalResults>();
        // The counter numbers the records in the order of the calls, so the listing proves that
        // the first argument is evaluated before the last.
        result->addAssembler(l.commands->wtrigi(++calls));
        result->setValue(VarType::Var, calls);
        return result;
    });
    // The result of h is empty, so the records found below can come just from its arguments.
    l.builtin("h",
              [](const std::vector<EvalResultValue>&) { return std::make_shared<EvalResults>(); });
    const auto result = l.run("h(g(), 'a', 2.5, g());").second;
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    EXPECT_EQ(l.builtins->calls, (Lines{"g()", "g()", "h(var, string, const, var)"}));
    EXPECT_EQ(listing(result->asmList), (Lines{"wtrigi 1", "wtrigi 2"}));
    EXPECT_EQ(result->text, "h(g(), a, 2.5, g())");
}

// A list at line 4 of a number, a missing entry and an unknown name.
template <typename List>
std::unique_ptr<List> listWithAGap() {
    std::vector<TeskAstNodePtr> entries;
    entries.push_back(std::make_unique<TeskValue>(kNone, 4, EDirection::eIN, VarType::NoType, 1.0));
    entries.push_back(nullptr);
    // Evaluating this entry would report an unknown variable. No such error in the reports shows
    // that the list ended at the gap before it.
    entries.push_back(
        std::make_unique<TeskVariable>(kNone, 4, EDirection::eIN, VarType::NoType, "unknown"));
    return std::make_unique<List>(kNone, 4, EDirection::eIN, VarType::NoType, std::move(entries));
}

TEST(EvaluateLists, BrokenListsEndWithMessage18) {
    Lowering l;
    l.run("var x;\nvoid f() {};\ny;");
    // The parser nests the rest of the program in a list of its own, whose
    // line is the current one; the list ends at the gap, so y goes unread.
    EXPECT_EQ(l.report(), (Lines{"W 2: function 'void f' is empty",
                                 "E 3: broken or empty statement list detected"}));

    Lowering args;
    const auto argResult = args.lowerNode(*listWithAGap<TeskArgList>()).second;
    EXPECT_EQ(args.report(), (Lines{"E 4: broken or empty argument list detected"}));
    // The number in front of the gap keeps its value.
    EXPECT_EQ(argResult->values.size(), 1u);
    Lowering decls;
    decls.lowerNode(*listWithAGap<TeskDeclList>());
    EXPECT_EQ(decls.report(), (Lines{"E 4: broken or empty declaration list detected"}));
}

TEST(EvaluateLists, PlayNodesOfConsecutiveStatementsFormOneChainInOrder) {
    Lowering l;
    l.builtin("play", [&l](const std::vector<EvalResultValue>&) {
        auto result = std::make_shared<EvalResults>();
        result->addAssembler(l.commands->asmPlay({}, 0, false, false, false, -1, 0, false,
                                                 AsmRegister(), 0, AsmRegister(), 0));
        // The result must name the node of its record, since the statement lists link the nodes of
        // results and not the records.
        result->node = result->asmList.back().node;
        return result;
    });
    // A statement without a node must not break the chain between its neighbours.
    l.builtin("nothing",
              [](const std::vector<EvalResultValue>&) { return std::make_shared<EvalResults>(); });
    const auto [main, result] =
        l.run("void main() {\n play();\n nothing();\n { play(); play(); }\n play();\n}");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    std::vector<std::shared_ptr<Node>> placeholders;
    for (const auto& entry : result->asmList) {
        placeholders.push_back(entry.node);
    }
    ASSERT_EQ(placeholders.size(), 4u);
    // Walks the chain from its head and expects the nodes in the order of the records: one play,
    // two from the inner block, one after it. Each node must also point back to the one before,
    // and the fourth must end the chain.
    std::shared_ptr<Node> node = main;
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
        ASSERT_EQ(node, placeholders[i]) << i;
        if (i > 0) {
            EXPECT_EQ(node->parent.lock(), placeholders[i - 1]) << i;
        }
        node = node->next;
    }
    EXPECT_FALSE(node);
}

TEST(EvaluateLists, StatementsAfterAReturnAreNeitherEvaluatedNorLowered) {
    Lowering l;
    l.runReturning("void main() {\n  return;\n  unknown1;\n  unknown2;\n}\n");
    // Two statements are unreachable, but just the first is reported. The unknown names raise no
    // errors, as they are not evaluated.
    EXPECT_EQ(l.report(), (Lines{"W 3: this command will never be reached"}));
}

// A declaration with an initialiser declares its variable while the left
// side is evaluated; the tree itself is not changed.
TEST(EvaluateLists, TheOperandStepDeclaresTheLeftSideOfAnInitialisedDeclaration) {
    Lowering l;
    l.run("var x = 1;\nconst c = 2;");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    EXPECT_EQ(l.scopes.global->getVariableType("x"), VarType::Var);
    EXPECT_EQ(l.scopes.global->getVariableType("c"), VarType::Const);
    const auto statements = dynamic_cast<const TeskStmtList&>(*l.tree).stmts();
    const auto& assign = dynamic_cast<const TeskAssign&>(*statements[0]);
    EXPECT_EQ(assign.type, VarType::Var);
    // The declared type stays on the assignment. The variable's node still says NoType after the
    // run, so a body evaluated repeatedly starts from the same tree each time.
    EXPECT_EQ(dynamic_cast<const TeskVariable&>(*assign.lhs()).type, VarType::NoType);
}

}  // namespace
}  // namespace tarvek
