// The play built-ins and the engine behind them: the placeholders and play
// nodes they leave, merged waveforms, length checks and refusals.

#include <gtest/gtest.h>

#include "asm/node.hpp"
#include "builtins/builtins_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// A generated one-channel waveform of `length` samples, registered under
// `name`.
void addWave(BuiltinsCompilation& c, const std::string& name, std::size_t length,
             std::uint16_t channels = 1) {
    // The total handed to Signal counts the samples of all channels together, so "s" with 16
    // samples on 2 channels passes 32. The tests read signal.length as samples per channel.
    c.wavetable->newWaveform(name, Signal(length * channels, 0.25, 0, channels), "ones", {});
}

// The node of the last placeholder of a result: the result's last play
// node->
std::shared_ptr<Node> lastNode(const std::shared_ptr<EvalResults>& results) {
    // EXPECT is used because gtest's ASSERT macros return without a value and so compile only in
    // void functions. A failed check therefore lets the helper go on, which is why an empty list
    // needs its own exit below.
    EXPECT_FALSE(results->asmList.empty());
    if (results->asmList.empty()) {
        // A stand-alone node lets callers dereference the result without a null check. Its type is
        // awg_ready, so a later check for play or load fails as well instead of crashing.
        return std::make_shared<Node>(Node::NodeType::awg_ready, 0, 0);
    }
    // std::prev on the end iterator is defined only for a list with entries; the exit above
    // guarantees that.
    const auto& entry = *std::prev(results->asmList.end());
    EXPECT_EQ(entry.instruction.command, Assembler::NONE);
    EXPECT_TRUE(entry.node);
    // A result describes its work twice, as a list of instructions and as a chain of nodes
    // starting at results->node. Both must end in the same node object; the comparison is by
    // pointer, not by content.
    EXPECT_EQ(Node::last(results->node), entry.node);
    return entry.node;
}

// Finds the waveform a node plays on the device being compiled. The result is null when the node
// has no name for that device or the main table doesn't know the name, so callers assert on it
// before dereferencing.
std::shared_ptr<WaveformFront> played(const BuiltinsCompilation& c, const Node& node) {
    const auto name = node.waveAtCurrentDeviceIndex();
    return name ? c.wavetable->getWaveformByName(*name) : nullptr;
}

TEST(PlayEngine, WholeWaveformPlays) {
    // One call and the node it must leave. length is in samples per channel and channels belongs
    // to the waveform that is really played, which can be a merged one and not an argument.
    struct Case {
        std::vector<EvalResultValue> args;
        std::uint32_t suppress;
        std::uint32_t channelMask;
        std::int32_t length;
        std::uint16_t channels;
    };
    // In suppress a cleared bit goes with a channel that plays: 0x3FFE clears bit 0, 0x3FFD clears
    // bit 1 and 0x3EFE clears bits 0 and 8. channelMask follows the played waveform instead: wave
    // a sent to channel 2 by number gives 0x3FFD, yet its mask stays 1 because the waveform has
    // one channel.
    const Case cases[] = {
        {{wave("c")}, 0x3FFE, 1, 100, 1},          {{wave("b"), wave("a")}, 0x3EFE, 3, 64, 2},
        {{text(""), wave("a")}, 0x3EFF, 2, 32, 1}, {{constant(2), wave("a")}, 0x3FFD, 1, 32, 1},
        {{wave("s")}, 0x3EFE, 3, 16, 2},
    };
    for (const Case& c : cases) {
        // A new compilation per case keeps merged waveforms, load flags and warnings of one case
        // out of the next.
        BuiltinsCompilation compilation({AwgDeviceType::quensa});
        addWave(compilation, "a", 32);
        addWave(compilation, "b", 64);
        addWave(compilation, "c", 100);
        addWave(compilation, "s", 16, 2);
        const auto results = compilation.call("playWave", c.args);
        ASSERT_EQ(results->values.size(), 1u);
        EXPECT_EQ(results->values[0].type, VarType::Void);
        EXPECT_EQ(results->asmList.size(), 1u);
        const auto node = lastNode(results);
        EXPECT_EQ(node->type, Node::NodeType::play);
        EXPECT_EQ(node->config.suppress, c.suppress) << c.suppress;
        EXPECT_EQ(node->config.channelMask, c.channelMask) << c.suppress;
        // These calls pass no sample rate, and -1 in the node records that.
        EXPECT_EQ(node->config.rate, -1);
        // For b and a the longer one counts, 64 against 32. The 100 samples of c stay 100 here,
        // although they are no multiple of 16; the extended size shows up in a warning, not in the
        // node.
        EXPECT_EQ(node->length, c.length);
        EXPECT_EQ(node->indexOffsetReg, AsmRegister(0));
        const auto w = played(compilation, *node);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->signal.channels, c.channels);
        // The flag is expected on the waveform that was looked up through the node, so for merged
        // plays it is the new waveform that has to carry it.
        EXPECT_TRUE(w->load);
    }
}

TEST(PlayEngine, MergedWaveformsAreMadeOnceAndChecked) {
    BuiltinsCompilation compilation({AwgDeviceType::quensa});
    addWave(compilation, "a", 32);
    addWave(compilation, "b", 64);
    addWave(compilation, "c", 100);
    const auto first =
        played(compilation, *lastNode(compilation.call("playWave", {wave("b"), wave("a")})));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->genFunc, "playWave");
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix. The
    // rest of the generated name is left open on purpose of being unique per merge.
    EXPECT_EQ(first->name.rfind("__playWave_", 0), 0u);
    EXPECT_EQ(first->signal.length, 64u);
    const auto again =
        played(compilation, *lastNode(compilation.call("playWave", {wave("b"), wave("a")})));
    // Two shared pointers are compared, so the second call has to return the very same waveform.
    // An equal copy under another name would fail.
    EXPECT_EQ(again, first);
    // The generator warns about the zero-filled channel; the 100-sample
    // waveform is not a multiple of the granularity.
    compilation.warnings.clear();
    compilation.call("playWave", {wave("c")});
    // The whole list is compared, so exactly one warning may appear. 100 / 16 is 6.25, which
    // rounds up to 7 blocks, and 7 * 16 = 112.
    EXPECT_EQ(compilation.warnings,
              std::vector<std::string>{"waveform 'c' size 100 is not aligned to 16 samples and "
                                       "will be zero-extended to 112 samples"});
    // A played waveform gains a holder each time.
    EXPECT_EQ(compilation.wavetable->getWaveformByName("c")->useCount, 2);
}

// A set-up with two devices, where channel numbers run on across them: channel 1 belongs to device
// 0 and channel 3 to device 1. The last number of the set-up says which of the two is being
// compiled.
TEST(PlayEngine, DeviceGroups) {
    BuiltinsCompilation compilation({AwgDeviceType::baltor, false, 2, 0});
    addWave(compilation, "a", 32);
    addWave(compilation, "b", 64);
    // Another device's waveform only: nothing for this device.
    EXPECT_TRUE(compilation.call("playWave", {constant(3), wave("a")})->asmList.empty());
    const auto node =
        lastNode(compilation.call("playWave", {constant(1), wave("a"), constant(3), wave("b")}));
    EXPECT_EQ(node->deviceIndex, 0);
    ASSERT_EQ(node->wavesPerDev.size(), 2u);
    // b already has the longest length, 64, so it keeps its own name. Only a, with 32 samples, is
    // replaced by a longer copy under another name, which is why it has to be looked up through
    // the node.
    EXPECT_EQ(node->wavesPerDev[1], "b");
    // a is lengthened to the longest waveform of the call, in this device's
    // table.
    const auto own = played(compilation, *node);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->signal.length, 64u);
    EXPECT_EQ(node->length, 64);

    // Compiled as device 1, the first device's lengthened waveform goes to
    // the local table only.
    BuiltinsCompilation second({AwgDeviceType::baltor, false, 2, 1});
    addWave(second, "a", 32);
    addWave(second, "b", 64);
    const auto other =
        lastNode(second.call("playWave", {constant(1), wave("a"), constant(3), wave("b")}));
    // The name must be present before it is dereferenced in the two checks below; reading an empty
    // optional is undefined.
    ASSERT_TRUE(other->wavesPerDev[0]);
    // The node still names the other device's waveform, but a lookup in the main table has to come
    // back empty. Code that resolves names for a different device must use localWavetable.
    EXPECT_FALSE(second.wavetable->getWaveformByName(*other->wavesPerDev[0]));
    EXPECT_TRUE(second.functions->localWavetable->getWaveformByName(*other->wavesPerDev[0]));
    EXPECT_EQ(other->wavesPerDev[1], "b");

    // With FIFO allocation a device without waveform still plays (a dummy).
    BuiltinsCompilation fifo({AwgDeviceType::quensa, false, 2, 0, true});
    addWave(fifo, "a", 32);
    // The only waveform goes to channel 3, on the other device. Without FIFO allocation the same
    // arguments left an empty list above; here a placeholder must remain.
    const auto dummy = lastNode(fifo.call("playWave", {constant(3), wave("a")}));
    EXPECT_TRUE(dummy->config.dummy);
    EXPECT_EQ(dummy->config.channelMask, 0u);
}

TEST(PlayEngine, TriggerAndPrefetchVariants) {
    BuiltinsCompilation tavik({AwgDeviceType::quensa});
    // 256 samples stay above the 128-sample minimum of playWaveDigTrigger that the refusal tests
    // check.
    addWave(tavik, "a", 256);
    const auto triggered =
        lastNode(tavik.call("playWaveDigTrigger", {constant(2), wave("a"), constant(1)}));
    // The leading 2 ends up as the trigger and the trailing 1 as the rate; neither may be taken
    // for a channel number.
    EXPECT_EQ(triggered->config.trigger, 2u);
    EXPECT_EQ(triggered->config.rate, 1);

    BuiltinsCompilation fifo({AwgDeviceType::quensa, false, 2, 0, true});
    addWave(fifo, "a", 64);
    addWave(fifo, "b", 64);
    const auto load =
        lastNode(fifo.call("prefetch", {constant(1), wave("a"), constant(3), wave("b")}));
    EXPECT_EQ(load->type, Node::NodeType::plainload);
    // Both names survive unchanged because a and b have the same length, so no lengthened copy is
    // needed for either device.
    EXPECT_EQ(load->wavesPerDev, (std::vector<std::optional<std::string>>{"a", "b"}));
    EXPECT_EQ(load->length, 64);
    EXPECT_TRUE(fifo.wavetable->getWaveformByName("a")->load);
    // Unlike playWave in the same FIFO set-up, a prefetch that concerns only the other device
    // leaves no dummy behind.
    EXPECT_TRUE(fifo.call("prefetch", {constant(3), wave("a")})->asmList.empty());
}

TEST(PlayEngine, IndexedPlays) {
    BuiltinsCompilation compilation;
    addWave(compilation, "a", 64);
    addWave(compilation, "b", 64);
    // A constant offset: its register, a set-variable node, the play->
    const auto results =
        compilation.call("playWaveIndexed", {wave("a"), constant(16), constant(32), constant(2)});
    // The arguments after the waveforms are offset, length and an optional rate. Offset 16 plus
    // length 32 is 48, which fits into the 64 samples of a.
    ASSERT_EQ(results->asmList.size(), 3u);
    EXPECT_EQ(results->node->type, Node::NodeType::setvar);
    const auto play = lastNode(results);
    EXPECT_EQ(results->node->next, play);
    // parent is a weak pointer and has to be locked for the comparison. The forward link next is
    // checked separately, since the chain must be consistent in both directions.
    EXPECT_EQ(play->parent.lock(), results->node);
    // Both nodes have to name the same register; otherwise the play would index with a value that
    // the set-variable node did not provide.
    EXPECT_EQ(play->indexOffsetReg, results->node->indexOffsetReg);
    // The length is the number of samples asked for, 32, not the 64 of the whole waveform.
    EXPECT_EQ(play->length, 32);
    EXPECT_EQ(play->config.rate, 2);
    EXPECT_EQ(play->deviceIndex, 0);
    // A run-time offset is its register, unchecked.
    const auto runTime = compilation.call("playWaveIndexedNow", {wave("a"), var(7), constant(64)});
    // The offset already sits in register 7, so no instruction has to set it and no setvar node
    // precedes the play. The list holds just the placeholder.
    ASSERT_EQ(runTime->asmList.size(), 1u);
    EXPECT_EQ(lastNode(runTime)->indexOffsetReg, AsmRegister(7));
    EXPECT_TRUE(lastNode(runTime)->config.now);
    // Two waveforms are merged; nothing is played for a zero length.
    EXPECT_EQ(played(compilation,
                     *lastNode(compilation.call("playWaveIndexed",
                                                {wave("a"), wave("b"), constant(0), constant(64)})))
                  ->signal.channels,
              2u);
    // Drops warnings from the calls above, so that the comparison below sees only the one for the
    // zero length.
    compilation.warnings.clear();
    EXPECT_TRUE(compilation.call("playWaveIndexed", {wave("a"), constant(0), constant(0)})
                    ->asmList.empty());
    EXPECT_EQ(compilation.warnings,
              std::vector<std::string>{"playWaveIndexed length is 0, no wave will be played"});
}

// Whatever the arguments are, an auxiliary play must end in one single-channel waveform that holds
// the samples of four channels. Only the rate differs between the cases.
TEST(PlayEngine, AuxiliaryPlaysFillEveryChannel) {
    struct Case {
        const char* builtin;
        std::vector<EvalResultValue> args;
        std::int32_t rate;
    };
    // The rate in the node is two lower than the one in the call: 7 becomes 5 and cvar 9.0 becomes
    // 7. With no rate given the result is 5, the same as for 7.
    const Case cases[] = {
        {"playAuxWave", {wave("a")}, 5},
        {"playAuxWave", {wave("a"), constant(7)}, 5},
        {"playAuxWave", {wave("a"), wave("b"), cvar(9.0)}, 7},
        // Four groups leave the fourth channel empty: silence, not a gap.
        {"playAuxWave",
         {constant(1), wave("a"), constant(1), wave("b"), constant(2), wave("a"), constant(3),
          wave("b")},
         5},
        // A two-channel waveform takes two of the channels.
        {"playAuxWave", {wave("s"), wave("a")}, 5},
        {"playAuxWave", {text(""), wave("a")}, 5},
        {"playAuxWaveIndexed", {wave("a"), wave("b"), constant(0), constant(16)}, 5},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation({AwgDeviceType::fendral});
        addWave(compilation, "a", 32);
        addWave(compilation, "b", 32);
        addWave(compilation, "s", 32, 2);
        const auto node = lastNode(compilation.call(c.builtin, c.args));
        // 0x3FC3 clears bits 2 to 5, four in a row, and does so for one waveform as well as for
        // four groups.
        EXPECT_EQ(node->config.suppress, 0x3FC3u);
        EXPECT_TRUE(node->config.is4Channel);
        EXPECT_EQ(node->config.rate, c.rate);
        const auto w = played(compilation, *node);
        ASSERT_TRUE(w);
        // The name differs from the "playWave" of ordinary merged plays, so the two kinds of
        // merged waveform can be told apart.
        EXPECT_EQ(w->genFunc, "playWaveI");
        EXPECT_EQ(w->signal.channels, 1u);
        // Four channels of 32 samples give 128. This holds for the indexed case too: its call asks
        // for 16 samples, but the merged waveform still covers the whole inputs.
        EXPECT_EQ(w->signal.length, 4u * 32u);
    }
}

TEST(PlayEngine, SilenceAndHold) {
    struct Case {
        AwgDeviceType kind;
        const char* builtin;
        EvalResultValue length;
        // The length in the node after it was raised to the minimum or rounded up to the
        // alignment.
        std::int32_t played;
        std::vector<std::string> warnings;
    };
    // Minimum and alignment depend on the device: 10 is raised to 16 and 20 rounded up to 3 * 8 =
    // 24 on baltor, 8 is raised to 32 on quensa, and 100 becomes 3 * 48 = 144 on palmevo. The last
    // row, 2147483632, is the largest multiple of 16 that fits in 32 signed bits, so it must pass
    // unchanged and without a warning.
    const Case cases[] = {
        {AwgDeviceType::baltor,
         "playZero",
         constant(10),
         16,
         {"play length 10 is below minimum of 16 samples, will be extended"}},
        {AwgDeviceType::baltor,
         "playZero",
         constant(20),
         24,
         {"play length 20 is not aligned to 8 samples and will be extended to 24 samples"}},
        {AwgDeviceType::quensa,
         "playZero",
         constant(8),
         32,
         {"play length 8 is below minimum of 32 samples, will be extended"}},
        {AwgDeviceType::palmevo,
         "playHold",
         cvar(100.0),
         144,
         {"play length 100 is not aligned to 48 samples and will be extended to 144 samples"}},
        {AwgDeviceType::quensa, "playZero", constant(2147483632), 2147483632, {}},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation({c.kind});
        const auto node = lastNode(compilation.call(c.builtin, {c.length}));
        EXPECT_EQ(node->length, c.played);
        // A length known at compile time goes into length and leaves lengthReg at register 0. The
        // run-time case below is the reverse: the register is set and length stays 0.
        EXPECT_EQ(node->lengthReg, AsmRegister(0));
        // The hold flag has to follow the built-in's name, as both built-ins are otherwise checked
        // for the same node.
        EXPECT_EQ(node->config.hold, std::string(c.builtin) == "playHold");
        EXPECT_TRUE(node->config.dummy);
        // No waveform ties the play to a device, so the index is -1 and not the 0 seen on plays
        // with a waveform.
        EXPECT_EQ(node->deviceIndex, -1);
        EXPECT_EQ(compilation.warnings, c.warnings) << c.played;
    }
    // A run-time length plays the samples its register holds.
    BuiltinsCompilation fendral({AwgDeviceType::fendral});
    // The device matters: baltor refuses a var length for playZero, as the refusal tests show. The
    // second argument is the rate.
    const auto runTime = lastNode(fendral.call("playZero", {var(5), constant(3)}));
    EXPECT_EQ(runTime->lengthReg, AsmRegister(5));
    EXPECT_EQ(runTime->length, 0);
    EXPECT_EQ(runTime->config.rate, 3);
}

// Checks the kind, the wording and the position of what is thrown. For "value" errors the index is
// the zero-based place of the argument at fault; an offset in second place is reported as 1.
TEST(PlayEngine, Refusals) {
    struct Case {
        CompilationSetup setup;
        const char* builtin;
        std::vector<EvalResultValue> args;
        Thrown thrown;
    };
    // The variable follows the spelling in the messages, where the baltor kind appears as DORVKA.
    const CompilationSetup dorvka{AwgDeviceType::baltor};
    const CompilationSetup tavik{AwgDeviceType::quensa};
    // Waveforms a and b have 32 samples here, so offset 24 with length 16 ends at 40 and is too
    // long. The rows also pin the order of checks: a 32-sample waveform is below the 128 minimum,
    // yet a bad trigger index, multi-core mode or an unknown name is reported first. For offset 16
    // with length 2147483647 a plain int sum would overflow, so the comparison must not depend on
    // one.
    const Case cases[] = {
        {tavik,
         "playWaveDigTrigger",
         {constant(3), wave("a")},
         {"plain", "'playWaveDigTrigger' index must be 1 or 2"}},
        {tavik,
         "playWaveDigTrigger",
         {var(1), wave("a")},
         {"plain", "function 'playWaveDigTrigger' expects (const) as argument"}},
        {tavik,
         "playWaveDigTrigger",
         {constant(1), wave("a")},
         {"plain", "minimal waveform length for playWaveDigTrigger() command is 128 samples"}},
        {{AwgDeviceType::quensa, false, 2},
         "playWaveDigTrigger",
         {constant(1), wave("a")},
         {"plain", "function 'playWaveDigTrigger' is not supported in multi-core mode"}},
        {tavik,
         "playWaveDigTrigger",
         {constant(1)},
         {"plain", "playWaveDigTrigger expects the name of the waveform as a string or wave"}},
        // Positions count the trigger argument.
        {tavik,
         "playWaveDigTrigger",
         {constant(1), wave("a"), text("nope")},
         {"value", "waveform 'nope' does not exist", 2}},
        {tavik,
         "prefetch",
         {wave("a")},
         {"plain", "explicit prefetch is not supported on this HW type"}},
        {dorvka,
         "playWave",
         {},
         {"plain", "function 'playWave' expects at least 1 argument(s), 0 arguments given"}},
        {dorvka,
         "playWave",
         {wave("a"), var(1)},
         {"plain", "playWave sample rate can only be described with a const, not with a var"}},
        {dorvka,
         "playWave",
         {wave("a"), constant(1), constant(2)},
         {"value",
          "mixing of numbered and unnumbered channels [ playWave(1,w1,w2) ] is not allowed", 1}},
        {dorvka,
         "playWaveIndexed",
         {wave("a"), constant(8)},
         {"plain", "function 'playWaveIndexed' expects at least 3 argument(s), 2 arguments given"}},
        {dorvka,
         "playWaveIndexed",
         {wave("a"), wave("b"), constant(8)},
         {"plain", "playWaveIndexed expects an offset and a length, just one parameter given"}},
        {dorvka,
         "playWaveIndexed",
         {wave("a"), constant(8), var(2)},
         {"plain", "playWaveIndexed expects the number of samples to play as a const argument"}},
        {dorvka,
         "playWaveIndexed",
         {wave("a"), constant(24), constant(16)},
         {"value", "playWaveIndexed length is too long for the given offset", 2}},
        {dorvka,
         "playWaveIndexed",
         {wave("a"), constant(40), constant(4), constant(1)},
         {"value", "playWaveIndexed offset is higher than the waveform length itself", 1}},
        {dorvka,
         "playWaveIndexed",
         {wave("a"), constant(0), constant(48)},
         {"value", "playWaveIndexed length is too long for the given offset", 2}},
        {dorvka,
         "playWaveIndexed",
         {wave("a"), constant(-8), constant(16)},
         {"value", "playWaveIndexed expects an offset within the waveform, -8 given", 1}},
        {dorvka,
         "playWaveIndexed",
         {wave("a"), constant(0), constant(-16)},
         {"value", "playWaveIndexed expects a positive number of samples to play, -16 given", 2}},
        // offset + length beyond the int range.
        {dorvka,
         "playWaveIndexed",
         {wave("a"), constant(16), constant(2147483647)},
         {"value", "playWaveIndexed length is too long for the given offset", 2}},
        {dorvka,
         "playAuxWaveIndexed",
         {wave("a"), constant(0), constant(16), constant(6)},
         {"plain", "playAuxWaveIndexed sample rate can not be greater than 14.0 MHz"}},
        {dorvka,
         "playAuxWave",
         {wave("a"), constant(6)},
         {"plain", "playAuxWave sample rate can not be greater than 14.0 MHz"}},
        {dorvka,
         "playAuxWave",
         {},
         {"plain", "function 'playAuxWave' expects at least 1 argument(s), 0 arguments given"}},
        {dorvka,
         "playAuxWave",
         {text("")},
         {"value", "no waveform found in function playAuxWave", 0}},
        {dorvka,
         "playZero",
         {},
         {"plain", "function 'playZero' expects at least 1 argument(s), 0 arguments given"}},
        {dorvka,
         "playZero",
         {constant(32), constant(1), constant(2)},
         {"plain", "function 'playZero' expects 2 or fewer argument(s), 3 arguments given"}},
        {dorvka,
         "playZero",
         {constant(131072)},
         {"plain", "function 'playZero' expects argument 1 to be less than 131072"}},
        {dorvka,
         "playZero",
         {constant(2147483647)},
         {"plain", "function 'playZero' expects argument 1 to be less than 131072"}},
        {dorvka, "playZero", {var(3)}, {"plain", "playZero can't be called with var arguments"}},
        {dorvka,
         "playZero",
         {text("64")},
         {"plain", "function 'playZero' expects a single const, cvar or var argument"}},
        {tavik,
         "playZero",
         {constant(2147483647)},
         {"plain", "function 'playZero' expects argument 1 to be less than 2147483633"}},
        {tavik,
         "playHold",
         {constant(64), var(1)},
         {"plain", "playHold sample rate can only be described with a const, not with a var"}},
        {dorvka,
         "prefetchIndexed",
         {wave("a")},
         {"plain", "function 'prefetchIndexed' not supported on DORVKA devices"}},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation(c.setup);
        addWave(compilation, "a", 32);
        addWave(compilation, "b", 32);
        // Only the call under test runs inside the lambda. An exception while the waveforms are
        // registered would therefore not pass for the expected refusal.
        const Thrown thrown = thrownBy([&] { compilation.call(c.builtin, c.args); });
        // The expected text is printed with a failure because the kind or index alone would not
        // tell which row failed.
        EXPECT_EQ(thrown.kind, c.thrown.kind) << c.thrown.text;
        EXPECT_EQ(thrown.text, c.thrown.text);
        EXPECT_EQ(thrown.index, c.thrown.index) << c.thrown.text;
    }
}

// Arguments that are formal parameters have a type but no value to check yet. One of them, even in
// last place as in the playWaveIndexed row, must turn the whole call into an empty result without
// an exception.
TEST(PlayEngine, FormalParametersEmitNothing) {
    BuiltinsCompilation compilation;
    addWave(compilation, "a", 32);
    const struct {
        const char* builtin;
        std::vector<EvalResultValue> args;
    } cases[] = {
        {"playWave", {parameter(VarType::Wave)}},
        {"playWaveIndexed", {wave("a"), constant(0), parameter(VarType::Const)}},
        {"playAuxWave", {parameter(VarType::Wave)}},
        {"playZero", {parameter(VarType::Const)}},
        {"assignWaveIndex", {parameter(VarType::Wave), constant(3)}},
    };
    for (const auto& c : cases) {
        const auto results = compilation.call(c.builtin, c.args);
        EXPECT_TRUE(results->asmList.empty()) << c.builtin;
        EXPECT_FALSE(results->node) << c.builtin;
    }
    // The compilation is shared by the cases, so this one check at the end covers their warnings
    // together.
    EXPECT_TRUE(compilation.warnings.empty());
}

// Compiled as device 1 of two, so channel 3 addresses the device's own waveform and the results
// appear in wavesPerDev[1]. The arguments are channel, waveform, index and an optional new name.
TEST(AssignWaveIndex, FixesIndexNameAndPlayWord) {
    BuiltinsCompilation compilation({AwgDeviceType::vardel_sg, false, 2, 1});
    addWave(compilation, "a", 32);
    const auto results = compilation.call("assignWaveIndex", {constant(3), wave("a"), constant(5)});
    const auto node = lastNode(results);
    // Assigning an index leaves a load node rather than a play node.
    EXPECT_EQ(node->type, Node::NodeType::load);
    EXPECT_EQ(node->deviceIndex, 1);
    EXPECT_EQ(node->wavesPerDev[1], "a");
    const auto a = compilation.wavetable->getWaveformByName("a");
    EXPECT_EQ(a->waveIndex, 5);
    EXPECT_TRUE(a->load);
    EXPECT_EQ(a->minLengthSamples, 16);
    // The word is copied into a plain integer. a points to the live waveform, so after the next
    // play the copy can be compared with the waveform's current value.
    const std::int32_t word = a->playConfig;
    EXPECT_NE(word, 0);
    // Later plays keep the play word fixed here.
    compilation.call("playWave", {constant(3), wave("a"), constant(4)});
    // The play in between passes a trailing 4 that the assignment did not have, so a word computed
    // anew for that play could differ.
    EXPECT_EQ(a->playConfig, word);

    addWave(compilation, "b", 48);
    const auto renamed = lastNode(
        compilation.call("assignWaveIndex", {constant(3), wave("b"), constant(6), text("named")}));
    // The node must carry the new name, since the old one no longer finds anything in the table,
    // as the last check of the test shows.
    EXPECT_EQ(renamed->wavesPerDev[1], "named");
    EXPECT_EQ(compilation.wavetable->getWaveformByName("named")->waveIndex, 6);
    EXPECT_FALSE(compilation.wavetable->getWaveformByName("b"));
}

TEST(AssignWaveIndex, Refusals) {
    struct Case {
        std::vector<EvalResultValue> args;
        const char* text;
    };
    // Several rows depend on the set-up call in the loop, which gives c the index 7 and the name
    // x. Index 7 and name x are therefore taken, while b is taken simply because another waveform
    // bears it. -1 and 16000 lie outside the table on either side.
    const Case cases[] = {
        {{}, "function 'assignWaveIndex' expects at least 2 argument(s), 0 arguments given"},
        {{wave("a")}, "assignWaveIndex: only const waveform index allowed"},
        {{wave("a"), var(2)}, "assignWaveIndex: only const waveform index allowed"},
        {{wave("a"), constant(5), constant(6)}, "assignWaveIndex: unexpected arguments"},
        {{text("w")}, "assignWaveIndex expects the name of the waveform as a string or wave"},
        {{wave("a"), constant(1), text("9lives")},
         "invalid waveform name encountered. Please make sure that the waveform name supplied "
         "contains only alphanumeric characters or underscores and does not start with a digit."},
        // A name already used, by an earlier call or by another waveform.
        {{wave("b"), constant(2), text("x")},
         "waveform name x is already in use, please make sure to use unique waveform names."},
        {{wave("a"), constant(2), text("b")},
         "waveform name b is already in use, please make sure to use unique waveform names."},
        {{wave("a"), constant(-1)}, "waveform index exceeds wavetable size"},
        {{wave("a"), constant(16000)}, "waveform index exceeds wavetable size"},
        {{wave("a"), constant(7)}, "waveform index already used"},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation;
        addWave(compilation, "a", 32);
        addWave(compilation, "b", 32);
        addWave(compilation, "c", 32);
        // This has to succeed before the refused call. It stands outside the lambda, so that a
        // failure here is not mistaken for the expected error.
        compilation.call("assignWaveIndex", {wave("c"), constant(7), text("x")});
        const Thrown thrown = thrownBy([&] { compilation.call("assignWaveIndex", c.args); });
        EXPECT_EQ(thrown.kind, "plain") << c.text;
        EXPECT_EQ(thrown.text, c.text);
        // A refused rename leaves the other waveform as it was.
        EXPECT_EQ(compilation.wavetable->getWaveformByName("b")->name, "b");
    }
}

// getWaitTime turns a number of samples and a rate into cycles. The rows cover rounding up, the
// effect of the rate and both ends of the int range.
TEST(PlayEngine, WaitTime) {
    struct Case {
        AwgDeviceType kind;
        std::int32_t samples, rate, cycles;
    };
    // The baltor rows fit groups of 4 samples: 29 rounds up to 8 groups, rate 1 doubles that to 16
    // and the negative rate leaves 8. The quensa rows fit groups of 8 with 3 taken off at the end:
    // 57 gives 8 - 3 = 5, and 8 * 4 - 3 = 29 at rate 2. Too large a result stays at 2147483647 and
    // a negative one becomes 0. The smallest int is written as a subtraction because 2147483648
    // does not fit an int literal.
    const Case cases[] = {
        {AwgDeviceType::quensa, 24, 0, 0},
        {AwgDeviceType::quensa, 57, 0, 5},
        {AwgDeviceType::quensa, 57, 2, 29},
        {AwgDeviceType::baltor, 29, -3, 8},
        {AwgDeviceType::baltor, 29, 1, 16},
        {AwgDeviceType::baltor, 2147483647, 40, 2147483647},
        {AwgDeviceType::quensa, -2147483647 - 1, 63, 0},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation({c.kind});
        // The method is called directly on the compilation's functions object, so no waveform or
        // built-in call is needed first.
        EXPECT_EQ(compilation.functions->getWaitTime(c.samples, c.rate), c.cycles) << c.samples;
    }
}

}  // namespace
}  // namespace tarvek
