// break and continue are refused; return hands its value back by the
// function's return type and branches to the end of the inlined body.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/control_flow_fixture.hpp"
#include "value/resources_exception.hpp"

namespace tarvek {
namespace {

using testing::FlowLowering;
using Lines = std::vector<std::string>;

// A refused jump is reported with its own line and gives an empty result, so lowering goes on and
// the second error is found in the same run.
TEST(EvaluateJumps, BreakAndContinueAreRefusedAtTheirLine) {
    FlowLowering l;
    const auto result = l.lower("if (x) {\n  break;\n}\nif (1) {\n\n  continue;\n}").second;
    EXPECT_EQ(l.report(), (Lines{"E 2: break statement is not supported",
                                 "E 6: continue statement is not supported"}));
    // The break body adds nothing between if1 and end0, and the folded if around continue leaves
    // no code at all.
    EXPECT_EQ(testing::listing(result->asmList),
              (Lines{"placeholder branch", "brz R1, end0", "if1:", "end0:"}));
}

// Two ways back are covered: a var function writes R3 at run time, while const and cvar functions
// store the value in the scope, so that mark(f()) can use it as an immediate.
TEST(EvaluateJumps, ReturnHandsTheValueBack) {
    struct Case {
        const char* program;
        Lines code;
    };
    // The large constant takes two instructions: 3584 is its low 12 bits and 732421 the rest, as
    // 732421 * 4096 + 3584 = 3000000000. Only the return that is taken emits a jump to ret0; the
    // one in the dry run of a folded if-else leaves neither code nor value.
    const Case cases[] = {
        // A var function: the value goes to the call's return register.
        {"var f() {\n  return 5;\n}\nf();", {"addi R3, R0, 5", "brz R0, ret0", "ret0:"}},
        {"var f() {\n  return x;\n}\nf();", {"addi R3, R1, 0", "brz R0, ret0", "ret0:"}},
        // 3e9 is read as its 32-bit pattern.
        {"var f() {\n  return 3000000000;\n}\nf();",
         {"addi R3, R0, 3584", "addiu R3, R3, 732421", "brz R0, ret0", "ret0:"}},
        // Compile-time values become the call's value.
        {"const f() {\n  return 7;\n}\nmark(f());", {"brz R0, ret0", "ret0:", "wtrigi 7"}},
        {"cvar f() {\n  if (1) return 2; else return 3;\n}\nmark(f());",
         {"brz R0, ret0", "ret0:", "wtrigi 2"}},
        {"cvar f() {\n  if (0) return 2; else return 3;\n}\nmark(f());",
         {"brz R0, ret0", "ret0:", "wtrigi 3"}},
        {"void f() {\n  return;\n  mark(1);\n}\nf();", {"brz R0, ret0", "ret0:"}},
        // In main there is no call to return from.
        {"void main() {\n  mark(1);\n  return;\n}", {"wtrigi 1"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        EXPECT_EQ(l.code(c.program), c.code) << c.program;
        for (const std::string& line : l.report()) {
            // Warnings are let through, as the cases are about code; only lines that start with E
            // fail. The failure does not stop the loop, so every error of a case is listed.
            if (line.rfind("E", 0) == 0) {
                ADD_FAILURE() << c.program << ": " << line;
            }
        }
    }
}

TEST(EvaluateJumps, StringAndWaveFunctions) {
    FlowLowering l;
    std::vector<std::string> seen;
    // This builtin records the type and value of its arguments, which makes compile-time return
    // values visible without looking at code.
    l.builtin("show", [&seen](const std::vector<EvalResultValue>& args) {
        for (const auto& arg : args) {
            seen.push_back(str(arg.type) + " " + arg.value.toString());
        }
        return std::make_shared<EvalResults>();
    });
    // The waveform must be in the table before the program is lowered, since a wave function
    // accepts a string only if it names an existing waveform. The name is read back from the table
    // and spliced into the source.
    const std::string w1 =
        l.table->newWaveform(Signal(std::vector<double>{0.5}, 1), "gen", {})->name;
    l.lower(
        "string s() {\n  return 'abc';\n}\n"
        "wave w() {\n  return '" +
        w1 +
        "';\n}\n"
        "wave v(string t) {\n  return t;\n}\n"
        "show(s(), w());");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    // The string returned by w arrives as a wave, while the one from s stays a string. The
    // function v is not called; it shows that returning a string parameter from a wave function
    // raises no error.
    EXPECT_EQ(seen, (Lines{"string abc", "wave " + w1}));
}

// None of these functions is called, so the errors come from the check of the definition itself.
TEST(EvaluateJumps, RefusedReturns) {
    struct Case {
        const char* program;
        Lines report;
    };
    // A refused return gives a result without the returned flag, so a function that owes a value
    // also gets the error about reaching its end. The void function owes none and has one error
    // only.
    const Case cases[] = {
        {"const f() {\n  return x;\n}",
         {"E 2: expected a return value of type const, var given",
          "E 3: function \'f\' reaches end without returning a const"}},
        {"wave f() {\n  return;\n}",
         {"E 2: expected a return value of type wave but no value given",
          "E 3: function \'f\' reaches end without returning a wave"}},
        {"void f() {\n  return 1;\n}",
         {"E 2: expected no return value but value of type const given"}},
        {"var f() {\n  return 'a';\n}",
         {"E 2: expected a return value of type var, string given",
          "E 3: function \'f\' reaches end without returning a var"}},
        {"string f() {\n  return 1;\n}",
         {"E 2: expected a return value of type string, const given",
          "E 3: function \'f\' reaches end without returning a string"}},
        {"wave f() {\n  return 1;\n}",
         {"E 2: expected a return value of type wave, const given",
          "E 3: function \'f\' reaches end without returning a wave"}},
        // An unknown waveform name is reported; the statement still returns.
        {"wave f() {\n  return 'nowhere';\n}", {"E 2: no waveform with the name 'nowhere' found"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        l.lower(c.program);
        EXPECT_EQ(l.report(), c.report) << c.program;
    }
}

// Asking for the return type outside a function throws, and the return lowering does not catch it.
// Unlike the refused returns above, this ends the run instead of adding a line to the report.
TEST(EvaluateJumps, ReturnOutsideAFunctionStopsTheCompilation) {
    FlowLowering l;
    EXPECT_THROW(l.lower("mark(1);\nreturn 1;"), ResourcesException);
}

}  // namespace
}  // namespace tarvek
