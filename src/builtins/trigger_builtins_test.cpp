// setTrigger, setInternalTrigger, getTrigger, getAnaTrigger, getDigTrigger
// and getCnt: small programs per kind, and the value their register code
// computes from the trigger word and the counters.

#include <gtest/gtest.h>

#include "builtins/control_program_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

const char* const kGetTriggerDeprecated =
    "W 1: function 'getTrigger' is deprecated, please use 'getDigTrigger' or 'getAnaTrigger'";

// A constant gives a load and a store, while a variable is stored from the register it already
// has: in the case with t = 3 the store uses R1 directly. The two outputs are accepted on opposite
// kinds, so each is also tried on a kind that must refuse it. Missing, surplus and string
// arguments share one message.
TEST(TriggerBuiltins, Outputs) {
    expectPrograms({
        {quensa, "setTrigger(1);", {"addi R1, R0, 1", "st R1, 34"}},
        {baltor,
         "var t = 3;\nsetTrigger(t);",
         {"addi R1, R0, 3", "placeholder setvar", "st R1, 34"}},
        {AwgDeviceType::vardel_qa, "const c = 2;\nsetTrigger(c);", {"addi R1, R0, 2", "st R1, 34"}},
        {vardelLi, "setInternalTrigger(1);", {"addi R1, R0, 1", "st R1, 35"}},
        {AwgDeviceType::duvrik,
         "var t = 1;\nsetInternalTrigger(t);",
         {"addi R1, R0, 1", "placeholder setvar", "st R1, 35"}},
        {vardelLi,
         "setTrigger(1);",
         {},
         {"E 1: function 'setTrigger' not supported on KELOKA devices"}},
        {quensa,
         "setInternalTrigger(1);",
         {},
         {"E 1: function 'setInternalTrigger' not supported on TAVIK devices"}},
        {baltor, "setTrigger();", {}, {"E 1: setTrigger expects a single const or var argument"}},
        {baltor,
         "setTrigger(\"a\");",
         {},
         {"E 1: setTrigger expects a single const or var argument"}},
        {baltor,
         "setTrigger(1, 2);",
         {},
         {"E 1: setTrigger expects a single const or var argument"}},
        {palmevo,
         "setInternalTrigger();",
         {},
         {"E 1: setInternalTrigger expects a single const or var argument"}},
    });
}

// Compares full listings, so register order and label numbers are part of the expectation. Two
// calls in one program must use separate registers and labels, dtzero0 and dtzero1. In the user
// function case the parameter is resolved at the call f(2), so the listing contains mask 8 for
// input 2 and nothing from the definition with its undecided mask.
TEST(TriggerBuiltins, Inputs) {
    // The code for digital input 1 with its mask 4. Several kinds share it, and so does the index
    // 1.9, which is cut to 1.
    const Lines digital1 = {"addi R2, R0, 4",  "ld R1, 34",      "andr R1, R2",
                            "brz R1, dtzero0", "addi R1, R0, 1", "dtzero0:"};
    expectPrograms({
        {baltor,
         "getTrigger(6);",
         {"addi R2, R0, 6", "ld R1, 34", "andr R1, R2"},
         {kGetTriggerDeprecated}},
        {vardelLi,
         "getTrigger(6);",
         {"addi R2, R0, 6", "ld R1, 34", "andr R1, R2"},
         {kGetTriggerDeprecated}},
        {baltor,
         "var x = 1;\ngetTrigger(x);",
         {"addi R1, R0, 1", "placeholder setvar"},
         {"W 2: function 'getTrigger' is deprecated, please use 'getDigTrigger' or "
          "'getAnaTrigger'",
          "E 2: function 'getTrigger' expects (const) as argument"}},
        {fendral,
         "getAnaTrigger(2);",
         {"addi R2, R0, 2", "ld R1, 34", "andr R1, R2", "brz R1, atzero0", "addi R1, R0, 1",
          "atzero0:"}},
        {baltor, "getAnaTrigger(3);", {}, {"E 1: 'getAnaTrigger' index must be 1 or 2"}},
        {baltor,
         "getAnaTrigger();",
         {},
         {"E 1: function 'getAnaTrigger' expects (const) as argument"}},
        {quensa,
         "getAnaTrigger(1);",
         {},
         {"E 1: function 'getAnaTrigger' not supported on TAVIK devices"}},
        {vardelSg, "getDigTrigger(1);", digital1},
        {quensa, "getDigTrigger(1);", digital1},
        {baltor, "getDigTrigger(1.9);", digital1},
        {vardelSg,
         "getDigTrigger(2);",
         {"addi R2, R0, 8", "ld R1, 34", "andr R1, R2", "brz R1, dtzero0", "addi R1, R0, 1",
          "dtzero0:"}},
        {quensa, "getDigTrigger(9);", {}, {"E 1: 'getDigTrigger' index must be between 1 and 8"}},
        {quensa, "getDigTrigger(0);", {}, {"E 1: 'getDigTrigger' index must be between 1 and 8"}},
        // The inputs 3 to 8 of quensa read bits nobody knows: refused, not
        // compiled to a constant 0.
        {quensa, "getDigTrigger(3);", {}, {"E 1: 'getDigTrigger' index must be 1 or 2"}},
        {quensa, "getDigTrigger(8);", {}, {"E 1: 'getDigTrigger' index must be 1 or 2"}},
        {palmevo, "getDigTrigger(3);", {}, {"E 1: 'getDigTrigger' index must be 1 or 2"}},
        {baltor, "getDigTrigger(3e9);", {}, {"E 1: 'getDigTrigger' index must be 1 or 2"}},
        {quensa,
         "getDigTrigger(1);\ngetDigTrigger(2);",
         {"addi R2, R0, 4", "ld R1, 34", "andr R1, R2", "brz R1, dtzero0", "addi R1, R0, 1",
          "dtzero0:", "addi R4, R0, 8", "ld R3, 34", "andr R3, R4", "brz R3, dtzero1",
          "addi R3, R0, 1", "dtzero1:"}},
        // A parameter of a user function is checked when the function is
        // called; its definition is not refused.
        {quensa,
         "void f(const n) { var v = getDigTrigger(n); setTrigger(v); }\nf(2);",
         {"addi R6, R0, 8", "ld R5, 34", "andr R5, R6", "brz R5, dtzero2", "addi R5, R0, 1",
          "dtzero2:", "addi R4, R5, 0", "placeholder setvar", "st R4, 34", "ret1:"}},
    });
}

// Complements the listings above by running the code and comparing the result register with the
// same calculation in C++. For the word 12, getTrigger(6) has to give 4, and getDigTrigger(2) has
// to give 1, because 12 & 8 is not zero.
TEST(TriggerBuiltins, InputsComputeTheirBit) {
    struct Case {
        AwgDeviceType kind;
        const char* call;
        std::int32_t bits;  // the bits the result reads
        bool normalised;    // 0 or 1 instead of the masked bits
    };
    const Case cases[] = {
        {baltor, "getTrigger(6);", 6, false},     {baltor, "getAnaTrigger(1);", 1, true},
        {fendral, "getAnaTrigger(2);", 2, true},  {quensa, "getDigTrigger(1);", 4, true},
        {vardelLi, "getDigTrigger(2);", 8, true},
    };
    for (const Case& c : cases) {
        // The masks in use lie within the lowest four bits. The word -1 sets them all, and
        // 0x7FFFFFF0 sets many bits but none of these, so it must give 0 for each call.
        for (const std::int32_t word : {0, 1, 2, 3, 4, 6, 8, 12, 15, -1, 0x7FFFFFF0}) {
            SCOPED_TRACE(std::string(c.call) + " with the trigger word " + std::to_string(word));
            ControlProgram program({c.kind});
            program.lower(c.call);
            // Guards the call of back() on the next line.
            ASSERT_FALSE(program.result->values.empty());
            const int reg = program.result->values.back().reg.index;
            const std::int32_t masked = word & c.bits;
            // The run starts with the trigger word at address 34, which is where the generated ld
            // reads it.
            EXPECT_EQ(program.run({{34, word}}).value(reg),
                      c.normalised ? (masked != 0 ? 1 : 0) : masked);
        }
    }
}

// The bounds are tried from both sides, with 2 and -1, and with 4294967297, which would look like
// counter 1 if it were narrowed to 32 bits before the check. The fraction 0.5 counts as 0. The
// last case passes the counter through a user function: f(1) has to load from 101, so the argument
// replaces the parameter before the address is formed.
TEST(TriggerBuiltins, Counters) {
    expectPrograms({
        {quensa, "getCnt(1);", {"ld R1, 101"}},
        {quensa, "getCnt(0.5);", {"ld R1, 100"}},
        {quensa, "getCnt(2);", {}, {"E 1: getCnt counter argument must be either 0 or 1"}},
        {quensa, "getCnt(-1);", {}, {"E 1: getCnt counter argument must be either 0 or 1"}},
        {quensa,
         "getCnt(4294967297.0);",
         {},
         {"E 1: getCnt counter argument must be either 0 or 1"}},
        {quensa,
         "var x = 1;\ngetCnt(x);",
         {"addi R1, R0, 1", "placeholder setvar"},
         {"E 2: function 'getCnt' expects (const) as argument"}},
        {quensa,
         "getCnt();",
         {},
         {"E 1: function 'getCnt' expects a single const, cvar or var argument"}},
        {baltor, "getCnt(1);", {}, {"E 1: function 'getCnt' not supported on DORVKA devices"}},
        {quensa,
         "void f(const k) { var v = getCnt(k); setTrigger(v); }\nf(1);",
         {"ld R4, 101", "addi R3, R4, 0", "placeholder setvar", "st R3, 34", "ret0:"}},
    });
    // The listing shows the address; this run shows that the loaded value ends up in the register
    // the result names.
    ControlProgram program({quensa});
    program.lower("getCnt(1);");
    // The two counters hold different values, so reading the wrong one would give 5 instead of 77.
    EXPECT_EQ(program.run({{101, 77}, {100, 5}}).value(program.result->values.back().reg.index),
              77);
}

// Calls the built-ins directly, because a compiled program shows just the message text and not
// which exception was thrown or which argument it names.
TEST(TriggerBuiltins, RefusalsNameTheirArgument) {
    testing::BuiltinsCompilation tavik({quensa});
    // A parameter of a user function is not range-checked at its definition.
    const EvalResultValue parameter{VarType::Const, VarSubType::Arg, Value(std::int32_t{5}),
                                    AsmRegister(-1)};
    // The parameter carries 5, beyond the last counter 1, and still compiles to a load from 100 +
    // 5 = 105. The subtype Arg makes the difference: the plain constant 2 below is refused.
    const auto unchecked = tavik.call("getCnt", {parameter});
    EXPECT_EQ(testing::listing(unchecked->asmList), Lines{"ld R1, 105"});

    // A counter out of range throws the value exception, whose index 0 points to the first
    // argument.
    const auto counter = thrownBy([&] { tavik.call("getCnt", {constant(2)}); });
    EXPECT_EQ(counter.kind, "value");
    EXPECT_EQ(counter.index, 0u);
    // An input out of range throws the plain exception instead, so there is no argument index to
    // check here.
    const auto input = thrownBy([&] { tavik.call("getDigTrigger", {constant(5)}); });
    EXPECT_EQ(input.kind, "plain");
}

}  // namespace
}  // namespace tarvek
