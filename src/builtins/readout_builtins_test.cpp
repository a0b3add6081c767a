// Readout starts, the readout result and the feedback configuration: the
// words written per kind and the refusals.

#include <gtest/gtest.h>

#include "builtins/builtins_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// The instructions that put `word` into R1 as the builders make them.
Lines load(std::uint32_t word, bool always32 = false) {
    // Read as signed, so a word with its top bit set counts as a small negative: 0xFFFFFFFF
    // becomes -1 and 0xFFFF000F becomes -65521, and both fit one instruction.
    const auto value = static_cast<std::int32_t>(word);
    // Both bounds lie one inside the signed 20-bit range. The always32 flag skips this test for
    // the middle word of fendral's startQA, which is expected in the two-instruction form even
    // when it is 0.
    if (!always32 && value >= -524287 && value <= 524286) {
        return {"addi R1, R0, " + std::to_string(value)};
    }
    // The low 12 bits are loaded first and the upper 20 are added on top. The default start word
    // (1023 << 16) | 16 is 0x3FF0010, which gives addi 16 and addiu 16368.
    return {"addi R1, R0, " + std::to_string(word & 0xFFF),
            "addiu R1, R1, " + std::to_string(word >> 12)};
}

// Since load yields one or two lines depending on the word, a case cannot be a flat list. The
// parts are joined in the order given, and that order is part of the expectation.
Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The texts name exact registers: fendral's starts load one word after another into R1, while
// kelore holds its two words in R1 and R2. A change in how registers are taken therefore shows up
// here.
TEST(ReadoutBuiltins, Instructions) {
    struct Case {
        AwgDeviceType kind;
        const char* builtin;
        // What a position means depends on the kind. On fendral startQA takes mask, monitor flag,
        // address and trigger. On kelore the first argument fills the low bits of the word for 120
        // and the fifth starts at its bit 24; the second fills the low bits of the word for 121,
        // the third sets bit 31 and the fourth starts at bit 22. So 3, 5, 1, 31, 255 give
        // 0xFF000003 and 0xC7C00005, bit 30 being set in both kelore cases.
        std::vector<EvalResultValue> args;
        Lines instructions;
    };
    // On fendral startQA stores the address at 33, then the combined word at 34, then the trigger
    // value alone at 34. For 3, 1, 5, 7 these are 5, 196663 and 7. The two deprecated starts skip
    // the store to 33.
    const Lines trig = {"st R1, 34"};
    // The fb immediate holds a data-type code from bit 21, the second argument from bit 16, the
    // third less one from bit 12 and the fourth in the low 12 bits. On quensa 1026, 3, 16, 100
    // become 1, 3, 15, 100, which is 2355300. The constant behind a code differs by kind: 1026 on
    // quensa and 4098 on pirelka both give 1.
    const Case cases[] = {
        {fendral,
         "startQA",
         {},
         concat({load(0), {"st R1, 33"}, load((1023u << 16) | 16, true), trig, load(0), trig})},
        {fendral,
         "startQA",
         {constant(0)},
         concat({load(0), {"st R1, 33"}, load(0, true), trig, load(0), trig})},
        {fendral,
         "startQA",
         {constant(3), constant(1), constant(5), constant(7)},
         concat({load(5),
                 {"st R1, 33"},
                 load(((3u << 16) | 16 | 32) + 7, true),
                 trig,
                 load(7),
                 trig})},
        // Any non-zero monitor flag is true.
        {fendral,
         "startQA",
         {constant(1), cvar(1024)},
         concat({load(0), {"st R1, 33"}, load((1u << 16) | 16 | 32, true), trig, load(0), trig})},
        {kelore,
         "startQA",
         {constant(1)},
         concat({load(1),
                 {"st R1, 120"},
                 {"addi R2, R0, 4095", "addiu R2, R2, 262159"},
                 {"st R2, 121"}})},
        {kelore,
         "startQA",
         {constant(3), constant(5), constant(1), constant(31), constant(255)},
         {"addi R1, R0, 3", "addiu R1, R1, 1044480", "st R1, 120", "addi R2, R0, 5",
          "addiu R2, R2, 818176", "st R2, 121"}},
        {fendral, "startQAResult", {}, concat({load((1023u << 16) + 16), trig, load(0), trig})},
        // The trigger value is added: it carries into the monitor bit.
        {fendral,
         "startQAResult",
         {constant(1), constant(16)},
         concat({load((1u << 16) + 32), trig, load(16), trig})},
        // The mask keeps its low 16 bits.
        {fendral,
         "startQAResult",
         {constant(0x12345)},
         concat({load((0x2345u << 16) + 16), trig, load(0), trig})},
        {fendral,
         "startQAResult",
         {constant(-1), constant(-1)},
         concat({load(0xFFFF0000u + 15), trig, load(0xFFFFFFFFu), trig})},
        {fendral, "startQAMonitor", {constant(2)}, concat({load(34), trig, load(2), trig})},
        {fendral, "startQAMonitor", {}, concat({load(32), trig, load(0), trig})},
        {fendral, "waitQAResultTrigger", {}, {"addi R1, R0, 32", "wtrig R1, R1"}},
        {fendral, "getQAResult", {}, {"ld R1, 97"}},
        {quensa,
         "configureFeedbackProcessing",
         {constant(1026), constant(3), constant(16), constant(100)},
         {"fb " + std::to_string((1 << 21) | (3 << 16) | (15 << 12) | 100)}},
        {kelovi,
         "configureFeedbackProcessing",
         {constant(4097), cvar(31), constant(1), constant(4095)},
         {"fb " + std::to_string((31 << 16) | 4095)}},
        {kelono,
         "configureFeedbackProcessing",
         {constant(4100), constant(0), constant(1), constant(0)},
         {"fb " + std::to_string(2 << 21)}},
        {pirelka,
         "configureFeedbackProcessing",
         {constant(4098), constant(0), constant(1), constant(0)},
         {"fb " + std::to_string(1 << 21)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " on kind " +
                     std::to_string(static_cast<int>(c.kind)) + " with " +
                     std::to_string(c.args.size()) + " arguments");
        // A new compilation per case lets the register numbers start again at R1; with a shared
        // one the expected texts would depend on the order of the table.
        BuiltinsCompilation compilation({c.kind});
        const auto results = compilation.call(c.builtin, c.args);
        EXPECT_EQ(instructionTexts(*results), c.instructions);
    }
}

// The five calls share one compilation, so registers and warnings add up. getQAResult has to stay
// first, because its result is expected in register 1.
TEST(ReadoutBuiltins, Results) {
    BuiltinsCompilation compilation({fendral});
    const auto value = compilation.call("getQAResult");
    // Stops the test here if the list is empty, before values[0] is read below.
    ASSERT_EQ(value->values.size(), 1u);
    EXPECT_EQ(value->values[0].type, VarType::Var);
    EXPECT_EQ(value->values[0].reg, AsmRegister(1));
    // The two deprecated starts return an empty value list, whereas startQA and
    // waitQAResultTrigger return a Void value.
    EXPECT_TRUE(compilation.call("startQAResult")->values.empty());
    EXPECT_TRUE(compilation.call("startQAMonitor")->values.empty());
    EXPECT_EQ(compilation.call("startQA")->values.at(0).type, VarType::Void);
    EXPECT_EQ(compilation.call("waitQAResultTrigger")->values.at(0).type, VarType::Void);
    // The list is compared whole and in call order, so this also checks that the other three calls
    // warn about nothing.
    EXPECT_EQ(compilation.warnings,
              (Lines{"function 'startQAResult' is deprecated, please use 'startQA'",
                       "function 'startQAMonitor' is deprecated, please use 'startQA'"}));
}

TEST(ReadoutBuiltins, Refusals) {
    struct Case {
        AwgDeviceType kind;
        const char* builtin;
        std::vector<EvalResultValue> args;
        std::string text;
        // Counts from zero. Cases that leave it out still demand an index of 0, and that includes
        // the configureFeedbackProcessing ones.
        std::uint64_t index = 0;  // of a value exception
    };
    // Positions in this text count from 1, one above the index: an address of 32 is argument 3
    // with index 2.
    const auto startQa = [](int position) {
        return "invalid value for argument " + std::to_string(position) + " of function startQA";
    };
    // Here the number in the text counts from 0, so a bad second argument reads as argument 1.
    const auto feedback = [](int number) {
        return "invalid value for argument " + std::to_string(number) +
               " of function configureFeedbackProcessing";
    };
    // Several refusals sit one step past a value that the Instructions test accepts: mask 1024
    // after the default 1023, and for the feedback call 32 after 31, 17 after 16 and 4096 after
    // 4095. The constant 4100 is refused on kelovi but accepted on kelono, so the check of the
    // data type depends on the kind.
    const Case cases[] = {
        {quensa, "startQA", {}, "function 'startQA' not supported on TAVIK devices"},
        {kelore, "startQA", {}, "function 'startQA' expects 1 to 5 arguments, 0 argument(s) given"},
        {fendral,
         "startQA",
         {constant(1), constant(0), constant(0), constant(0), constant(0)},
         "function 'startQA' expects 0 to 4 arguments, 5 argument(s) given"},
        {fendral,
         "startQA",
         {constant(1), var(3)},
         "function 'startQA' expects (const) as argument"},
        {fendral, "startQA", {constant(1), constant(0), constant(32)}, startQa(3), 2},
        {fendral, "startQA", {constant(1024)}, startQa(1), 0},
        {fendral, "startQA", {constant(-1)}, startQa(1), 0},
        {fendral, "startQA", {constant(1), constant(0), constant(0), constant(256)}, startQa(4), 3},
        // Negative addresses and triggers would spill into the other fields.
        {fendral, "startQA", {constant(1), constant(0), constant(-1)}, startQa(3), 2},
        {kelore, "startQA", {constant(1), constant(1), constant(0), constant(-1)}, startQa(4), 3},
        {kelore,
         "startQA",
         {constant(1), constant(1), constant(0), constant(0), constant(-5)},
         startQa(5),
         4},
        {kelore, "startQA", {constant(65536)}, startQa(1), 0},
        {kelore, "startQA", {constant(1), constant(1e10)}, startQa(2), 1},
        {fendral,
         "startQAResult",
         {constant(1), constant(2), constant(3)},
         "function 'startQAResult' expects 2 or fewer argument(s), 3 arguments given"},
        {fendral,
         "startQAResult",
         {text("x")},
         "function 'startQAResult' expects (const) as argument"},
        {fendral,
         "startQAMonitor",
         {constant(1), constant(2)},
         "function 'startQAMonitor' expects 1 or fewer argument(s), 2 arguments given"},
        {fendral,
         "startQAMonitor",
         {var(2)},
         "function 'startQAMonitor' expects (const) as argument"},
        {fendral,
         "waitQAResultTrigger",
         {constant(1)},
         "function 'waitQAResultTrigger' expects no arguments"},
        {fendral, "getQAResult", {constant(1)}, "function 'getQAResult' expects no arguments"},
        {kelore, "getQAResult", {}, "function 'getQAResult' not supported on KELORE devices"},
        {quensa,
         "configureFeedbackProcessing",
         {constant(1025), constant(0), constant(1)},
         "function 'configureFeedbackProcessing' expects 4 arguments, 3 arguments given"},
        {quensa,
         "configureFeedbackProcessing",
         {constant(1025), constant(0), var(1), constant(0)},
         "function 'configureFeedbackProcessing' expects (const, const, const) as arguments"},
        {kelovi,
         "configureFeedbackProcessing",
         {constant(4100), constant(0), constant(1), constant(0)},
         feedback(0)},
        {quensa,
         "configureFeedbackProcessing",
         {var(1), constant(0), constant(1), constant(0)},
         feedback(0)},
        {quensa,
         "configureFeedbackProcessing",
         {constant(1025), constant(32), constant(1), constant(0)},
         feedback(1)},
        {quensa,
         "configureFeedbackProcessing",
         {constant(1025), constant(0), constant(0), constant(0)},
         feedback(2)},
        {quensa,
         "configureFeedbackProcessing",
         {constant(1025), constant(0), constant(17), constant(0)},
         feedback(2)},
        {quensa,
         "configureFeedbackProcessing",
         {constant(1025), constant(0), constant(1), constant(4096)},
         feedback(3)},
        {quensa,
         "configureFeedbackProcessing",
         {constant(1025), constant(-1), constant(1), constant(0)},
         feedback(1)},
    };
    for (const Case& c : cases) {
        // Many cases share a kind and a built-in, so the expected message is added to tell them
        // apart.
        SCOPED_TRACE(std::string(c.builtin) + " on kind " +
                     std::to_string(static_cast<int>(c.kind)) + ": " + c.text);
        BuiltinsCompilation compilation({c.kind});
        const Thrown thrown = thrownBy([&] { compilation.call(c.builtin, c.args); });
        // These checks do not stop the test, so one wrong case does not hide the ones after it.
        EXPECT_NE(thrown.kind, "");
        EXPECT_NE(thrown.kind, "other") << thrown;
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(thrown.index, c.index);
    }
}

TEST(ReadoutBuiltins, FormalParameters) {
    BuiltinsCompilation compilation({quensa});
    const auto results = compilation.call("configureFeedbackProcessing",
                                          {parameter(VarType::Const), parameter(VarType::Const),
                                           parameter(VarType::Const), parameter(VarType::Const)});
    // With four formal parameters no fb instruction may be emitted, as there is no value yet to
    // pack into it.
    EXPECT_TRUE(results->asmList.empty());
    // The trailing underscore keeps the variable apart from the kind constant: a variable named
    // kelore would already hide that constant inside its own initialiser.
    BuiltinsCompilation kelore_({kelore});
    // The stand-in 0 is a valid generator mask: the words are built as usual.
    EXPECT_EQ(instructionTexts(*kelore_.call("startQA", {parameter(VarType::Const)})).size(), 5u);
}

}  // namespace
}  // namespace tarvek
