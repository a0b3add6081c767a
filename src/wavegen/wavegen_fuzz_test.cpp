// Seeded random argument lists for every waveform function (and for the
// members the play commands call directly): each call either gives a
// well-formed waveform or fails with one of the generator's exceptions (or the
// value layer's, for an unspecified value); nothing else escapes, and under
// the sanitizers nothing reads out of range. Results join the pool of
// waveforms that later calls combine.

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "value/value_exception.hpp"
#include "wavegen/wavegen_test_support.hpp"

namespace tarvek {
namespace {

using testing::GeneratorTest;

// Steers only the plausible argument lists: a name listed here gets waveform names in its first
// positions, and any other name gets a small length first. A function left out is still called and
// checked, only with less fitting arguments.
const std::set<std::string> kOfWaveforms = {"join",      "add",   "multiply", "interleave",
                                            "merge",     "cut",   "flip",     "filter",
                                            "circshift", "scale", "grow"};

class FuzzTest : public GeneratorTest {
  protected:
    // Every draw of the test comes from this one engine, so the round number in a failure message
    // identifies a call only while the order and number of draws stay the same. Adding one pick
    // shifts all the later rounds. The generator under test draws from the fixture's separate
    // engine.
    std::mt19937_64 random{20240611};
    std::vector<std::string> pool;

    // Uniform index from 0 to n - 1. n must be at least 1: with 0 the upper bound wraps round to
    // the largest size_t and the result would index out of range.
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    }

    // Lengths stay small, or far beyond the budget, so the test never asks
    // for gigabytes.
    Value number() {
        // Edge values for conversions to integers: 3e9 exceeds a signed 32-bit integer but fits an
        // unsigned one, 5e9 fits neither, and infinities and NaN have no integer value at all.
        static const double specials[] = {0.0,
                                          -0.0,
                                          1.0,
                                          -1.0,
                                          2.5,
                                          -3.75,
                                          1e300,
                                          -1e300,
                                          5e9,
                                          -5e9,
                                          3e9,
                                          1e-300,
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::nan("")};
        // The last entry is one more than the sample count that expectWellFormed allows, so as a
        // one-channel length it is the smallest that breaks the budget.
        static const std::int32_t ints[] = {
            0,
            1,
            2,
            3,
            4,
            7,
            16,
            17,
            64,
            100,
            255,
            -1,
            -2,
            -100,
            INT32_MAX,
            INT32_MIN,
            static_cast<std::int32_t>(kMaxWaveformSampleBytes / kSampleEntryBytes + 1)};
        switch (pick(6)) {
            case 0:
                return Value(ints[pick(std::size(ints))]);
            case 1:
                return Value(specials[pick(std::size(specials))]);
            case 2:
                // The cast comes before the subtraction because pick is unsigned. The range is -20
                // to 279, so a draw of 5 gives -15 instead of wrapping.
                return Value(static_cast<std::int32_t>(pick(300)) - 20);
            case 3:
                return Value(std::uniform_real_distribution<double>(-300, 300)(random));
            case 4:
                return Value(pick(2) == 1);
            default:
                return Value(std::uniform_real_distribution<double>(-1.5, 1.5)(random));
        }
    }

    // Out of ten draws on average, one is an unspecified value, one a string meant to name no
    // waveform, three are names from the pool and five are numbers. The pool must not be empty.
    Value argument() {
        switch (pick(10)) {
            case 0:
                return Value();
            case 1:
                return Value("no such waveform");
            case 2:
            case 3:
            case 4:
                return Value(pool[pick(pool.size())]);
            default:
                return number();
        }
    }

    // Every invariant a waveform of the table must keep.
    void expectWellFormed(const Signal& s, const std::string& what) {
        // Checked first because the marker loop below takes a remainder by the channel count and
        // indexes markerBits with it. A failed ASSERT leaves only this helper, not the calling
        // test.
        ASSERT_GE(s.channels, 1) << what;
        ASSERT_EQ(s.markerBits.size(), s.channels) << what;
        ASSERT_EQ(s.samples.size(), s.marker.size()) << what;
        ASSERT_LE(s.length * s.channels, kMaxWaveformSampleBytes / kSampleEntryBytes) << what;
        // A reserve-only waveform may state a length without storing samples for it; its length
        // still counts against the budget above.
        if (!s.reserveOnly) {
            ASSERT_EQ(s.samples.size(), s.length * s.channels) << what;
        }
        // An interleaved waveform keeps the marker bits of its first source
        // channel only.
        if (what.rfind("interleave", 0) == 0) {
            return;
        }
        for (std::size_t k = 0; k < s.marker.size(); ++k) {
            // Entries are interleaved by channel, so with two channels entry 5 belongs to channel
            // 1. A marker may use only the bits its channel declares: marker 3 under mask 1 leaves
            // 2 and fails.
            ASSERT_EQ(s.marker[k] & ~s.markerBits[k % s.channels], 0) << what << " marker " << k;
        }
    }
};

TEST_F(FuzzTest, RandomArgumentListsFailCleanly) {
    // The pool has to be filled before the first argument is drawn. The starting set mixes one and
    // two channels, a single sample, a placeholder and calls with no values or a minimal cut, so
    // that later calls combine unlike shapes.
    pool = {wave({0.5, -0.5, 0.25}),
            wave({0.1, 0.2, 0.3, 0.4}, 2),
            wave({0.9}),
            gen.call("vect", {})->name,
            gen.call("placeholder", {Value(std::int32_t{12})})->name,
            gen.call("cut",
                     {Value(wave({1.0, 2.0}, 2)), Value(std::int32_t{0}), Value(std::int32_t{0})})
                ->name};
    std::vector<std::string> names;
    for (const auto& [name, function] : gen.functions) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());  // the seed fixes the calls
    // merge and grow are called below as members through getOrCreateWaveform, while "unknown" goes
    // through gen.call like the table's own names. Adding them after the sort keeps their
    // positions at the end.
    names.push_back("merge");
    names.push_back("grow");
    names.push_back("unknown");

    // Counts the calls that returned a waveform. The final check wants more than 1500 of the 12000
    // rounds, about one in eight, so the test cannot pass by having nearly everything rejected.
    std::size_t succeeded = 0;
    for (int round = 0; round < 12000; ++round) {
        const std::string function = names[pick(names.size())];
        std::vector<Value> args;
        const std::size_t count = pick(7);
        if (pick(3) == 0) {
            for (std::size_t i = 0; i < count; ++i) {
                args.push_back(argument());
            }
        } else {
            // Plausible lists: waveforms first for the functions of waveforms,
            // a small length first for the others, then small numbers.
            const bool ofWaves = kOfWaveforms.count(function) != 0;
            // May exceed count, in which case the whole list is waveforms. With count 3 and waves
            // 2, positions 0 and 1 are waveforms and position 2 falls through to the number
            // branches.
            const std::size_t waves = ofWaves ? 1 + pick(4) : 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (i < waves) {
                    args.emplace_back(pool[pick(pool.size())]);
                } else if (i == 0) {
                    args.emplace_back(static_cast<std::int32_t>(pick(200)));
                } else if (pick(4) == 0) {
                    // A quarter of the remaining positions still take an arbitrary argument, so
                    // one bad value also turns up inside an otherwise plausible list.
                    args.push_back(argument());
                } else {
                    args.emplace_back(pick(2) == 0 ? Value(static_cast<std::int32_t>(pick(20)))
                                                   : Value(std::uniform_real_distribution<double>(
                                                         -2, 40)(random)));
                }
            }
        }
        // Half of the grow calls with two or more arguments get a waveform followed by a length
        // from 0 to 63; later arguments stay as drawn. The size test guards both assignments.
        if (function == "grow" && args.size() >= 2 && pick(2) == 0) {
            args[0] = Value(pool[pick(pool.size())]);
            args[1] = Value(static_cast<std::int32_t>(pick(64)));
        }
        // The function name must come first, since expectWellFormed recognises interleave by this
        // prefix.
        const std::string what = function + " round " + std::to_string(round);
        try {
            std::shared_ptr<WaveformFront> result;
            if (function == "merge" || function == "grow") {
                result =
                    gen.getOrCreateWaveform("playWave", args, [&](const std::vector<Value>& a) {
                        return function == "merge" ? gen.merge(a) : gen.grow(a);
                    });
            } else {
                result = gen.call(function, args);
            }
            ASSERT_TRUE(result) << what;
            expectWellFormed(result->signal, what);
            ++succeeded;
            // Both limits are needed: a reserve-only result can have few stored samples and a huge
            // length. Without them, joining results of earlier joins would make waveforms larger
            // and larger over the rounds.
            if (result->signal.samples.size() <= 4096 && result->signal.length <= 4096) {
                pool.push_back(result->name);
            }
        } catch (const WaveformGeneratorException&) {
        } catch (const WaveformGeneratorValueException&) {
        } catch (const ValueException&) {
        } catch (const std::exception& e) {
            // Reached by standard exceptions outside the three accepted types, such as
            // std::out_of_range or std::bad_alloc, and ends the test. The accepted ones leave the
            // pool and the count as they were.
            FAIL() << what << ": unexpected " << typeid(e).name() << ": " << e.what();
        }
        // The generator's callback appends to this list in the fixture, so it is emptied each
        // round to keep it from growing through the whole run.
        warnings.clear();
    }
    // The lists are varied enough that many calls succeed.
    EXPECT_GT(succeeded, 1500u);
}

}  // namespace
}  // namespace tarvek
