// Calls of user functions (inlined) and of built-in functions.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/lowering_fixture.hpp"
#include "lowering/resources_function.hpp"

namespace tarvek {
namespace {

using testing::listing;
using testing::Lowering;
using Lines = std::vector<std::string>;
using Args = std::vector<EvalResultValue>;

std::shared_ptr<EvalResults> nothing(const Args&) {
    return std::make_shared<EvalResults>();
}

// A built-in "mark" whose one instruction is wtrigi <first argument>.
void addMark(Lowering& l) {
    l.builtin("mark", [&l](const Args& args) {
        auto result = std::make_shared<EvalResults>();
        result->addAssembler(l.commands->wtrigi(args.empty() ? 0 : args[0].value.toInt()));
        return result;
    });
}

TEST(EvaluateCalls, AVoidCallInlinesTheBodyAndEndsInItsReturnLabel) {
    Lowering l;
    addMark(l);
    const auto [main, result] = l.run("void f() {\n  mark(1);\n  mark(2);\n}\nf();\nf();");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    EXPECT_EQ(listing(result->asmList),
              (Lines{"wtrigi 1", "wtrigi 2", "ret0:", "wtrigi 1", "wtrigi 2", "ret1:"}));
    EXPECT_EQ(result->asmList[0].line, 2);
    EXPECT_EQ(result->text, ", f(), f()");
    ASSERT_EQ(result->values.size(), 2u);
    EXPECT_EQ(result->values[0].type, VarType::Void);
    EXPECT_EQ(l.builtins->calls.size(), 6u);  // two at the definition, two per call
}

TEST(EvaluateCalls, RefusedCallsAreReportedAtTheCallsLine) {
    struct Case {
        const char* program;
        Lines report;
    };
    const Case cases[] = {
        {"void f(var a) { a; }\nf(1, 2);",
         {"E 2: function 'f(const, const)' not found, possible alternatives are", "E 2: \tf(var)"}},
        {"void f(var a) { a; }\nvoid f(string a, var b) { a; }\nf('x');",
         {"E 3: function 'f(string)' not found, possible alternatives are", "E 3: \tf(var)",
          "E 3: \tf(string, var)"}},
        {"void f() { 1; }\nf(1);",
         {"E 2: function 'f' expects 0 argument(s), 1 argument(s) given"}},
        {"void f(const c) { c; }\nf(x);",
         {"E 2: invalid argument type var in function 'f'; expects argument 'c' to be const"}},
        {"void f(cvar c) { c; }\nf(x);",
         {"E 2: invalid argument type var in function 'f'; expects argument 'c' to be const"}},
        {"\nnope(1);", {"E 2: calling unknown function 'nope'"}},
        // What is called is not a plain name: the converter leaves no callee.
        {"\n1(2);", {"E 2: only a function name can be called"}},
        {"\nf(1)(2);", {"E 2: only a function name can be called"}},
        {"\nx[0](1);", {"E 2: only a function name can be called"}},
    };
    for (const Case& c : cases) {
        Lowering l;
        l.scopes.global->addVar("x", VarSubType::Arg);
        const auto result = l.run(c.program).second;
        EXPECT_EQ(l.report(), c.report) << c.program;
        EXPECT_TRUE(result->values.empty()) << c.program;
        EXPECT_TRUE(result->asmList.empty()) << c.program;
    }
}

TEST(EvaluateCalls, ParametersTakeTheArgumentsValues) {
    Lowering l;
    std::vector<Args> seen;
    l.builtin("g", [&seen](const Args& args) {
        seen.push_back(args);
        return std::make_shared<EvalResults>();
    });
    auto& global = *l.scopes.global;
    global.addCvar("k", 3.0, VarSubType::Bool);
    global.addString("s", std::string("text"));
    l.table->newWaveform("w1", Signal(std::vector<double>{0.5}, 1), "gen", {});
    global.addWave("w", std::string("w1"));
    l.run("void f(const c, cvar d, string t, wave v) { g(c, d, t, v); }\nf(k, 2, s, w);");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    ASSERT_EQ(seen.size(), 2u);  // the check at the definition, then the call
    const Args& call = seen[1];
    ASSERT_EQ(call.size(), 4u);
    EXPECT_EQ(call[0].type, VarType::Const);
    EXPECT_EQ(call[0].value.toDouble(), 3.0);
    EXPECT_EQ(call[0].subType, VarSubType::Bool);
    EXPECT_EQ(call[1].type, VarType::CVar);
    EXPECT_EQ(call[1].value.toDouble(), 2.0);
    EXPECT_EQ(call[2].value.toString(), "text");
    EXPECT_EQ(call[3].type, VarType::Wave);
    EXPECT_EQ(call[3].value.toString(), "w1");
}

// Each call copies its var argument into a register of its own, takes a
// return register of its own and ends in a label of its own.
TEST(EvaluateCalls, EachCallOfAVarFunctionHasItsOwnRegistersAndLabel) {
    Lowering l;
    l.scopes.global->addVar("x", VarSubType::Arg);  // R1
    const auto [main, result] = l.runReturning("var f(var a) {\n  return a;\n}\nf(x);\nf(7);");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    // R2 is the parameter of the definition's check.
    EXPECT_EQ(listing(result->asmList),
              (Lines{"addi R3, R1, 0", "addi R4, R3, 0", "brz R0, ret0", "ret0:", "addi R5, R0, 7",
                     "addi R6, R5, 0", "brz R0, ret1", "ret1:"}));
    ASSERT_EQ(result->values.size(), 2u);
    EXPECT_EQ(result->values[0].type, VarType::Var);
    EXPECT_EQ(result->values[0].reg, AsmRegister(4));
    EXPECT_EQ(result->values[1].reg, AsmRegister(6));
    EXPECT_EQ(result->text, ", f(x), f(7)");
}

TEST(EvaluateCalls, ReturnedValuesAndCallsWithoutReturn) {
    Lowering l;
    l.scopes.global->addCvar("k", 2.5, VarSubType::None);
    const auto result = l.runReturning("const f(const c) { return c; }\nf(k);").second;
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    ASSERT_EQ(result->values.size(), 1u);
    EXPECT_EQ(result->values[0].type, VarType::Const);
    EXPECT_EQ(result->values[0].value.toDouble(), 2.5);

    // A body that does not return: the definition reports it, the call
    // gives no value and reports nothing more.
    Lowering silent;
    const auto none = silent.run("var g() { 1; }\n\ng();").second;
    EXPECT_EQ(silent.report(), (Lines{"E 1: function 'g' reaches end without returning a var"}));
    EXPECT_TRUE(none->values.empty());
    EXPECT_EQ(listing(none->asmList), (Lines{"ret0:"}));

    // What the statement around the call reports after it goes to the
    // call's line, not to the body's.
    Lowering assigned;
    assigned.run("var g() {\n  var a = 1;\n}\nvar b;\nb = g();");
    EXPECT_EQ(assigned.report(), (Lines{"E 3: function 'g' reaches end without returning a var",
                                        "E 5: can't assign a notype to a var variable"}));
}

// A function declared with an empty body (or main, or one whose parameters
// were refused) keeps no body; its calls inline nothing instead of failing.
TEST(EvaluateCalls, CallsOfFunctionsWithoutBody) {
    Lowering l;
    l.scopes.global->addVar("x", VarSubType::Arg);
    const auto result =
        l.run("void f() {}\nf();\nvar g(var a) {}\ng(x);\nvoid main() { 1; }\nmain();").second;
    EXPECT_EQ(l.report(),
              (Lines{"W 1: function 'void f' is empty", "W 3: function 'var g(var)' is empty",
                     "E 4: function 'g' reaches end without returning a var"}));
    EXPECT_EQ(listing(result->asmList), (Lines{"ret0:", "addi R3, R1, 0", "ret1:", "ret2:"}));
    ASSERT_EQ(result->values.size(), 2u);  // f() and main() are void; g(x) gives none
    EXPECT_EQ(result->values[0].type, VarType::Void);
}

TEST(EvaluateCalls, BuiltinCallsGetTheirArgumentsAndAScopeOfTheirOwn) {
    Lowering l;
    l.builtin("g", [&l](const Args& args) {
        auto result = std::make_shared<EvalResults>();
        result->addAssembler(l.commands->wtrigi(static_cast<int>(args.size())));
        result->setValue(VarType::Var, 3);
        return result;
    });
    // Kept for the scope dump; otherwise released once the call is done.
    l.scopes.global->keepFinishedScopes = true;
    const auto result = l.run("g(1, 'a');\ng();").second;
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    EXPECT_EQ(l.builtins->calls, (Lines{"g(const, string)", "g()"}));
    EXPECT_EQ(listing(result->asmList), (Lines{"wtrigi 2", "wtrigi 0"}));
    EXPECT_EQ(result->text, "g(1, a), g()");
    ASSERT_EQ(result->values.size(), 2u);
    EXPECT_EQ(result->values[0].reg, AsmRegister(3));
    // The built-in sees the caller's scope; each call makes a child scope.
    ASSERT_EQ(l.builtins->scopes.size(), 2u);
    EXPECT_EQ(l.builtins->scopes[0], l.scopes.global);
    ASSERT_EQ(l.scopes.global->children.size(), 2u);
    EXPECT_EQ(l.scopes.global->children[0]->name, "global:g");
    EXPECT_EQ(l.scopes.global->children[1]->name, "global:g");
}

TEST(EvaluateCalls, AWaveformIsDescribedByTheCallCutAfterTenArguments) {
    Lowering l;
    l.builtin("vect", [&l](const Args& args) {
        auto result = std::make_shared<EvalResults>();
        result->waveform =
            l.table->newWaveform(Signal(std::vector<double>(args.size(), 0.0), 1), "vect", {});
        result->setValue(VarType::Wave, result->waveform->name);
        return result;
    });
    const auto description = [&l](const std::string& call) {
        return l.run(call + ";").second->waveform->functionArgs;
    };
    EXPECT_EQ(description("vect(1, 2, 3)"), "vect(1, 2, 3)");
    EXPECT_EQ(description("vect(1,2,3,4,5,6,7,8,9,10)"), "vect(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)");
    EXPECT_EQ(description("vect(1,2,3,4,5,6,7,8,9,10,11)"),
              "vect(1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ...)");
    EXPECT_EQ(description("vect(1,2,3,4,5,6,7,8,9,10,11,12)"),
              "vect(1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ...)");
}

TEST(EvaluateCalls, FailuresOfBuiltinsAreReported) {
    Lowering l;
    l.builtin("plain", [](const Args&) -> std::shared_ptr<EvalResults> {
        throw CustomFunctionsException("plain failure");
    });
    l.builtin("silent", [](const Args&) -> std::shared_ptr<EvalResults> {
        throw CustomFunctionsException();
    });
    l.builtin("value", [](const Args&) -> std::shared_ptr<EvalResults> {
        throw CustomFunctionsValueException("value failure", 0);
    });
    l.builtin("table",
              [](const Args&) -> std::shared_ptr<EvalResults> { throw WavetableException(""); });
    addMark(l);
    // The callee's name is on line 2, the call ends on line 4. Every refusal
    // belongs to the call (its closing line, where its other messages are),
    // not to the line of its name or of its last argument.
    l.run("\nplain\n(mark(1),\n 2);\n\nsilent();\n\nvalue\n(1\n);\ntable\n(1, 2\n);");
    EXPECT_EQ(l.report(), (Lines{"E 4: plain failure", "E 6: CustomFunctions Exception",
                                 "E 10: value failure", "E 13: Wavetable Exception"}));
}

// A refused argument of a built-in deep inside inlined calls is reported at
// the outermost call that passed the value in through parameters.
TEST(EvaluateCalls, ArgumentErrorsAreTracedToTheCallThatSuppliedTheValue) {
    Lowering l;
    bool armed = false;
    l.builtin("bad", [&armed](const Args&) -> std::shared_ptr<EvalResults> {
        if (armed) {
            throw CustomFunctionsValueException("bad value", 0);
        }
        return std::make_shared<EvalResults>();
    });
    l.builtin("badLater", [&armed](const Args&) -> std::shared_ptr<EvalResults> {
        if (armed) {
            throw CustomFunctionsValueException("bad later value", 3);
        }
        return std::make_shared<EvalResults>();
    });
    l.builtin("num", [](const Args&) {
        auto result = std::make_shared<EvalResults>();
        result->setValue(VarType::Var, 9);
        return result;
    });
    l.scopes.global->addVar("x", VarSubType::Arg);
    l.run(
        "void A(var p) {\n"  // 1
        "  bad(p);\n"        // 2
        "}\n"                // 3
        "void B(var q) {\n"  // 4
        "  A(q);\n"          // 5
        "}\n"                // 6
        "void C() {\n"       // 7
        "  bad(1);\n"        // 8
        "}\n"                // 9
        "void D(var r) {\n"  // 10
        "  badLater(r);\n"   // 11
        "}\n"                // 12
        "void F(var s) {\n"  // 13
        "  A(num());\n"      // 14
        "}\n");              // 15
    ASSERT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());

    // Outside any inlined body a refusal is reported at the built-in's call.
    armed = true;
    l.run("\n\nbad(x);");
    EXPECT_EQ(l.report(), (Lines{"E 3: bad value"}));

    l.messages.reset();
    l.run("B(x);\nC();\nB(7);\nD(x);\nF(x);");
    EXPECT_EQ(l.report(), (Lines{
                              // Through A's p and B's q to the call of B.
                              "E 1: bad value",
                              // Not passed in through a parameter: where it arose.
                              "E 8: bad value",
                              "E 3: bad value",
                              // No argument 3 to name: at the built-in's call.
                              "E 11: bad later value",
                              // A's argument has no name: at the call of A.
                              "E 14: bad value",
                          }));
}

}  // namespace
}  // namespace tarvek
