/*
 * Checks the waveform generator through a fixture that supplies a generator, its waveform table
 * and the warnings it has sent. The first part covers name lookup, caching, the argument readers,
 * the sample budget and failures; the second runs tables of calls with wrong argument counts and
 * with length zero. Errors are compared by kind, text and argument index, where "plain" is the
 * general generator exception and "value" the one for a bad value. Several tests also look at the
 * table afterwards, because a failed call must leave nothing registered.
 */
#include "wavegen/waveform_generator.hpp"

#include <cmath>
#include <limits>
#include <new>

#include "value/value_exception.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "wavegen/wavegen_test_support.hpp"

namespace tarvek {
namespace {

using testing::doubles;
using testing::GeneratorTest;
using testing::integer;
using testing::thrownBy;

TEST_F(GeneratorTest, KnowsEveryWaveformFunctionByName) {
    const char* names[] = {"zeros",         "ones",
                           "sine",          "cosine",
                           "sinc",          "ramp",
                           "sawtooth",      "triangle",
                           "gauss",         "drag",
                           "blackman",      "hamming",
                           "hann",          "rect",
                           "chirp",         "rrc",
                           "mask",          "marker",
                           "rand",          "randomGauss",
                           "randomUniform", "lfsrGaloisMarker",
                           "vect",          "placeholder",
                           "join",          "add",
                           "interleave",    "scale",
                           "multiply",      "cut",
                           "flip",          "filter",
                           "circshift"};
    // The size check catches a function added to the table but not listed here, which the loop
    // below would miss.
    EXPECT_EQ(gen.functions.size(), std::size(names));
    for (const char* name : names) {
        EXPECT_TRUE(gen.functionExists(name)) << name;
    }
    // Lookup is exact and case-sensitive. "sin" is the C++ member behind "sine", and "merge" and
    // "grow" are members that have no entry in the table, so none of them can be called by name.
    for (const char* name : {"", "Sine", "sin", "merge", "grow", "playWave"}) {
        EXPECT_FALSE(gen.functionExists(name)) << name;
    }
}

TEST_F(GeneratorTest, DeprecatedNamesWarnAndRunTheirOwnMember) {
    const auto masked = gen.call("mask", {integer(8), integer(3)});
    // Comparing the whole vector also proves that the warning was sent just once.
    EXPECT_EQ(warnings,
              std::vector<std::string>{"function 'mask' is deprecated, please use 'marker'"});
    const auto marked = gen.call("marker", {integer(8), integer(3)});
    EXPECT_EQ(masked->genFunc, "mask");
    EXPECT_NE(masked, marked);  // cached apart
    // The two names have separate members and separate cache entries, yet must compute the same
    // samples and markers for the same arguments.
    EXPECT_EQ(masked->signal, marked->signal);

    // Cleared so that the next comparison sees only what "rand" sends.
    warnings.clear();
    gen.call("rand", doubles({4, 0, 1}));
    EXPECT_EQ(warnings,
              std::vector<std::string>{"function 'rand' is deprecated, please use 'randomGauss'"});
}

TEST_F(GeneratorTest, UnknownFunctionIsAValueErrorWithoutIndex) {
    const auto thrown = thrownBy([&] { gen.call("bogus", {}); });
    EXPECT_EQ(thrown.kind, "value");
    EXPECT_EQ(thrown.text, "calling unknown function 'bogus'");
    // Index 0 means that no argument is to blame, since argument positions count from 1.
    EXPECT_EQ(thrown.index, 0u);
    // The name is refused before the waveform table is touched.
    EXPECT_EQ(table->begin(), table->end());
}

TEST_F(GeneratorTest, EvalGivesTheWaveformAsAWaveValue) {
    // Calls go through the base interface here, which is how code that does not know the concrete
    // generator would use it.
    WaveformFunctions& functions = gen;
    EXPECT_TRUE(functions.functionExists("mask"));
    EXPECT_FALSE(functions.functionExists("sqrt"));

    const auto results = functions.eval("ones", {integer(4)});
    ASSERT_EQ(results->values.size(), 1u);
    const EvalResultValue& value = results->values[0];
    EXPECT_EQ(value.type, VarType::Wave);
    EXPECT_EQ(value.subType, VarSubType::None);
    EXPECT_FALSE(value.reg.isValid());
    ASSERT_TRUE(results->waveform);
    // The value carries only the name; the waveform travels beside it and is the very object the
    // table finds under that name.
    EXPECT_EQ(value.value.toString(), results->waveform->name);
    EXPECT_EQ(table->getWaveformByName(results->waveform->name), results->waveform);
    EXPECT_EQ(results->waveform->signal.samples, std::vector<double>(4, 1.0));
    EXPECT_TRUE(results->asmList.empty());
    // An equal call gives the same waveform.
    EXPECT_EQ(functions.eval("ones", {integer(4)})->waveform, results->waveform);

    const auto thrown = thrownBy([&] { functions.eval("sqrt", {integer(4)}); });
    EXPECT_EQ(thrown.kind, "value");
    EXPECT_EQ(thrown.text, "calling unknown function 'sqrt'");
}

TEST_F(GeneratorTest, EqualCallsShareOneWaveformUntilItIsEdited) {
    const auto first = gen.call("gauss", doubles({64, 32, 8}));
    const auto second = gen.call("gauss", doubles({64, 32, 8}));
    EXPECT_EQ(first, second);
    // A new waveform starts with a use count of 1 and the cache hit adds one.
    EXPECT_EQ(first->useCount, 2);
    // The arguments are kept with the waveform, since later calls are matched against them.
    EXPECT_EQ(first->args.size(), 3u);

    // An int argument never matches a double of the same value.
    const auto withInt = gen.call("gauss", {integer(64), Value(32.0), Value(8.0)});
    // The generator would compute the same samples, but the match is on type as well as value, so
    // this registers a second waveform.
    EXPECT_NE(withInt, first);

    // After an element assignment has changed it, an equal call makes a new one.
    first->assigned = true;
    // The stored samples may no longer be those of the call, so the edited waveform must not be
    // handed out again.
    const auto third = gen.call("gauss", doubles({64, 32, 8}));
    EXPECT_NE(third, first);
    // The new waveform counts its own uses from 1; the two holders of the edited one are not
    // carried over.
    EXPECT_EQ(third->useCount, 1);

    // Functions that are never cached register a waveform per call.
    const auto noise1 = gen.call("randomGauss", doubles({16, 0, 1}));
    const auto noise2 = gen.call("randomGauss", doubles({16, 0, 1}));
    EXPECT_NE(noise1, noise2);
    // Both calls draw from one engine, which has moved on after the first, so equal arguments
    // still give different noise.
    EXPECT_NE(noise1->signal.samples, noise2->signal.samples);
    EXPECT_EQ(gen.uncachedFunctions,
              (std::set<std::string>{"placeholder", "rand", "randomGauss", "randomUniform"}));
}

TEST_F(GeneratorTest, RegisteredNamesCarryTheSourceLine) {
    table->setLineNr(12);
    const auto wave = gen.call("ones", {integer(3)});
    // The function name and the line set on the table, 12, both appear in the generated name.
    EXPECT_EQ(wave->name, "__ones_12_0");
    EXPECT_EQ(table->getWaveformByName(wave->name), wave);
}

TEST_F(GeneratorTest, DummyWaveformIsMarkedForLoading) {
    gen.createDummyWaveform(32);
    ASSERT_NE(table->begin(), table->end());
    // The dummy is the first waveform this test registers, so it stands at the beginning of the
    // table.
    const auto& wave = *table->begin();
    EXPECT_EQ(wave->genFunc, "zeros");
    EXPECT_TRUE(wave->load);
    EXPECT_EQ(wave->signal.samples, std::vector<double>(32, 0.0));
}

TEST_F(GeneratorTest, Readers) {
    // Despite the word "positive" in the name and the message, zero is accepted; only numbers
    // below it are refused.
    EXPECT_EQ(gen.readPositiveInt(integer(0), "1 (length)", 1, "sine"), 0);
    // Conversion truncates toward zero: -7.9 becomes -7, where rounding down would give -8.
    EXPECT_EQ(gen.readInt(Value(-7.9), "1 (length)", 1, "zeros"), -7);
    // A boolean counts as a number, with true read as 1.0.
    EXPECT_EQ(gen.readDouble(Value(true), "2 (x)", "f"), 1.0);

    // A wrong kind of argument gives "plain" with index 0, while a number that cannot be used
    // gives "value" with the argument's position.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* kind;
        const char* text;
        std::uint64_t index;
    };
    // NaN is refused with the same text as a negative count. 5e9 lies above the 32-bit maximum of
    // 2147483647 and -3e9 below the minimum of -2147483648, so each overflow message is reached.
    // The unknown wave passes position 4 beside a label that says 1, which shows that the reported
    // index comes from the position and not from the label.
    const Case cases[] = {
        {"negative count", [&] { gen.readPositiveInt(integer(-1), "3 (n)", 3, "cut"); }, "value",
         "argument 3 (n) of cut must be positive", 3},
        {"NaN count", [&] { gen.readPositiveInt(Value(std::nan("")), "1 (length)", 1, "ones"); },
         "value", "argument 1 (length) of ones must be positive", 1},
        {"text as number", [&] { gen.readDouble(Value("0.5"), "2 (amplitude)", "sine"); }, "plain",
         "argument 2 (amplitude) of sine must be a const", 0},
        {"text as int", [&] { gen.readInt(Value("5"), "1 (length)", 1, "ones"); }, "plain",
         "argument 1 (length) of ones must be a const", 0},
        {"positive overflow", [&] { gen.readInt(Value(5e9), "1 (length)", 1, "sine"); }, "value",
         "argument 1 (length) of sine out of range, positive overflow", 1},
        {"negative overflow", [&] { gen.readInt(Value(-3e9), "2 (x)", 2, "sine"); }, "value",
         "argument 2 (x) of sine out of range, negative overflow", 2},
        {"wave of a number", [&] { gen.readWave(integer(3), "1 (wave)", 1, "cut"); }, "plain",
         "argument 1 (wave) of cut must be a string", 0},
        {"unknown wave", [&] { gen.readWave(Value("nowhere"), "1 (wave)", 4, "cut"); }, "value",
         "tried to 'cut' the unknown waveform 'nowhere'", 4},
    };
    // The case name is attached to each check, since the loop would otherwise hide which entry
    // failed.
    for (const Case& c : cases) {
        const auto thrown = thrownBy(c.call);
        EXPECT_EQ(thrown.kind, c.kind) << c.name;
        EXPECT_EQ(thrown.text, c.text) << c.name;
        EXPECT_EQ(thrown.index, c.index) << c.name;
    }
    // An unspecified value is the value layer's error.
    EXPECT_THROW(gen.readDouble(Value(), "1 (x)", "f"), ValueException);

    // A magnitude of exactly 1.0 is still within range, for either sign.
    EXPECT_EQ(gen.readDoubleAmplitude(Value(1.0), "2 (amplitude)", "sine"), 1.0);
    EXPECT_EQ(gen.readDoubleAmplitude(Value(-1.0), "2 (amplitude)", "sine"), -1.0);
    // This also confirms that none of the refused arguments above sent a warning on its way.
    EXPECT_TRUE(warnings.empty());
    // The reader only warns: -1.5 comes back unchanged, although the text speaks of limiting.
    EXPECT_EQ(gen.readDoubleAmplitude(Value(-1.5), "2 (amplitude)", "sine"), -1.5);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "sine has a higher amplitude than 1.0, waveform amplitude will be "
                            "limited to 1.0"});

    const std::string name = wave({0.5, 0.25});
    // The reader returns the registered object itself, not a copy, so the pointers are equal.
    EXPECT_EQ(gen.readWave(Value(name), "1 (wave)", 1, "flip"), table->getWaveformByName(name));
}

TEST_F(GeneratorTest, NoWaveformExceedsTheSampleBudget) {
    const std::uint64_t limitEntries = table->sampleBudget().waveformEntries();
    ASSERT_EQ(limitEntries, kMaxWaveformSampleBytes / kSampleEntryBytes);
    // One entry past the limit is the smallest length that must be refused.
    const std::int32_t over = static_cast<std::int32_t>(limitEntries + 1);
    const std::string limit = std::to_string(limitEntries);
    struct Case {
        const char* function;
        std::vector<Value> args;
        std::string count;
    };
    // The functions come from different groups, as each one has to ask the budget itself. The
    // largest 32-bit length checks that the count is reported in full.
    const Case cases[] = {
        {"zeros", {integer(over)}, std::to_string(over)},
        {"sine", {integer(INT32_MAX), Value(0.0), Value(1.0)}, std::to_string(INT32_MAX)},
        {"gauss", {integer(over), Value(0.0), Value(1.0)}, std::to_string(over)},
        {"marker", {integer(over), integer(1)}, std::to_string(over)},
        {"randomGauss", {integer(over), Value(0.0), Value(1.0)}, std::to_string(over)},
        {"lfsrGaloisMarker",
         {integer(over), integer(1), integer(3), integer(1)},
         std::to_string(over)},
    };
    for (const Case& c : cases) {
        const auto thrown = thrownBy([&] { gen.call(c.function, c.args); });
        EXPECT_EQ(thrown.kind, "value") << c.function;
        EXPECT_EQ(thrown.text, "function '" + std::string(c.function) + "' would generate " +
                                   c.count + " samples, more than the limit of " + limit +
                                   " samples per waveform")
            << c.function;
        // The length is the first argument, so the error points there.
        EXPECT_EQ(thrown.index, 1u) << c.function;
    }
    // The padding of "chirp" to a multiple of 16 samples counts.
    const std::int32_t justBelow = static_cast<std::int32_t>(limitEntries / 16 * 16 + 1);
    // If the limit were 100, the length would be 96 + 1 = 97, which fits by itself but is padded
    // to 112. The message must report the padded count, not the one passed in.
    const auto padded = thrownBy([&] {
        gen.call("chirp", {integer(justBelow), Value(0.1), Value(0.2)});
    });
    EXPECT_EQ(padded.text,
              "function 'chirp' would generate " + std::to_string(limitEntries / 16 * 16 + 16) +
                  " samples, more than the limit of " + limit + " samples per waveform");
    // None of the refused calls, the padded one included, has left a waveform behind.
    EXPECT_EQ(table->begin(), table->end());
}

// Every waveform the table registers counts against the program's bound: a
// waveform that would take the program beyond it is refused before its
// samples are made, and a cached call costs nothing again.
TEST_F(GeneratorTest, TheWaveformsOfAProgramShareOneBudget) {
    // The budget is given in bytes: 100 entries for one waveform and 250 for the program.
    table->setSampleBudget(SampleBudget(100 * kSampleEntryBytes, 250 * kSampleEntryBytes));
    gen.call("sine", {integer(100), Value(0.0), Value(1.0)});
    gen.call("ones", {integer(100)});
    // The use count of 2 shows a cache hit, which is not charged.
    EXPECT_EQ(gen.call("ones", {integer(100)})->useCount, 2);
    const std::string thirty = gen.call("ones", {integer(30)})->name;
    const std::string ten = gen.call("ones", {integer(10)})->name;
    // Charged so far are 100 + 100 + 30 + 10 = 240 entries, which leaves 10 of the 250.
    EXPECT_EQ(table->sampleBudget().remainingEntries(), 10u);
    struct Case {
        const char* function;
        std::vector<Value> args;
        std::string text;
    };
    const std::string left = " left of the limit of 250 samples for all waveforms of a program";
    // 101 samples break both bounds, and the limit per waveform is the one reported. 11 samples
    // fit that limit but not the 10 left. The join needs 30 + 10 = 40 new entries, although its
    // inputs have been charged already.
    const Case cases[] = {
        {"zeros",
         {integer(101)},
         "function 'zeros' would generate 101 samples, more than the limit of 100 samples per "
         "waveform"},
        {"ones",
         {integer(11)},
         "function 'ones' would generate 11 samples, more than the 10" + left},
        // Combinations ask for their result's size as well.
        {"join",
         {Value(thirty), Value(ten)},
         "function 'join' would generate 40 samples, more than the 10" + left},
    };
    for (const Case& c : cases) {
        const auto thrown = thrownBy([&] { gen.call(c.function, c.args); });
        EXPECT_EQ(thrown.kind, "value") << c.function;
        EXPECT_EQ(thrown.text, c.text) << c.function;
    }
    // A request for exactly the 10 entries left is granted, which also shows that the refused
    // calls above took nothing from the budget.
    EXPECT_NO_THROW(gen.call("zeros", {integer(10)}));
    // With nothing left, even the copy of ten samples below has to fail.
    EXPECT_EQ(table->sampleBudget().remainingEntries(), 0u);
    // A copy (the copy on write of an element assignment) is charged too.
    EXPECT_THROW(table->copyWaveform(table->getWaveformByName(ten)), WavetableException);
}

TEST_F(GeneratorTest, RunningOutOfMemoryIsAGeneratorError) {
    const auto thrown = thrownBy([&] {
        // The generator passed in throws at once, so the path is tested without using up memory;
        // "sine" serves only as the name in the message.
        gen.getOrCreateWaveform(
            "sine", doubles({8, 0, 1}),
            [](const WaveformGenerator::Arguments&) -> Signal { throw std::bad_alloc(); });
    });
    EXPECT_EQ(thrown.kind, "plain");
    EXPECT_EQ(thrown.text, "out of memory while generating the waveform of 'sine'");
    // The exception came before registration, so the table is still empty.
    EXPECT_EQ(table->begin(), table->end());
}

TEST_F(GeneratorTest, AFailingFunctionRegistersNothing) {
    // The zero as last argument is what makes this call fail, and it is reported as the plain kind
    // rather than as a bad value.
    EXPECT_EQ(thrownBy([&] { gen.call("gauss", doubles({8, 4, 0})); }).kind, "plain");
    EXPECT_EQ(table->begin(), table->end());
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

using testing::GeneratorTest;
using testing::thrownBy;

// A wrong number of arguments is refused before any argument is read (the
// arguments here are texts, which every reader would refuse).
TEST_F(GeneratorTest, WrongArgumentCounts) {
    struct Case {
        const char* function;
        std::size_t count;
        const char* text;
    };
    // Functions with an optional amplitude name their smaller count in the message: "cosine"
    // refuses 5 arguments with "expects 3", while the zero-length test below passes it 4.
    // "blackman" is tried on both sides of its accepted counts, and "chirp" has a wording of its
    // own that names two counts.
    const Case cases[] = {
        {"zeros", 0, "function 'zeros' expects 1 argument(s), 0 argument(s) given"},
        {"ones", 2, "function 'ones' expects 1 argument(s), 2 argument(s) given"},
        {"sine", 2, "function 'sine' expects 3 argument(s), 2 argument(s) given"},
        {"cosine", 5, "function 'cosine' expects 3 argument(s), 5 argument(s) given"},
        {"sinc", 5, "function 'sinc' expects 3 argument(s), 5 argument(s) given"},
        {"ramp", 4, "function 'ramp' expects 3 argument(s), 4 argument(s) given"},
        {"sawtooth", 2, "function 'sawtooth' expects 3 argument(s), 2 argument(s) given"},
        {"triangle", 5, "function 'triangle' expects 3 argument(s), 5 argument(s) given"},
        {"gauss", 2, "function 'gauss' expects 3 argument(s), 2 argument(s) given"},
        {"drag", 5, "function 'drag' expects 3 argument(s), 5 argument(s) given"},
        {"blackman", 1, "function 'blackman' expects 2 argument(s), 1 argument(s) given"},
        {"blackman", 4, "function 'blackman' expects 2 argument(s), 4 argument(s) given"},
        {"hamming", 0, "function 'hamming' expects 1 argument(s), 0 argument(s) given"},
        {"hann", 3, "function 'hann' expects 1 argument(s), 3 argument(s) given"},
        {"rect", 1, "function 'rect' expects 2 argument(s), 1 argument(s) given"},
        {"chirp", 2, "function 'chirp' expects 3 or 4 arguments, 2 argument(s) given"},
        {"chirp", 6, "function 'chirp' expects 3 or 4 arguments, 6 argument(s) given"},
        {"rrc", 6, "function 'rrc' expects 3 argument(s), 6 argument(s) given"},
        {"marker", 1, "function 'marker' expects 2 argument(s), 1 argument(s) given"},
        {"mask", 3, "function 'mask' expects 2 argument(s), 3 argument(s) given"},
        {"rand", 5, "function 'rand' expects 3 argument(s), 5 argument(s) given"},
        {"randomGauss", 2, "function 'randomGauss' expects 3 argument(s), 2 argument(s) given"},
        {"randomUniform", 3, "function 'randomUniform' expects 1 argument(s), 3 argument(s) given"},
        {"lfsrGaloisMarker", 3,
         "function 'lfsrGaloisMarker' expects 4 argument(s), 3 argument(s) given"},
    };
    for (const Case& c : cases) {
        const std::vector<Value> args(c.count, Value("x"));
        const auto thrown = thrownBy([&] { gen.call(c.function, args); });
        // A wrong count belongs to the plain kind, as no single argument is at fault.
        EXPECT_EQ(thrown.kind, "plain") << c.function << " " << c.count;
        EXPECT_EQ(thrown.text, c.text) << c.function << " " << c.count;
    }
}

// Every function of a length gives an empty one-channel waveform for 0.
TEST_F(GeneratorTest, LengthZeroGivesAnEmptyWaveform) {
    // The numbers are passed as doubles, so the length readers convert each 0.0 to an integer
    // first. "cosine" gets four arguments and so covers the form with an explicit amplitude.
    const std::pair<const char*, std::vector<double>> cases[] = {
        {"zeros", {0}},
        {"ones", {0}},
        {"sine", {0, 0, 1}},
        {"cosine", {0, 1, 0, 1}},
        {"sinc", {0, 0, 1}},
        {"ramp", {0, 0, 1}},
        {"sawtooth", {0, 0, 1}},
        {"triangle", {0, 0, 1}},
        {"gauss", {0, 0, 1}},
        {"drag", {0, 0, 1}},
        {"blackman", {0, 0.16}},
        {"hamming", {0}},
        {"hann", {0}},
        {"rect", {0, 0.5}},
        {"chirp", {0, 0.1, 0.2}},
        {"rrc", {0, 0, 0.5}},
        {"marker", {0, 1}},
        {"randomGauss", {0, 0, 1}},
        {"rand", {0, 0, 1}},
        {"randomUniform", {0}},
        {"lfsrGaloisMarker", {0, 1, 3, 1}},
    };
    for (const auto& [function, numbers] : cases) {
        std::vector<Value> args;
        for (double n : numbers) {
            args.emplace_back(n);
        }
        // The pointer returned by the call is gone after this statement; the reference stays valid
        // because the table still holds the waveform.
        const Signal& s = gen.call(function, args)->signal;
        EXPECT_TRUE(s.samples.empty()) << function;
        EXPECT_TRUE(s.marker.empty()) << function;
        EXPECT_EQ(s.length, 0u) << function;
        // The channel count stays 1 with no samples, and the marker bits keep their one entry for
        // that channel.
        EXPECT_EQ(s.channels, 1) << function;
        EXPECT_EQ(s.markerBits.size(), 1u) << function;
        // An empty waveform is a real one of length 0, not a reservation whose samples are still
        // to be made.
        EXPECT_FALSE(s.reserveOnly) << function;
    }
}

}  // namespace
}  // namespace tarvek
