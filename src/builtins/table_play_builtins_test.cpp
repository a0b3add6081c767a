// Command-table, Telar and DIO plays: the table words per kind, the data
// types, the DIO play's node and channels, and the refusals.

#include <gtest/gtest.h>

#include "asm/node.hpp"
#include "builtins/builtins_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// The suggested name matches the replacement given in the playWaveTelar row of kRows, so the two
// have to change together.
const std::string kTelarDeprecated =
    "function 'playWaveTelar' is deprecated, please use 'executeTableEntry'";

// Looks the constant up in the compilation's own global scope, so the case table can name a data
// type without repeating the value it has on each kind.
EvalResultValue predefined(BuiltinsCompilation& c, const std::string& name) {
    return c.global->readConst(name, EDirection::eOUT);
}

// Expected immediates follow from the kind's shift, 10 on quensa and 12 on kelovi. A register
// index gives 2 x 1024 = 2048 or 2 x 4096 = 8192, processed A on quensa gives 9 x 1024 = 9216, and
// processed B gives 13312 on quensa and 53248 on kelovi.
TEST(TablePlays, TableWords) {
    struct Case {
        AwgDeviceType kind;
        const char* builtin;
        // A data-type constant by name (or none), then further arguments.
        const char* dataType;
        // These follow the data type if one is named, so the first of them is then the wait
        // cycles; without a data type the first is the table entry itself.
        std::vector<EvalResultValue> args;
        Lines instructions;
    };
    // The constants 1023 and 1024 on quensa look alike in the output but take different paths:
    // 1023 is the largest index, while 1024 matches the raw Telar type and yields 1 x 1024. Wait
    // cycles are stored at 111 ahead of the wvfet. A constant needs an addi first, but a var is
    // stored straight from its own register.
    const Case cases[] = {
        {quensa, "executeTableEntry", "", {constant(5)}, {"wvfet R0, 5"}},
        {quensa, "executeTableEntry", "", {constant(1023)}, {"wvfet R0, 1023"}},
        {quensa, "executeTableEntry", "", {cvar(0)}, {"wvfet R0, 0"}},
        {kelovi, "executeTableEntry", "", {constant(4095)}, {"wvfet R0, 4095"}},
        {quensa, "executeTableEntry", "", {var(7)}, {"wvfet R7, 2048"}},
        {kelovi, "executeTableEntry", "", {var(7)}, {"wvfet R7, 8192"}},
        {quensa, "executeTableEntry", "", {constant(1024)}, {"wvfet R0, 1024"}},
        {quensa, "executeTableEntry", "TELAR_DATA_PROCESSED_A", {}, {"wvfet R0, 9216"}},
        {quensa,
         "executeTableEntry",
         "TELAR_DATA_RAW",
         {constant(20)},
         {"addi R1, R0, 20", "st R1, 111", "wvfet R0, 1024"}},
        {kelovi,
         "executeTableEntry",
         "TELAR_DATA_PROCESSED_B",
         {var(7)},
         {"st R7, 111", "wvfet R0, 53248"}},
        {kelono, "executeTableEntry", "QA_DATA_PROCESSED", {}, {"wvfet R0, 65536"}},
        // With three arguments the wait cycles are not stored.
        {quensa,
         "executeTableEntry",
         "",
         {constant(3), constant(100), constant(7)},
         {"wvfet R0, 3"}},
        // The lock-in kinds have no data-type constants: a const is an index.
        {keloka, "executeTableEntry", "", {constant(5)}, {"wvfet R0, 5"}},
        {pirelka,
         "executeTableEntry",
         "",
         {constant(4095), constant(8)},
         {"addi R1, R0, 8", "st R1, 111", "wvfet R0, 4095"}},
        {quensa, "playWaveTelar", "TELAR_DATA_PROCESSED_B", {}, {"wvfet R0, 13312"}},
        {kelovi,
         "playWaveTelar",
         "TELAR_DATA_RAW",
         {constant(4)},
         {"addi R1, R0, 4", "st R1, 111", "wvfet R0, 4096"}},
        {quensa, "playWaveDIO", "", {}, {"wvfet R0, 1024"}},
        {pirelka, "playWaveDIO", "", {}, {"wvfet R0, 4096"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + "(" + c.dataType + ") on kind " +
                     std::to_string(static_cast<int>(c.kind)));
        BuiltinsCompilation compilation({c.kind});
        std::vector<EvalResultValue> args;
        if (*c.dataType != '\0') {
            // The data type has to go in front, since both built-ins take their selector from the
            // first argument.
            args.push_back(predefined(compilation, c.dataType));
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto results = compilation.call(c.builtin, args);
        EXPECT_EQ(instructionTexts(*results), c.instructions);
        // Table plays consist of the WVFET instruction alone; a play node is what playDIOWave
        // produces.
        EXPECT_FALSE(results->node);
        // playWaveTelar starts from an empty result and the other two from voidResult(), hence the
        // different expectations on the values.
        const bool telar = std::string(c.builtin) == "playWaveTelar";
        if (telar) {
            EXPECT_TRUE(results->values.empty());
            EXPECT_EQ(compilation.warnings, Lines{kTelarDeprecated});
        } else {
            ASSERT_EQ(results->values.size(), 1u);
            EXPECT_EQ(results->values[0].type, VarType::Void);
            EXPECT_EQ(compilation.warnings, Lines{});
        }
    }
}

TEST(TablePlays, Refusals) {
    struct Case {
        AwgDeviceType kind;
        const char* builtin;
        std::vector<EvalResultValue> args;
        std::string text;
    };
    // The message shows which check refused the call. On quensa 1027 matches no data type and then
    // fails as an index, since indices end at 1023. On kelono 4099 does match one, the raw readout
    // type, and selectorCode refuses it with a text of its own. For playDIOWave a missing rate and
    // a rate of 1 are both refused, as the code demands more than 1.
    const Case cases[] = {
        {quensa,
         "executeTableEntry",
         {},
         "function 'executeTableEntry' expects at least 1 "
         "argument(s), 0 arguments given"},
        {quensa,
         "executeTableEntry",
         {constant(1027)},
         "Invalid table index used for executeTableEntry"},
        {quensa,
         "executeTableEntry",
         {constant(-1)},
         "Invalid table index used for executeTableEntry"},
        {quensa,
         "executeTableEntry",
         {constant(1e12)},
         "Invalid table index used for executeTableEntry"},
        // A cvar is never a data type.
        {quensa,
         "executeTableEntry",
         {cvar(1024)},
         "Invalid table index used for executeTableEntry"},
        {keloka,
         "executeTableEntry",
         {constant(4096)},
         "Invalid table index used for executeTableEntry"},
        {quensa,
         "executeTableEntry",
         {text("w")},
         "executeTableEntry expects a single const or var argument"},
        {quensa,
         "executeTableEntry",
         {wave("w")},
         "executeTableEntry expects a single const or var argument"},
        {kelono,
         "executeTableEntry",
         {constant(4096 + 3)},
         "Invalid constant argument used for executeTableEntry"},
        {baltor,
         "executeTableEntry",
         {constant(1)},
         "function 'executeTableEntry' not supported on DORVKA devices"},
        {quensa,
         "executeTableEntry",
         {constant(1), text("x")},
         "invalid value for argument 2 of function executeTableEntry"},
        {quensa, "playWaveTelar", {constant(5)}, "Invalid Telar data_type provided"},
        {quensa,
         "playWaveTelar",
         {cvar(1024)},
         "function 'playWaveTelar' expects (const) as argument"},
        {quensa,
         "playWaveTelar",
         {},
         "function 'playWaveTelar' expects 1 or 2 arguments, 0 argument(s) given"},
        {quensa,
         "playWaveTelar",
         {constant(1024), constant(1), constant(2)},
         "function 'playWaveTelar' expects 1 or 2 arguments, 3 argument(s) given"},
        {keloka, "playWaveTelar", {constant(4096)}, "Invalid Telar data_type provided"},
        {quensa, "playWaveDIO", {constant(1)}, "function 'playWaveDIO' expects no arguments"},
        {fendral, "playWaveDIO", {}, "function 'playWaveDIO' not supported on DORVRE devices"},
        {baltor,
         "playDIOWave",
         {},
         "function 'playDIOWave' expects at least 1 argument(s), 0 arguments given"},
        {baltor,
         "playDIOWave",
         {wave("a")},
         "playDIOWave sample rate can not be greater than 450 MHz"},
        {fendral,
         "playDIOWave",
         {wave("a"), constant(1)},
         "playDIOWave sample rate can not be greater than 450 MHz"},
        {quensa,
         "playDIOWave",
         {wave("a"), constant(2)},
         "function 'playDIOWave' is deprecated as not compatible with AWG FIFO architecture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " on kind " +
                     std::to_string(static_cast<int>(c.kind)));
        CompilationSetup setup{c.kind};
        // The expected quensa refusal of playDIOWave speaks of the FIFO architecture, so the mode
        // is on for quensa and off for the other kinds.
        setup.fifoPlayMode = c.kind == quensa;
        BuiltinsCompilation compilation(setup);
        // playDIOWave parses its waveforms before it checks the rate, so "a" has to exist for the
        // rate refusals to be reached. The name "w" is not created: executeTableEntry refuses that
        // argument by its type.
        compilation.wavetable->newWaveform("a", Signal(64, 0.5, 0, 1), "ones", {});
        const Thrown thrown = thrownBy([&] { compilation.call(c.builtin, c.args); });
        EXPECT_NE(thrown.kind, "") << c.text;
        EXPECT_NE(thrown.kind, "other") << thrown;
        EXPECT_EQ(thrown.text, c.text);
    }
}

TEST(TablePlays, DioPlayNodes) {
    struct Case {
        std::vector<EvalResultValue> args;
        // A cleared bit marks a playing channel. One waveform clears bit 0 (0x3FFE), a pair clears
        // bits 0 and 8 (0x3EFE), and the leading constant 2 moves "b" to bit 1 (0x3FFD).
        std::uint32_t suppress;
        bool onSecond;
        // Samples per channel, taken from the longest waveform: "a" with 64 and "b" with 32 give
        // 64, and the 96 samples of "s" over two channels give 48.
        std::int32_t length;
        // Channels of the waveform that is really played: "a" and "b" are merged into one with two
        // channels.
        std::uint16_t channels;
    };
    // Each channel of a named waveform plays: a DIO play clears the bit of
    // the channel itself, as every other play does.
    const Case cases[] = {
        {{wave("a"), constant(2)}, 0x3FFE, false, 64, 1},
        {{wave("a"), wave("b"), constant(3)}, 0x3EFE, false, 64, 2},
        {{text(""), wave("b"), constant(2)}, 0x3EFF, true, 32, 1},
        {{constant(2), wave("b"), constant(4)}, 0x3FFD, false, 32, 1},
        {{wave("s"), constant(2)}, 0x3EFE, false, 48, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suppress);
        BuiltinsCompilation compilation({fendral});
        compilation.wavetable->newWaveform("a", Signal(64, 0.5, 0, 1), "ones", {});
        compilation.wavetable->newWaveform("b", Signal(32, 0.5, 0, 1), "ones", {});
        compilation.wavetable->newWaveform("s", Signal(96, 0.5, 0, 2), "ones", {});
        const auto results = compilation.call("playDIOWave", c.args);
        // The placeholder prints as a lone dash, so the details of the play can be checked on the
        // node but not in the text.
        EXPECT_EQ(instructionTexts(*results), Lines{"-"});
        ASSERT_TRUE(results->node);
        const Node& node = *results->node;
        EXPECT_EQ(node.type, Node::NodeType::play);
        EXPECT_EQ(node.config.suppress, c.suppress);
        // The expected rate is read from the last argument, so a new case has to end with its
        // rate.
        EXPECT_EQ(node.config.rate, c.args.back().value.toInt());
        EXPECT_EQ(node.length, c.length);
        const auto name = node.waveAtCurrentDeviceIndex();
        ASSERT_TRUE(name);
        // The node holds a name, and for a pair it is the merged waveform's, so the table is asked
        // for it to see the channel count.
        const auto played = compilation.wavetable->getWaveformByName(*name);
        ASSERT_TRUE(played);
        EXPECT_EQ(played->signal.channels, c.channels);
        // playDIOWave claims the trigger source before it looks at its arguments, and the claim
        // has to remain in the state after the call.
        EXPECT_EQ(compilation.functions->state.triggerSource, 1);
    }
}

// One compilation serves all four calls because the running total and the set of counted names
// live in its state. Playing "y" a second time finds the name in the set and leaves the total at
// two thirds.
TEST(TablePlays, DioPlaysMustFitTheWaveformMemoryTogether) {
    BuiltinsCompilation compilation({baltor});
    // Three waveforms of a third of the memory each (16-bit samples).
    const std::size_t third = compilation.constants.waveformMemoryBytes / 2 / 3;
    // The names must differ, since a waveform is counted by its name.
    for (const char* name : {"x", "y", "z"}) {
        compilation.wavetable->newWaveform(name, Signal(third, 0.5, 0, 1), "ones", {});
    }
    compilation.call("playDIOWave", {wave("x"), constant(2)});
    compilation.call("playDIOWave", {wave("y"), constant(2)});
    // The same waveform again takes no more memory.
    compilation.call("playDIOWave", {wave("y"), constant(2)});
    // The last call alone is wrapped, so a refusal of an earlier play would escape and fail the
    // test.
    const Thrown thrown = thrownBy([&] {
        compilation.call("playDIOWave", {wave("z"), constant(2)});
    });
    EXPECT_EQ(thrown.text,
              "waveforms played by playDIOWave do not fit into the waveform memory of " +
                  std::to_string(compilation.constants.waveformMemoryBytes) + " bytes together");
}

// The three built-ins treat a formal parameter differently: executeTableEntry emits nothing,
// playWaveTelar stands in the raw data type, and playDIOWave returns an empty result.
TEST(TablePlays, FormalParameters) {
    BuiltinsCompilation compilation({quensa});
    EXPECT_EQ(instructionTexts(*compilation.call("executeTableEntry", {parameter(VarType::Const)})),
              Lines{});
    // The raw type has code 1, so the word is 1 x 1024 on quensa.
    EXPECT_EQ(instructionTexts(*compilation.call("playWaveTelar", {parameter(VarType::Const)})),
              Lines{"wvfet R0, 1024"});
    // playDIOWave is refused on quensa, so this part needs a compilation for another kind.
    BuiltinsCompilation dorvka({baltor});
    // The rate is checked before the early return for formal parameters, so a valid 2 is needed
    // even though the waveform is still open.
    EXPECT_EQ(
        instructionTexts(*dorvka.call("playDIOWave", {parameter(VarType::Wave), constant(2)})),
        Lines{});
}

}  // namespace
}  // namespace tarvek
