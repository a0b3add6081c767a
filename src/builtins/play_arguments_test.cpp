// The waveform arguments of the play built-ins: both channel forms, device
// groups, their refusals, the trailing rate and name.

#include <gtest/gtest.h>

#include "builtins/builtins_test_support.hpp"
#include "builtins/play_arguments.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// Waveforms "a" and "b" (one channel, 32 and 64 samples) and "s" (two
// channels, 16 samples) in the compilation's table.
struct Waves {
    // The first number of a Signal counts samples over all channels, so 32 samples on two channels
    // make "s" 16 samples long. The waveforms must be registered before parsing, which looks names
    // up in the table.
    explicit Waves(BuiltinsCompilation& c) {
        c.wavetable->newWaveform("a", Signal(32, 0.5, 0, 1), "ones", {});
        c.wavetable->newWaveform("b", Signal(64, 0.5, 0, 1), "ones", {});
        c.wavetable->newWaveform("s", Signal(32, 0.5, 0, 2), "ones", {});
    }
};

// "name:channels" per entry ("+" for a continuation), devices split by "|".
std::string describe(const PlayArgs& parsed) {
    std::string out;
    for (std::size_t d = 0; d < parsed.assignments.size(); ++d) {
        out += d > 0 ? " |" : "";
        for (const auto& entry : parsed.assignments[d]) {
            out += " ";
            // Continuation entries are tested first because they carry a number and no name.
            out += PlayArgs::isContinuation(entry.value) ? "+" : textOf(entry.value);
            out += ":";
            for (std::size_t k = 0; k < entry.channels.size(); ++k) {
                out += (k > 0 ? "," : "") + std::to_string(entry.channels[k]);
            }
        }
    }
    return out;
}

// Each call returns an unused parser. Parsing appends to the lists, so reusing one would mix the
// results of two calls.
PlayArgs parser(BuiltinsCompilation& c, bool aux = false) {
    return PlayArgs(c.config, c.wavetable, c.functions->warningCallback, "playWave", aux);
}

// The expected strings show both numberings at work: arguments use group-wide channels, while the
// lists show channels within a device. With two devices, (3, a) leaves the first list empty and
// puts "a" on channel 1 of the second.
TEST(PlayArgs, SplitsBothFormsPerDevice) {
    struct Case {
        std::int32_t devices;
        std::vector<EvalResultValue> args;
        const char* lists;
        std::size_t rest;  // position after the waveforms
    };
    const Case cases[] = {
        {1, {wave("a"), wave("b")}, " a:1 b:2", 2},
        {1, {wave("s")}, " s:1 +:2", 1},
        {1, {text(""), wave("a")}, " :1 a:2", 2},
        {1, {text("a"), constant(3)}, " a:1", 1},
        {1, {constant(2), wave("a")}, " a:2", 2},
        {1, {constant(1), constant(2), wave("a")}, " a:1,2", 3},
        {1, {constant(2), wave("a"), constant(1), wave("b")}, " a:2 b:1", 4},
        // The same channel in two groups is two entries.
        {1, {constant(1), wave("a"), constant(1), wave("b")}, " a:1 b:1", 4},
        {2, {wave("a"), wave("b"), wave("s")}, " a:1 b:2 | s:1 +:2", 3},
        {2, {constant(3), wave("a")}, " | a:1", 2},
        {2, {constant(1), constant(4), wave("a"), constant(2), wave("b")}, " a:1 b:2 | a:2", 5},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation({AwgDeviceType::baltor, false, c.devices});
        Waves waves(compilation);
        PlayArgs parsed = parser(compilation);
        // The returned iterator points into the case's own vector, which is why that vector is
        // passed by name and can be used for the subtraction below.
        const auto rest = parsed.parse(c.args);
        EXPECT_EQ(describe(parsed), c.lists) << c.lists;
        EXPECT_EQ(static_cast<std::size_t>(rest - c.args.begin()), c.rest) << c.lists;
        EXPECT_FALSE(parsed.hasFormalParameter);
    }
}

// Apart from the empty call, which has no argument to point at, each refusal carries the position
// of the offending argument. Too many channels is a property of the whole call and is reported at
// 0.
TEST(PlayArgs, Refusals) {
    struct Case {
        std::vector<EvalResultValue> args;
        Thrown thrown;
    };
    // Positions count arguments and not channels. In (a, s) the stereo waveform starts on channel
    // 2 and fails on channel 3, yet the reported position is 1, where "s" stands.
    const Case cases[] = {
        {{}, {"plain", "playWave expects the name of the waveform as a string or wave"}},
        {{wave("a"), wave("b"), wave("a")},
         {"value", "can't play channel 3, valid values for channel are from 1 to 2", 2}},
        {{wave("a"), wave("s")},
         {"value", "can't play channel 3, valid values for channel are from 1 to 2", 1}},
        {{constant(1), constant(1), wave("a")},
         {"value", "Channel 1 has been defined multiple times", 1}},
        {{constant(1), wave("a"), constant(2), wave("b"), constant(1), wave("a")},
         {"value", "playWave expects at most 2 channels, 3 given", 0}},
        {{constant(0), wave("a")},
         {"value", "can't play channel 0, valid values for channel are from 1 to 2", 0}},
        {{constant(3), wave("a")},
         {"value", "can't play channel 3, valid values for channel are from 1 to 2", 0}},
        {{constant(1), wave("s")},
         {"value", "wave 's' expected to have 1 channel(s) but has 2", 1}},
        {{wave("a"), constant(1), wave("b")},
         {"value", "mixing of numbered and unnumbered channels [ playWave(1,w1,w2) ] is not allowed",
          1}},
        {{constant(1), wave("a"), wave("b")},
         {"value", "mixing of numbered and unnumbered channels [ playWave(1,w1,w2) ] is not allowed",
          2}},
        {{constant(1)}, {"value", "no waveform found in function playWave", 0}},
        {{constant(2), constant(1)}, {"value", "no waveform found in function playWave", 1}},
        {{wave("a"), text("nope")}, {"value", "waveform 'nope' does not exist", 1}},
        // Values that name no waveform where one is expected.
        {{var(3), constant(1.5)},
         {"value", "playWave expects the name of the waveform as a string or wave", 0}},
        {{constant(1), var(3)},
         {"value", "playWave expects the name of the waveform as a string or wave", 1}},
        {{wave("a"), EvalResultValue{}, wave("a")},
         {"value", "playWave expects the name of the waveform as a string or wave", 1}},
        {{constant(2), cvar(1.0)}, {"value", "waveform '1.000000' does not exist", 1}},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation;
        // With these waveforms present, a refusal for an unknown name can come only from the names
        // the case leaves unregistered.
        Waves waves(compilation);
        PlayArgs parsed = parser(compilation);
        const Thrown thrown = thrownBy([&] { parsed.parse(c.args); });
        EXPECT_EQ(thrown.kind, c.thrown.kind) << c.thrown.text;
        EXPECT_EQ(thrown.text, c.thrown.text);
        EXPECT_EQ(thrown.index, c.thrown.index) << c.thrown.text;
    }
}

// No waveforms are registered here, so a lookup of the wave parameter would be refused. The const
// parameter contributes no channel, the group stays empty, and the length query finds no entry to
// measure.
TEST(PlayArgs, FormalParametersAreNeitherLoadedNorChecked) {
    BuiltinsCompilation compilation;
    PlayArgs parsed = parser(compilation);
    const std::vector<EvalResultValue> args = {parameter(VarType::Const),
                                               parameter(VarType::Wave)};
    parsed.parse(args);
    EXPECT_TRUE(parsed.hasFormalParameter);
    EXPECT_EQ(parsed.getMaxSampleLength(), 0);
}

TEST(PlayArgs, LongestWaveformAndAmbiguousNames) {
    // Two devices put "b" (channel 3) and "a" (channel 1) into different lists, so the expected 64
    // shows that the maximum is taken across devices.
    BuiltinsCompilation compilation({AwgDeviceType::baltor, false, 2});
    Waves waves(compilation);
    PlayArgs parsed = parser(compilation);
    parsed.parse({constant(3), wave("b"), constant(1), wave("a")});
    EXPECT_EQ(parsed.getMaxSampleLength(), 64);

    // A length beyond the int range is refused, never narrowed.
    BuiltinsCompilation huge;
    Waves hugeWaves(huge);
    // The length is changed in the table's own waveform, without allocating samples. It is
    // 2147483648, one more than the largest 32-bit signed value.
    huge.wavetable->getWaveformByName("b")->signal.length = std::size_t{1} << 31;
    PlayArgs tooLong = parser(huge);
    // Parsing accepts the oversized waveform; the refusal belongs to the length query that
    // follows.
    tooLong.parse({wave("a"), wave("b")});
    const Thrown refused = thrownBy([&] { tooLong.getMaxSampleLength(); });
    EXPECT_EQ(refused.kind, "value");
    EXPECT_EQ(refused.text, "playWave can't play waveforms of more than 2147483647 samples");

    // A name that two files supply warns for every argument naming it.
    compilation.wavetable->newWaveformFromFile("f", Signal(16, 0.0, 0, 1), "/x/f.csv",
                                               Waveform::File::Type::csv);
    compilation.wavetable->newWaveformFromFile("f", Signal(16, 0.0, 0, 1), "/y/f.csv",
                                               Waveform::File::Type::csv);
    PlayArgs twice = parser(compilation);
    // The name is given twice in one call, and the file registered first is the one reported as
    // used.
    twice.parse({wave("f"), wave("f")});
    EXPECT_EQ(compilation.warnings, std::vector<std::string>(2, "wave f is not unique, /x/f.csv used"));
}

TEST(PlayArgs, TrailingRateAndName) {
    struct Case {
        std::vector<EvalResultValue> args;
        bool aux;
        std::int32_t rate;
    };
    // The explicit auxiliary rate 9 becomes 7, while the default 5 is returned unchanged. The last
    // case holds the lowest 32-bit value, which must stay put when 2 is subtracted.
    const Case cases[] = {
        {{}, false, -1}, {{}, true, 5}, {{constant(3)}, false, 3},
        {{cvar(9.0)}, true, 7}, {{constant(-2147483647 - 1)}, true, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseOptionalRate(c.args.begin(), c.args.end(), c.args.begin(), "playWave", c.aux),
                  c.rate);
    }
    // The rate position is 1, so two arguments are left over. The refusal names the first of them
    // and not the surplus one.
    const std::vector<EvalResultValue> two = {wave("a"), constant(1), constant(2)};
    const Thrown extra =
        thrownBy([&] { parseOptionalRate(two.begin(), two.end(), two.begin() + 1, "playWave", false); });
    EXPECT_EQ(extra.text,
              "mixing of numbered and unnumbered channels [ playWave(1,w1,w2) ] is not allowed");
    EXPECT_EQ(extra.index, 1u);
    EXPECT_EQ(thrownBy([&] { getPlayRate(var(3), "playWave", false); }).text,
              "playWave sample rate can only be described with a const, not with a var");

    // The first call strips the name. The second finds a number at the end and must leave the
    // vector alone, so the size stays at 2.
    std::vector<EvalResultValue> named = {wave("a"), constant(1), text("x")};
    EXPECT_EQ(parseOptionalString(named), "x");
    EXPECT_EQ(named.size(), 2u);
    EXPECT_EQ(parseOptionalString(named), std::nullopt);
    EXPECT_EQ(named.size(), 2u);
}

}  // namespace
}  // namespace tarvek
