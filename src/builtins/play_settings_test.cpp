// setRate, setPrecompClear, lock, unlock, generate and randomSeed.

#include <iterator>

#include <gtest/gtest.h>

#include "asm/node.hpp"
#include "builtins/builtins_test_support.hpp"
#include "builtins/random_seed.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// The one placeholder of a result without value, whose node is the
// result's play node.
const Node& onlyPlaceholder(const EvalResults& results) {
    // The ASSERT macros work only in functions that return void, so this helper, which returns a
    // reference, checks with EXPECT.
    EXPECT_TRUE(results.values.empty());
    EXPECT_EQ(results.asmList.size(), 1u);
    const auto& entry = *results.asmList.begin();
    EXPECT_EQ(entry.instruction.command, Assembler::NONE);
    EXPECT_TRUE(entry.node);
    EXPECT_EQ(entry.node, results.node);
    // The node is returned by reference, not copied, so each caller keeps its results in a local
    // for as long as it reads the node.
    return *entry.node;
}

TEST(PlaySettings, SetRateLeavesARateNode) {
    // The same checks run on two kinds, each with a fresh compilation. The Refusals test covers
    // quensa, a kind without setRate.
    for (AwgDeviceType kind : {AwgDeviceType::baltor, AwgDeviceType::fendral}) {
        BuiltinsCompilation compilation({kind});
        const auto results = compilation.call("setRate", {constant(3)});
        const Node& node = onlyPlaceholder(*results);
        EXPECT_EQ(node.type, Node::NodeType::rate);
        EXPECT_EQ(node.globalRate, 3);
        // A cvar is a compile-time value too; the rate is not range-checked.
        const auto unchecked = compilation.call("setRate", {cvar(20.0)});
        EXPECT_EQ(onlyPlaceholder(*unchecked).globalRate, 20);
    }
}

TEST(PlaySettings, SetPrecompClearLeavesAFlagNode) {
    BuiltinsCompilation compilation({AwgDeviceType::quensa});
    struct Case {
        EvalResultValue arg;
        std::uint32_t flags;
    };
    // The argument counts as a truth value: 5 and -1 both give 1 rather than the number itself,
    // and 0 gives 0.
    const Case cases[] = {{constant(5), 1}, {constant(0), 0}, {cvar(1.0), 1}, {constant(-1), 1}};
    for (const Case& c : cases) {
        // One compilation serves all the cases. As onlyPlaceholder wants a single entry, entries
        // of an earlier call must not carry over into later results.
        const auto results = compilation.call("setPrecompClear", {c.arg});
        const Node& node = onlyPlaceholder(*results);
        EXPECT_EQ(node.type, Node::NodeType::setprecomp);
        EXPECT_EQ(node.defaultPrecompFlags, c.flags);
    }
}

TEST(PlaySettings, LockAndUnlockNameTheWaveformAtTheCompiledDevice) {
    // The last two settings match the expectations below: 2 is the size wavesPerDev must have, and
    // 1 is the device index at which the name must appear.
    BuiltinsCompilation compilation({AwgDeviceType::baltor, false, 2, 1});
    // The waveform has to exist before it can be locked or unlocked; the Refusals test shows that
    // an unknown name is refused.
    const auto w = compilation.generator->call("ones", {Value(std::int32_t{32})});
    for (const char* name : {"lock", "unlock"}) {
        SCOPED_TRACE(name);
        const auto results = compilation.call(name, {wave(w->name)});
        const Node& node = onlyPlaceholder(*results);
        EXPECT_EQ(node.type,
                  std::string(name) == "lock" ? Node::NodeType::lock : Node::NodeType::unlock);
        EXPECT_EQ(node.deviceIndex, 1);
        // This one is an ASSERT because the next two lines index the vector and must not run if it
        // has another size.
        ASSERT_EQ(node.wavesPerDev.size(), 2u);
        // The slot of device 0 stays unset, so the node concerns the compiled device alone.
        EXPECT_FALSE(node.wavesPerDev[0]);
        EXPECT_EQ(node.wavesPerDev[1], w->name);
    }
    // The parameter of a user function checked at its definition names no
    // waveform yet: nothing is emitted and nothing refused.
    const auto checked = compilation.call("lock", {parameter(VarType::Wave)});
    EXPECT_TRUE(checked->values.empty());
    EXPECT_TRUE(checked->asmList.empty());
}

TEST(PlaySettings, Refusals) {
    // This kind reports itself as DORVKA. It has setRate and lock but no setPrecompClear, while
    // quensa (TAVIK) is the reverse, so each of the two also serves to test an unsupported
    // function.
    BuiltinsCompilation dorvka;
    BuiltinsCompilation tavik({AwgDeviceType::quensa});
    // The waveform is made through dorvka only. The last case passes its name to tavik and expects
    // the text about support, so an unsupported function is refused ahead of any complaint about
    // its arguments.
    const auto w = dorvka.generator->call("ones", {Value(std::int32_t{32})});
    struct Case {
        // The rows hold references, so they share the two compilations above instead of each
        // having its own.
        BuiltinsCompilation& compilation;
        const char* name;
        std::vector<EvalResultValue> args;
        // "plain" stands for CustomFunctionsException and "value" for
        // CustomFunctionsValueException, which is also given an argument index.
        const char* kind;
        const char* text;
    };
    // A wrong count or type is a plain error; a wave whose name is unknown is a value error. The
    // text case of lock passes the name of a waveform that does exist, so what is refused there is
    // the type and not the name.
    const Case cases[] = {
        {dorvka, "setRate", {var(1)}, "plain", "setRate expects a const argument"},
        {dorvka, "setRate", {text("1")}, "plain", "setRate expects a const argument"},
        {dorvka, "setRate", {}, "plain", "setRate expects just one const argument"},
        {dorvka,
         "setRate",
         {constant(1), constant(2)},
         "plain",
         "setRate expects just one const argument"},
        {tavik,
         "setRate",
         {constant(1)},
         "plain",
         "function 'setRate' not supported on TAVIK devices"},
        {tavik, "setPrecompClear", {var(1)}, "plain", "setPrecompClear expects a const argument"},
        {tavik, "setPrecompClear", {}, "plain", "setPrecompClear expects just one const argument"},
        {dorvka,
         "setPrecompClear",
         {constant(1)},
         "plain",
         "function 'setPrecompClear' not supported on DORVKA devices"},
        {dorvka,
         "lock",
         {text(w->name)},
         "plain",
         "it's just possible to lock variables of type wave"},
        {dorvka,
         "lock",
         {wave(w->name), wave(w->name)},
         "plain",
         "lock expects exactly one argument"},
        {dorvka, "lock", {wave("nowhere")}, "value", "waveform 'nowhere' does not exist"},
        {dorvka,
         "unlock",
         {constant(1)},
         "plain",
         "it's just possible to unlock variables of type wave"},
        {dorvka, "unlock", {}, "plain", "unlock expects exactly one argument"},
        {dorvka, "unlock", {wave("")}, "value", "waveform '' does not exist"},
        {tavik, "lock", {wave(w->name)}, "plain", "function 'lock' not supported on TAVIK devices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto thrown = thrownBy([&] { c.compilation.call(c.name, c.args); });
        EXPECT_EQ(thrown.kind, c.kind);
        EXPECT_EQ(thrown.text, c.text);
        // The index is 0 for the value errors here too, unlike the "ones" case in the Refusals
        // test of generate, which expects 1.
        EXPECT_EQ(thrown.index, 0u);
    }
}

TEST(Generate, RunsAWaveformFunctionByName) {
    BuiltinsCompilation compilation;
    // The direct call is the yardstick: generate with the name in front and the same three numbers
    // must give the same outcome.
    const auto direct = compilation.call("gauss", {constant(64), constant(32), constant(8)});
    const auto generated =
        compilation.call("generate", {text("gauss"), constant(64), constant(32), constant(8)});
    ASSERT_EQ(generated->values.size(), 1u);
    EXPECT_EQ(generated->values[0].type, VarType::Wave);
    // Equal calls lead to the same waveform under the same name, whether the function is called
    // directly or through generate.
    EXPECT_EQ(generated->waveform, direct->waveform);
    EXPECT_EQ(generated->values[0].value.toString(), direct->values[0].value.toString());
    // The waveform is computed while compiling, so no instruction is left for the sequencer.
    EXPECT_TRUE(generated->asmList.empty());
    // A cvar and a wave (its name) are compile-time arguments too.
    const auto added = compilation.call(
        "generate", {text("add"), wave(direct->waveform->name), wave(direct->waveform->name)});
    // Adding a wave to itself doubles each sample. Doubling is exact in binary floating point, so
    // plain equality is enough and no tolerance is needed.
    EXPECT_EQ(added->waveform->signal.samples[32], 2.0 * direct->waveform->signal.samples[32]);
    // The length comes from a floating-point cvar: 4.0 gives 4 samples.
    EXPECT_EQ(compilation.call("generate", {text("ones"), cvar(4.0)})->waveform->signal.length, 4u);
}

TEST(Generate, AParameterGivesANamelessWaveOfSubtypeArg) {
    BuiltinsCompilation compilation;
    // Counts the table's entries anew at each call, so that the numbers before and after the calls
    // can be compared.
    const auto count = [&] {
        return std::distance(compilation.wavetable->begin(), compilation.wavetable->end());
    };
    const auto before = count();
    // A parameter may stand for a number or for the function's name. The second call has var(3)
    // after a parameter and passes, while the Refusals test has var(2) before a parameter and
    // expects an error: the first parameter met settles the result.
    const std::vector<std::vector<EvalResultValue>> calls = {
        {text("gauss"), parameter(VarType::Const), constant(10), constant(2)},
        {text("gauss"), constant(64), parameter(VarType::CVar), var(3)},
        {parameter(VarType::String), constant(64)},
    };
    for (const auto& args : calls) {
        const auto results = compilation.call("generate", args);
        ASSERT_EQ(results->values.size(), 1u);
        EXPECT_EQ(results->values[0].type, VarType::Wave);
        // As the wave has no name, the Arg subtype is what tells it from a generated one.
        EXPECT_EQ(results->values[0].subType, VarSubType::Arg);
        EXPECT_EQ(results->values[0].value.toString(), "");
        EXPECT_FALSE(results->waveform);
    }
    // Checking a definition must not leave waveforms in the table, since the real arguments come
    // only with the calls.
    EXPECT_EQ(count(), before);
}

TEST(Generate, Refusals) {
    BuiltinsCompilation compilation;
    struct Case {
        std::vector<EvalResultValue> args;
        const char* kind;
        const char* text;
        std::uint64_t index;
    };
    // Only the ones(-1) row has a nonzero index. Counted from 0 in generate's own list, where the
    // name is 0, the -1 stands at 1; the text likewise calls it argument 1 of ones.
    const Case cases[] = {
        {{}, "plain", "generate(string, const...) expects a string as first argument", 0},
        {{constant(5)},
         "plain",
         "generate(string, const...) expects a string as first argument",
         0},
        {{text("gauss")},
         "plain",
         "called function 'gauss' without arguments; string or const arguments expected",
         0},
        {{text("gauss"), constant(64), var(2), parameter(VarType::Const)},
         "plain",
         "gauss can't be called with var arguments",
         0},
        {{text("nosuch"), constant(1)}, "value", "calling unknown function 'nosuch'", 0},
        {{text("ones"), constant(-1)}, "value", "argument 1 (length) of ones must be positive", 1},
        // A wrong count of arguments is the waveform function's plain error.
        {{text("ones"), constant(1), constant(2), constant(3)}, "plain", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto thrown = thrownBy([&] { compilation.call("generate", c.args); });
        EXPECT_EQ(thrown.kind, c.kind);
        // A row without a text has only its kind and index checked, because the wording belongs to
        // the waveform function that was called.
        if (*c.text != '\0') {
            EXPECT_EQ(thrown.text, c.text);
        }
        EXPECT_EQ(thrown.index, c.index);
    }
}

// The values of one randomUniform waveform of a fresh compilation, with or
// without a randomSeed() call before it.
SampleVector<double> randomSamples(bool reseed) {
    // Each call starts a new compilation, so its engine begins from the same fixed seed unless
    // randomSeed changes it.
    BuiltinsCompilation compilation({AwgDeviceType::baltor});
    if (reseed) {
        const auto results = compilation.call("randomSeed");
        // Reseeding acts on the compiler's own engine, so it yields neither a value nor an
        // instruction.
        EXPECT_TRUE(results->values.empty());
        EXPECT_TRUE(results->asmList.empty());
    }
    return compilation.call("randomUniform", {constant(64)})->waveform->signal.samples.view();
}

TEST(RandomSeed, ReseedsTheCompilationsEngine) {
    // Without reseeding the samples repeat from one compilation to the next. The last comparison
    // is needed as well: two reseeded runs must differ from each other, which rules out a switch
    // to some second fixed seed.
    EXPECT_EQ(randomSamples(false), randomSamples(false));
    EXPECT_NE(randomSamples(true), randomSamples(false));
    EXPECT_NE(randomSamples(true), randomSamples(true));

    BuiltinsCompilation compilation;
    EXPECT_EQ(thrownBy([&] { compilation.call("randomSeed", {constant(1)}); }).text,
              "function 'randomSeed' expects 0 arguments, 1 given");
    BuiltinsCompilation kelore({AwgDeviceType::vardel_qa});
    EXPECT_EQ(thrownBy([&] { kelore.call("randomSeed"); }).text,
              "function 'randomSeed' not supported on KELORE devices");
    // Engine equality compares the whole state, so this shows that the refused call neither
    // reseeded the engine nor drew from it.
    EXPECT_EQ(kelore.global->random, std::mt19937_64(GlobalResources::kRandomSeed));
}

// A device of 32-bit words that hands out a fixed sequence.
struct WordSequence {
    using result_type = std::uint32_t;
    static constexpr result_type min() { return 0; }
    // With the full 32-bit range, two words fill a 64-bit value exactly and no draw has to be
    // rejected.
    static constexpr result_type max() { return 0xFFFFFFFFu; }
    // Each call uses up one word, so next is also the number of draws made. The list must hold at
    // least as many words as will be drawn.
    result_type operator()() { return words[next++]; }
    std::vector<result_type> words;
    std::size_t next = 0;
};

TEST(RandomSeed, TheSeedTakesItsUpperWordFromTheFirstDraw) {
    WordSequence device{{0x01234567u, 0x89ABCDEFu}};
    // The first word becomes the upper half: 0x01234567 shifted up by 32 bits, joined with
    // 0x89ABCDEF. The standard leaves the distribution's method to the library, so this test pins
    // the order.
    EXPECT_EQ(drawSeed(device), 0x0123456789ABCDEFull);
    EXPECT_EQ(device.next, 2u);

    std::mt19937_64 engine;
    seedRandom(engine);
    // A default-constructed engine has a fixed state, so a difference shows that seedRandom
    // replaced it.
    EXPECT_NE(engine, std::mt19937_64());
}

}  // namespace
}  // namespace tarvek
