// The oscillator built-ins: phase resets and the oscillator masks of each
// core, sine generator phases, the lock-in output gain, oscillator
// frequencies and sweeps, and what each of them records.

#include <limits>
#include <set>

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "builtins/builtins_test_support.hpp"
#include "builtins/node_builtins_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

using Kind = AwgDeviceType;

// Stands for a number that has no whole value, no single-precision word and no frequency word, to
// reach each of those refusals.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One successful call: the device setup, the built-in with its arguments, and what must come out
// of it. Effects are address=value pairs in the order they are written, so a case also pins the
// order of the writes.
struct Emits {
    CompilationSetup setup;
    const char* builtin;
    std::vector<EvalResultValue> args;
    Lines effects;
    // Left out where a built-in records no node, as for the phase resets of fendral and the vardel
    // kinds; the empty default is then compared like any other list.
    Lines recorded = {};
};

// Each case runs in a compilation of its own, so recorded nodes and used options cannot leak from
// one case into the next. NoType as the expected value means that the call returns no value at
// all, which differs from returning one of type Void.
void expectEmits(const Emits& c, VarType value) {
    BuiltinsCompilation compilation(c.setup);
    const auto results = compilation.call(c.builtin, c.args);
    const std::string what = std::string(c.builtin) + " on " +
                             AWGCompilerConfig::getAwgDeviceTypeString(c.setup.kind);
    EXPECT_EQ(effects(results->asmList), c.effects) << what;
    EXPECT_EQ(recorded(compilation), c.recorded) << what;
    if (value == VarType::NoType) {
        EXPECT_TRUE(results->values.empty()) << what;
    } else {
        // Has to be an assertion that ends the function, because the next line reads the first
        // element.
        ASSERT_EQ(results->values.size(), 1u) << what;
        EXPECT_EQ(results->values[0].type, value) << what;
    }
}

// One refused call. The kind tells the exception types apart: "plain" for a general refusal,
// "value" for one tied to a value. The text is compared in full, not searched for a part.
struct Refusal {
    CompilationSetup setup;
    const char* builtin;
    std::vector<EvalResultValue> args;
    const char* kind;
    const char* text;
    // The argument number carried by the exception, separate from any number in its text. Cases
    // that leave it out expect 0, which is also what the missing-node refusals give.
    std::uint64_t index = 0;
};

// A call that throws nothing fails here as well, since thrownBy then reports an empty text and no
// case expects one.
void expectRefused(const Refusal& c) {
    BuiltinsCompilation compilation(c.setup);
    const auto thrown = thrownBy([&] { compilation.call(c.builtin, c.args); });
    EXPECT_EQ(thrown.kind, c.kind) << c.builtin << ": " << c.text;
    EXPECT_EQ(thrown.text, c.text) << c.builtin;
    EXPECT_EQ(thrown.index, c.index) << c.builtin << ": " << c.text;
}

// The node record that the quensa resets share. Its access is direct because the reset goes
// through a node write, unlike the custom records of the sine, gain and frequency built-ins.
const char* const kPhaseReset = R"({"name":"OSCPHASERST","index":[],"size":1} direct)";

TEST(OscillatorPhaseReset, Emits) {
    // On quensa the mask goes to 23, then 22 is written, then the wait to 105. With one device
    // core 2 owns bit 2, so 0x4; MF gives four bits per oscillator place, so 0xF00. With two
    // devices core 1 owns the upper eight bits, 0xFF00. The vardel_qa case has six oscillators and
    // no wait, vardel_sg eight and a wait of 3. The last case shows that an empty mask is still
    // written.
    const Emits cases[] = {
        {{.kind = Kind::quensa, .awgIndex = 2}, "resetOscPhase", {},
         {"23=0x4", "22=0x88", "105=0x5"}, {kPhaseReset}},
        {{.kind = Kind::quensa, .deviceOptions = {"MF"}, .awgIndex = 2}, "resetOscPhase", {},
         {"23=0xF00", "22=0x88", "105=0x5"}, {kPhaseReset}},
        {{.kind = Kind::quensa, .deviceOptions = {"MF"}, .awgIndex = 2}, "resetOscPhase",
         {constant(0x300)}, {"23=0x300", "22=0x88", "105=0x5"}, {kPhaseReset}},
        {{.kind = Kind::quensa, .deviceCount = 2, .deviceOptions = {"MF"}, .awgIndex = 1},
         "resetOscPhase", {}, {"23=0xFF00", "22=0x88", "105=0x5"}, {kPhaseReset}},
        {{.kind = Kind::quensa, .deviceCount = 4}, "resetOscPhase", {cvar(15)},
         {"23=0xF", "22=0x88", "105=0x5"}, {kPhaseReset}},
        {{.kind = Kind::fendral}, "resetOscPhase", {}, {"95=0x1", "95=0x0"}},
        {{.kind = Kind::vardel_qa}, "resetOscPhase", {}, {"122=0x3F"}},
        {{.kind = Kind::vardel_sg}, "resetOscPhase", {}, {"120=0xFF", "105=0x3"}},
        {{.kind = Kind::vardel_sg}, "resetOscPhase", {constant(0x40)}, {"120=0x40", "105=0x3"}},
        {{.kind = Kind::duvrik}, "resetOscPhase", {constant(0)}, {"120=0x0", "105=0x3"}},
    };
    for (const Emits& c : cases) {
        expectEmits(c, VarType::NoType);
    }
    // A mask that is not whole is truncated with a warning.
    BuiltinsCompilation c({.kind = Kind::quensa, .deviceCount = 4});
    // The mask check sees 2 as well, which core 0 may use here because a grouping of four devices
    // gives it the bits 0 to 3.
    EXPECT_EQ(effects(c.call("resetOscPhase", {constant(2.5)})->asmList),
              (Lines{"23=0x2", "22=0x88", "105=0x5"}));
    EXPECT_EQ(c.warnings, Lines{"node 'oscs/phasereset' requires an integer value, therefore "
                                "the double precision is lost"});
}

TEST(OscillatorPhaseReset, TavikCoreMasks) {
    // One core of one channel grouping, with the masks it may and may not reset. Every mask
    // becomes a call of its own.
    struct Case {
        std::int32_t deviceCount, awgIndex;
        bool mf;
        std::vector<std::int32_t> accepted, refused;
    };
    // Without MF a core has one bit per grouped device: core 1 of a two-device grouping owns bits
    // 2 and 3, so 0xC passes and 0x1 does not. MF multiplies this by four, so core 0 there owns
    // 0xFF. With four devices the set is not shifted by the core: core 3 accepts 0xFFFF. Parts of
    // a set are accepted, as 0x300 out of 0xF00, and so is 0 unless the core has no oscillators.
    // The largest core index checks that computing the set does not go wrong on huge values.
    const Case cases[] = {
        {1, 0, false, {0, 1}, {2, 0x10, -1}},
        {1, 2, false, {4}, {2, 0x300}},
        {1, 2, true, {0x300, 0xF00}, {0xF, 0x1000}},
        {1, 0, true, {0xF}, {0x10}},
        {1, 1, true, {0x10}, {0x1}},
        {2, 1, false, {0xC}, {0x1, 0x10}},
        {2, 0, true, {0xFF}, {0x100}},
        {4, 0, false, {0, 7, 15}, {16}},
        {4, 3, true, {0xFFFF}, {0x10000}},
        // A core outside the grouping has no oscillators.
        {1, 4, false, {}, {0, 1}},
        {2, 2, true, {}, {0, 1}},
        {1, 2147483647, true, {}, {0}},
    };
    for (const Case& c : cases) {
        for (const bool accept : {true, false}) {
            // Both lists run through the same body, and the flag alone decides whether a refusal
            // is expected.
            for (const std::int32_t mask : accept ? c.accepted : c.refused) {
                BuiltinsCompilation compilation(
                    {.kind = Kind::quensa, .deviceCount = c.deviceCount,
                     .deviceOptions = c.mf ? std::vector<std::string>{"MF"}
                                           : std::vector<std::string>{},
                     .awgIndex = c.awgIndex});
                const auto thrown =
                    thrownBy([&] { compilation.call("resetOscPhase", {constant(mask)}); });
                // An empty text stands for a call that threw nothing, so accepted and refused
                // masks share one comparison.
                EXPECT_EQ(thrown.text, accept ? "" : "invalid resetOscPhase argument")
                    << c.deviceCount << " " << c.awgIndex << " " << c.mf << " " << mask;
                // The option counts as used whenever it is installed.
                EXPECT_EQ(compilation.functions->state.usedOptions.count("MF"), c.mf ? 1u : 0u);
            }
        }
    }
    // These are cores without oscillators, among them core 0 of a device count of 3, which forms
    // no grouping. Calling without an argument must be refused here instead of writing an empty
    // mask.
    for (const auto& [count, index] : {std::pair{1, 4}, {2, 2}, {1, 2147483647}, {3, 0}}) {
        BuiltinsCompilation compilation(
            {.kind = Kind::quensa, .deviceCount = count, .awgIndex = index});
        // No argument was given: the message names the core instead.
        EXPECT_EQ(thrownBy([&] { compilation.call("resetOscPhase"); }).text,
                  "resetOscPhase: AWG core " + std::to_string(index) +
                      " has no oscillators of its own in this channel grouping")
            << count << " " << index;
    }
}

TEST(OscillatorPhaseReset, Refusals) {
    // The mask 0x40 names a seventh oscillator, one more than vardel_qa has, while the Emits test
    // accepts it on vardel_sg. The values -1, NaN and 1e12 have no unsigned 32-bit form and end in
    // the same message as a mask with foreign bits. The cases with two arguments show that the
    // count is checked on its own.
    const Refusal cases[] = {
        {{.kind = Kind::baltor}, "resetOscPhase", {}, "plain",
         "function 'resetOscPhase' not supported on DORVKA devices"},
        {{.kind = Kind::quensa}, "resetOscPhase", {constant(1), constant(1)}, "plain",
         "resetOscPhase expects a single const argument"},
        {{.kind = Kind::quensa}, "resetOscPhase", {var(100)}, "plain",
         "function 'resetOscPhase' expects (const) as argument"},
        {{.kind = Kind::fendral}, "resetOscPhase", {constant(1)}, "plain",
         "function 'resetOscPhase' expects no arguments"},
        {{.kind = Kind::vardel_qa}, "resetOscPhase", {constant(0x40)}, "plain",
         "invalid resetOscPhase argument"},
        {{.kind = Kind::vardel_li}, "resetOscPhase", {constant(1), constant(1)}, "plain",
         "resetOscPhase expects a single const argument"},
        {{.kind = Kind::vardel_li}, "resetOscPhase", {text("x")}, "plain",
         "function 'resetOscPhase' expects (const) as argument"},
        {{.kind = Kind::palmevo}, "resetOscPhase", {constant(-1)}, "plain",
         "invalid resetOscPhase argument"},
        {{.kind = Kind::palmevo}, "resetOscPhase", {constant(kNaN)}, "plain",
         "invalid resetOscPhase argument"},
        {{.kind = Kind::palmevo}, "resetOscPhase", {constant(1e12)}, "plain",
         "invalid resetOscPhase argument"},
    };
    for (const Refusal& c : cases) {
        expectRefused(c);
    }
}

TEST(SinePhases, Emits) {
    // Quensa picks the address by generator and the node by core, device and generator: generator
    // 1 of core 2 is sine 5, and generator 1 of core 1 on the second of two devices is sine 7. The
    // single-argument kinds take the channel from the core instead. The 540 degree case wraps to
    // 0xFFC00000, the word of -180 degrees. The lock-in cases write the index to 112 first; the
    // index 2.9 is cut to 2, and -90 degrees become 0x6000000, three quarters of a turn.
    const Emits cases[] = {
        {{.kind = Kind::quensa, .awgIndex = 2}, "setSinePhase", {constant(1), constant(90.0)},
         {"113=0x200000"}, {R"({"name":"SINEPHASE","index":[5],"size":1} custom)"}},
        {{.kind = Kind::quensa}, "setSinePhase", {constant(0), cvar(-90)},
         {"112=0xFFE00000"}, {R"({"name":"SINEPHASE","index":[0],"size":1} custom)"}},
        {{.kind = Kind::quensa, .deviceCount = 2, .deviceIndex = 1, .awgIndex = 1},
         "incrementSinePhase", {constant(1), constant(180.0)},
         {"115=0x400000"}, {R"({"name":"SINEPHASE","index":[7],"size":1} custom)"}},
        {{.kind = Kind::quensa}, "incrementSinePhase", {constant(0), constant(45.0)},
         {"114=0x100000"}, {R"({"name":"SINEPHASE","index":[0],"size":1} custom)"}},
        {{.kind = Kind::vardel_sg, .awgIndex = 3}, "incrementSinePhase", {constant(45.0)},
         {"114=0x100000"}, {R"({"name":"SGSINEPHASE","index":[3,0],"size":1} custom)"}},
        {{.kind = Kind::vardel_qc_sg}, "setSinePhase", {constant(540.0)},
         {"112=0xFFC00000"}, {R"({"name":"SGSINEPHASE","index":[0,0],"size":1} custom)"}},
        {{.kind = Kind::vardel_li}, "setSinePhase", {constant(7), constant(90.0)},
         {"112=0x7", "113=0x2000000"}, {R"({"name":"LIGENPHASE","index":[7],"size":1} custom)"}},
        {{.kind = Kind::duvrik}, "incrementSinePhase", {cvar(2.9), constant(-90.0)},
         {"112=0x2", "114=0x6000000"}, {R"({"name":"LIGENPHASE","index":[2],"size":1} custom)"}},
    };
    for (const Emits& c : cases) {
        // Unlike the phase resets, these built-ins return one value, of type Void.
        expectEmits(c, VarType::Void);
    }
}

TEST(SinePhases, Refusals) {
    // The number in the text and the index at the end of a case follow the position of the phase:
    // 1 after a generator index, 0 where it stands alone. The limit of 92160 degrees is 256 turns,
    // which at 0x800000 per turn is 2^31, the first magnitude beyond a signed 32-bit word. 1e6
    // fits single precision and fails at the phase word; 1e300 already fails at single precision.
    // The sine number 17179869183 is 2^34 - 1, so it has to be computed in more than 32 bits.
    const Refusal cases[] = {
        {{.kind = Kind::fendral}, "setSinePhase", {constant(0)}, "plain",
         "function 'setSinePhase' not supported on DORVRE devices"},
        {{.kind = Kind::quensa}, "setSinePhase", {constant(0)}, "plain",
         "setSinePhase expects two const arguments"},
        {{.kind = Kind::quensa}, "setSinePhase", {constant(2), constant(90.0)}, "plain",
         "setSinePhase expects a sine generator index of 0 or 1"},
        {{.kind = Kind::quensa}, "incrementSinePhase", {constant(kNaN), constant(90.0)}, "plain",
         "incrementSinePhase expects a sine generator index of 0 or 1"},
        {{.kind = Kind::quensa}, "setSinePhase", {constant(0), var(100)}, "plain",
         "function 'setSinePhase' expects (const) as argument"},
        {{.kind = Kind::vardel_sg}, "incrementSinePhase", {constant(0), constant(45.0)}, "plain",
         "incrementSinePhase expects one const argument"},
        {{.kind = Kind::vardel_sg}, "setSinePhase", {var(100)}, "plain",
         "function 'setSinePhase' expects (const) as argument"},
        {{.kind = Kind::vardel_li}, "setSinePhase", {constant(8), constant(0)}, "plain",
         "setSinePhase expects a generator index between 0 and 7"},
        {{.kind = Kind::palmevo}, "setSinePhase", {constant(-1), constant(0)}, "plain",
         "setSinePhase expects a generator index between 0 and 7"},
        {{.kind = Kind::palmevo}, "setSinePhase", {var(100), constant(0)}, "plain",
         "function 'setSinePhase' expects (const) as argument"},
        // Phases that have no phase word.
        {{.kind = Kind::quensa}, "setSinePhase", {constant(0), constant(1e6)}, "value",
         "invalid value for argument 1 of function setSinePhase: phase 1e+06 degrees is out of "
         "range: the phase word takes less than 92160 degrees in magnitude", 1},
        {{.kind = Kind::vardel_sg}, "setSinePhase", {constant(kNaN)}, "value",
         "invalid value for argument 0 of function setSinePhase: value nan is out of range for a "
         "single-precision number", 0},
        {{.kind = Kind::vardel_li}, "incrementSinePhase", {constant(0), constant(1e300)}, "value",
         "invalid value for argument 1 of function incrementSinePhase: value 1e+300 is out of "
         "range for a single-precision number", 1},
        // A sine generator beyond the instrument's: no node to record.
        {{.kind = Kind::quensa, .awgIndex = 4}, "setSinePhase", {constant(0), constant(0)},
         "value", "node 'sines/8/phaseshift' doesn't exist"},
        {{.kind = Kind::quensa, .deviceCount = 4, .deviceIndex = 3, .awgIndex = 2147483647},
         "setSinePhase", {constant(1), constant(0)}, "value",
         "node 'sines/17179869183/phaseshift' doesn't exist"},
        {{.kind = Kind::vardel_sg, .awgIndex = 8}, "setSinePhase", {constant(0)}, "value",
         "node 'sgchannels/8/sines/0/phaseshift' doesn't exist"},
    };
    for (const Refusal& c : cases) {
        expectRefused(c);
    }
}

TEST(WaveGain, EmitsAndRefusals) {
    // Setting and incrementing the gain record the same node; they differ in the address, 115
    // against 116.
    const char* const gain = R"({"name":"LIAWGGAIN","index":[0],"size":1} custom)";
    // Full scale is 0x20000, so 0.5 gives 0x10000. A gain of 1.0 is held at 0x1FFFF and -2.0 at
    // -0x20000, shown as 0xFFFE0000: gains beyond the range are limited, not refused.
    const Emits cases[] = {
        {{.kind = Kind::palmevo}, "setWaveGain", {constant(0.5)}, {"115=0x10000"}, {gain}},
        {{.kind = Kind::palmevo}, "setWaveGain", {constant(1.0)}, {"115=0x1FFFF"}, {gain}},
        {{.kind = Kind::vardel_li}, "setWaveGain", {cvar(-2.0)}, {"115=0xFFFE0000"}, {gain}},
        {{.kind = Kind::duvrik}, "incrementWaveGain", {constant(0.5)}, {"116=0x10000"}, {gain}},
    };
    for (const Emits& c : cases) {
        expectEmits(c, VarType::Void);
    }
    // NaN is the one value refused here, by the narrowing to single precision. Its index is the
    // default 0, which is also the position of the gain.
    const Refusal refusals[] = {
        {{.kind = Kind::vardel_sg}, "setWaveGain", {constant(0.5)}, "plain",
         "function 'setWaveGain' not supported on KELOVI devices"},
        {{.kind = Kind::palmevo}, "setWaveGain", {}, "plain",
         "setWaveGain expects one const gain argument"},
        {{.kind = Kind::palmevo}, "incrementWaveGain", {constant(1), constant(1)}, "plain",
         "incrementWaveGain expects one const gain argument"},
        {{.kind = Kind::palmevo}, "setWaveGain", {var(100)}, "plain",
         "function 'setWaveGain' expects (const) as argument"},
        {{.kind = Kind::palmevo}, "setWaveGain", {constant(kNaN)}, "value",
         "invalid value for argument 0 of function setWaveGain: value nan is out of range for a "
         "single-precision number"},
    };
    for (const Refusal& c : refusals) {
        expectRefused(c);
    }
}

TEST(OscillatorFrequency, Emits) {
    // A frequency word is the frequency divided by the sample clock, times 2^48, with its low half
    // written before its high half. The oscillator index goes to 140 after the data, and the wait
    // to 105 comes last. A sweep puts its second frequency in 144 and 145. For 1 GHz the ratio is
    // one half, so the word is 2^47 and its high half 0x8000. Fractions of an index or a step are
    // dropped: 4.5 selects oscillator 4 and 2.7 gives step 2.
    const Emits cases[] = {
        // 100 MHz at 2 GHz: 0x00000CCC_CCCCCCCC.
        {{.kind = Kind::vardel_sg, .awgIndex = 1}, "setOscFreq", {constant(0), constant(100e6)},
         {"141=0x0", "142=0xCCCCCCCC", "143=0xCCC", "140=0x0", "105=0xA"},
         {R"({"name":"SGOSCFREQ","index":[1,0],"size":2} custom)"}},
        // A negative frequency gives the two's complement; no range check.
        {{.kind = Kind::vardel_sg}, "setOscFreq", {constant(7), constant(-100e6)},
         {"141=0x0", "142=0x33333334", "143=0xFFFFF333", "140=0x7", "105=0xA"},
         {R"({"name":"SGOSCFREQ","index":[0,7],"size":2} custom)"}},
        {{.kind = Kind::vardel_qa, .awgIndex = 3}, "setOscFreq", {cvar(4.5), constant(0)},
         {"141=0x0", "142=0x0", "143=0x0", "140=0x4", "105=0xA"},
         {R"({"name":"QAOSCFREQ","index":[3,4],"size":2} custom)"}},
        {{.kind = Kind::palmevo}, "setOscFreq", {constant(7), constant(0)},
         {"141=0x0", "142=0x0", "143=0x0", "140=0x7", "105=0xA"},
         {R"({"name":"LIOSCFREQ","index":[7],"size":2} custom)"}},
        {{.kind = Kind::vardel_sg}, "configFreqSweep", {constant(1), constant(100e6), cvar(-100e6)},
         {"142=0xCCCCCCCC", "143=0xCCC", "144=0x33333334", "145=0xFFFFF333", "140=0x1", "105=0xA"},
         {R"({"name":"SGOSCFREQ","index":[0,1],"size":2} custom)"}},
        // The bound of a sweep is inclusive.
        {{.kind = Kind::vardel_sg}, "configFreqSweep", {constant(0), constant(1e9), constant(-1e9)},
         {"142=0x0", "143=0x8000", "144=0x0", "145=0xFFFF8000", "140=0x0", "105=0xA"},
         {R"({"name":"SGOSCFREQ","index":[0,0],"size":2} custom)"}},
        {{.kind = Kind::vardel_qa, .awgIndex = 2}, "configFreqSweep",
         {constant(1), constant(0), constant(0)},
         {"142=0x0", "143=0x0", "144=0x0", "145=0x0", "140=0x1", "105=0xA"},
         {R"({"name":"QAOSCFREQ","index":[2,1],"size":2} custom)"}},
        {{.kind = Kind::vardel_sg}, "setSweepStep", {constant(2), constant(2.7)},
         {"141=0x2", "140=0x2", "105=0xA"},
         {R"({"name":"SGOSCFREQ","index":[0,2],"size":2} custom)"}},
    };
    for (const Emits& c : cases) {
        // setSweepStep returns a Var, held in a register, while the other two return Void.
        expectEmits(c, std::string(c.builtin) == "setSweepStep" ? VarType::Var : VarType::Void);
    }
}

// A step that is known only at run time is stored straight from its register, with no constant
// loaded for it, so the first instruction is already the store to 141.
TEST(OscillatorFrequency, SweepStepFromARegister) {
    BuiltinsCompilation c({.kind = Kind::duvrik});
    const auto results = c.call("setSweepStep", {constant(3), var(100)});
    EXPECT_EQ(effects(results->asmList), (Lines{"141=R100", "140=0x3", "105=0xA"}));
    // The value is the register that holds the oscillator number.
    ASSERT_EQ(results->values.size(), 1u);
    EXPECT_EQ(results->values[0].type, VarType::Var);
    // The list runs: store of the step, load of the oscillator number, store of that number. The
    // third entry is therefore the write to 140, and its source register is the one that must be
    // returned. A constant step would add a load in front and shift this position.
    const auto& store = *std::next(results->asmList.begin(), 2);
    // Makes a changed instruction order show up here, before the register comparison below is
    // misread.
    EXPECT_EQ(store.instruction.command, Assembler::ST);
    EXPECT_EQ(results->values[0].reg, store.instruction.source);
}

TEST(OscillatorFrequency, Refusals) {
    // The setup shared by the argument checks, a core 0 whose sample clock is 2 GHz.
    const CompilationSetup sg{.kind = Kind::vardel_sg};
    // The index bound is applied before the fraction is dropped: on vardel_qa, whose last
    // oscillator is 5, 5.5 is refused, and so is -0.5 on vardel_sg. A sweep takes at most 1 GHz in
    // either direction. A step has to stay below 2^31. These range refusals name the argument in
    // the text and leave the index at 0, while those from the frequency word carry it in both. A
    // NaN sweep frequency is refused by the word conversion, as its text shows, and not by the
    // sweep bound.
    const Refusal cases[] = {
        {{.kind = Kind::quensa}, "setOscFreq", {constant(0), constant(1)}, "plain",
         "function 'setOscFreq' not supported on TAVIK devices"},
        {{.kind = Kind::baltor}, "configFreqSweep", {}, "plain",
         "function 'configFreqSweep' not supported on DORVKA devices"},
        {{.kind = Kind::fendral}, "setSweepStep", {}, "plain",
         "function 'setSweepStep' not supported on DORVRE devices"},
        {sg, "setOscFreq", {constant(0)}, "plain",
         "function 'setOscFreq' expects 2 arguments, 1 arguments given"},
        {sg, "configFreqSweep", {constant(0), constant(0)}, "plain",
         "function 'configFreqSweep' expects 3 arguments, 2 arguments given"},
        {sg, "setOscFreq", {constant(0), var(100)}, "plain",
         "function 'setOscFreq' expects (const, const) as arguments"},
        {sg, "configFreqSweep", {constant(0), constant(0), var(100)}, "plain",
         "function 'configFreqSweep' expects (const, const, const) as arguments"},
        {sg, "setSweepStep", {var(100), constant(0)}, "plain",
         "function 'setSweepStep' expects (const, var) as arguments"},
        // A text or waveform step would leave the previous step in place.
        {sg, "setSweepStep", {constant(0), text("x")}, "plain",
         "function 'setSweepStep' expects (const, var) as arguments"},
        {sg, "setSweepStep", {constant(0), wave("w")}, "plain",
         "function 'setSweepStep' expects (const, var) as arguments"},
        {{.kind = Kind::vardel_qa}, "setOscFreq", {constant(6), constant(1e6)}, "value",
         "invalid value for argument 0 of function setOscFreq"},
        {{.kind = Kind::vardel_qa}, "setOscFreq", {constant(5.5), constant(1e6)}, "value",
         "invalid value for argument 0 of function setOscFreq"},
        {sg, "setOscFreq", {constant(-0.5), constant(1e6)}, "value",
         "invalid value for argument 0 of function setOscFreq"},
        {sg, "setOscFreq", {constant(kNaN), constant(1e6)}, "value",
         "invalid value for argument 0 of function setOscFreq"},
        {sg, "configFreqSweep", {constant(0), constant(1.5e9), constant(1e3)}, "value",
         "invalid value for argument 1 of function configFreqSweep"},
        {sg, "configFreqSweep", {constant(0), constant(0), constant(-1.0000001e9)}, "value",
         "invalid value for argument 2 of function configFreqSweep"},
        {sg, "setSweepStep", {constant(0), constant(-1)}, "value",
         "invalid value for argument 1 of function setSweepStep"},
        {sg, "setSweepStep", {constant(0), constant(2147483648.0)}, "value",
         "invalid value for argument 1 of function setSweepStep"},
        {sg, "setSweepStep", {constant(0), constant(kNaN)}, "value",
         "invalid value for argument 1 of function setSweepStep"},
        // Frequencies without a frequency word.
        {sg, "setOscFreq", {constant(0), constant(1e30)}, "value",
         "invalid value for argument 1 of function setOscFreq: frequency 1e+30 Hz does not fit the "
         "64-bit frequency word at the sample clock 2e+09 Hz", 1},
        {sg, "configFreqSweep", {constant(0), constant(kNaN), constant(0)}, "value",
         "invalid value for argument 1 of function configFreqSweep: frequency nan Hz does not fit "
         "the 64-bit frequency word at the sample clock 2e+09 Hz", 1},
        // A channel beyond the map's.
        {{.kind = Kind::vardel_sg, .awgIndex = 8}, "setOscFreq", {constant(0), constant(0)},
         "value", "node 'sgchannels/8/oscs/0/freq' doesn't exist"},
    };
    for (const Refusal& c : cases) {
        expectRefused(c);
    }
}

}  // namespace
}  // namespace tarvek
