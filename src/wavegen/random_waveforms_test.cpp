// Random waveforms, LFSR markers and marker waveforms: checks, warnings,
// engines and the host's cancel query. The random samples themselves are
// compared with reference generators in reference_test.cpp.

#include "wavegen/wavegen_test_support.hpp"

namespace tarvek {
namespace {

using testing::doubles;
using testing::GeneratorTest;
using testing::integer;
using testing::thrownBy;

// Every row expects its call to throw, and checks the kind of exception, its exact text and the
// argument index it carries. The rows of kind "plain" expect index 0, the "value" rows the 1-based
// position of the refused argument.
TEST_F(GeneratorTest, RefusedValuesOfRandomAndMarkerWaveforms) {
    struct Case {
        const char* function;
        std::vector<Value> args;
        const char* kind;
        const char* text;
        std::uint64_t index;
    };
    // The two randomGauss rows show that positions follow the argument count. With three arguments
    // the standard deviation is argument 3; with four an amplitude comes second, so the mean moves
    // to position 3.
    const Case cases[] = {
        {"lfsrGaloisMarker", doubles({8, 3, 184, 1}), "plain",
         "2 (markerBit) value 3 must be 1 or 2", 0},
        {"lfsrGaloisMarker", doubles({8, 1, 184, 0}), "plain",
         "argument 4 (initial), LFSR initial value, can't be 0", 0},
        {"lfsrGaloisMarker", doubles({8, 1, -184, 1}), "value",
         "argument 3 (polynomial) of lfsrGaloisMarker must be positive", 3},
        {"randomUniform", doubles({-4}), "value",
         "argument 1 (length) of randomUniform must be positive", 1},
        {"randomGauss",
         {integer(4), Value(0.0), Value("sd")},
         "plain",
         "argument 3 (standard deviation) of randomGauss must be a const",
         0},
        {"randomGauss",
         {integer(4), Value(1.0), Value("mean"), Value(1.0)},
         "plain",
         "argument 3 (mean) of randomGauss must be a const",
         0},
        {"marker", doubles({8, -1}), "value", "argument 2 (markerValue) of marker must be positive",
         2},
        {"mask", doubles({-1, 1}), "value", "argument 1 (length) of mask must be positive", 1},
    };
    for (const Case& c : cases) {
        const auto thrown = thrownBy([&] { gen.call(c.function, c.args); });
        EXPECT_EQ(thrown.kind, c.kind) << c.text;
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(thrown.index, c.index) << c.text;
    }
}

TEST_F(GeneratorTest, LfsrMarkerPattern) {
    // The state starts at 1: its low bit gives marker 1, and the shifted state 0 becomes 184 by
    // the exclusive or. Then 184, 92 and 46 are even and give 0, while 23, 179 and 225 are odd and
    // give 1. The last state, 200, gives 0.
    const Signal one = gen.call("lfsrGaloisMarker", doubles({8, 1, 184, 1}))->signal;
    EXPECT_EQ(one.marker, (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 1, 1, 0}));
    EXPECT_EQ(one.samples, std::vector<double>(8, 0.0));
    EXPECT_EQ(one.markerBits, MarkerBitsPerChannel{1});
    // The marker bit is only the value written for a 1 and never enters the state, so the pattern
    // stays and each 1 becomes a 2.
    const Signal two = gen.call("lfsrGaloisMarker", doubles({8, 2, 184, 1}))->signal;
    EXPECT_EQ(two.marker, (std::vector<std::uint8_t>{2, 0, 0, 0, 2, 2, 2, 0}));
    // Cached like the other computed waveforms.
    EXPECT_EQ(gen.call("lfsrGaloisMarker", doubles({8, 1, 184, 1}))->useCount, 2);
}

TEST_F(GeneratorTest, NoiseEngines) {
    // "rand" restarts its own engine with every call.
    const auto a = gen.call("rand", doubles({64, 0, 1}));
    const auto b = gen.call("rand", doubles({64, 0, 1}));
    // Two separate results show that the second call was computed anew and not served from a
    // cache, which gives the equality of the samples its meaning.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->signal.samples, b->signal.samples);

    // The compilation's engine advances; a new compilation starts again.
    const auto first = samples("randomGauss", doubles({64, 0, 1}));
    EXPECT_NE(samples("randomGauss", doubles({64, 0, 1})), first);
    *engine = std::mt19937_64(5489);
    // Resetting the engine is enough to repeat the samples, because the saved second deviate
    // belongs to one call and is not carried into the next.
    EXPECT_EQ(samples("randomGauss", doubles({64, 0, 1})), first);

    // The amplitude scales mean and deviation and may exceed 1 with a warning.
    *engine = std::mt19937_64(5489);
    const auto scaled = samples("randomGauss", doubles({64, 2, 0, 1}));
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        // Exact equality is justified here: with mean 0 and deviation 1 both runs make the same
        // deviates, and doubling a double of this size does not round.
        EXPECT_EQ(scaled[i], 2 * first[i]) << i;
    }
    EXPECT_EQ(warnings.back(),
              "randomGauss has a higher amplitude than 1.0, waveform amplitude will be limited to "
              "1.0");

    for (double s : samples("randomUniform", doubles({4}))) {
        // Both ends are included, since the largest 64-bit draws round up to 2^64 when converted
        // to double and so give exactly 1.0.
        EXPECT_TRUE(s >= -1.0 && s <= 1.0) << s;
    }
}

// Answers true at the query with the given number, counting from 1. With 0 it never stops the loop
// in these tests, as the counter is raised before it is compared.
class CountingCancel : public CancelCallback {
  public:
    explicit CountingCancel(int answerTrueAt) : answerTrueAt_(answerTrueAt) {}
    bool shouldCancel() override { return ++queries == answerTrueAt_; }
    int queries = 0;

  private:
    int answerTrueAt_;
};

TEST_F(GeneratorTest, NoiseAsksTheHostEvery65536Samples) {
    struct Case {
        const char* function;
        double length;
        int answerTrueAt;
        int queries;
        std::size_t made;
    };
    // Queries fall on samples 0, 65536, 131072 and so on: 65536 samples need one query, 65537 need
    // two. A true answer at the second query leaves 65536 samples, one at the first leaves none.
    // Length 0 asks nothing, and neither does "rand", which takes the path without a callback.
    const Case cases[] = {
        {"randomUniform", 0, 1, 0, 0},         {"randomUniform", 65536, 0, 1, 65536},
        {"randomUniform", 65537, 0, 2, 65537}, {"randomGauss", 131073, 2, 2, 65536},
        {"randomGauss", 100, 1, 1, 0},         {"rand", 100, 1, 0, 100},
    };
    for (const Case& c : cases) {
        // The noise loop receives the callback as a weak_ptr, so this shared_ptr has to stay alive
        // during the call for the queries to happen.
        const auto cancel = std::make_shared<CountingCancel>(c.answerTrueAt);
        gen.cancelCallback = cancel;
        const auto args = std::string(c.function) == "randomUniform" ? doubles({c.length})
                                                                     : doubles({c.length, 0, 1});
        const Signal s = gen.call(c.function, args)->signal;
        EXPECT_EQ(cancel->queries, c.queries) << c.function << " " << c.length;
        EXPECT_EQ(s.samples.size(), c.made) << c.function << " " << c.length;
        // A stopped waveform is shortened, not padded: length and markers must shrink with the
        // samples.
        EXPECT_EQ(s.length, c.made) << c.function << " " << c.length;
        EXPECT_EQ(s.marker.size(), c.made) << c.function << " " << c.length;
    }
}

TEST_F(GeneratorTest, MarkerWaveforms) {
    const Signal plain = gen.call("marker", doubles({1000, 1}))->signal;
    EXPECT_EQ(plain.samples, std::vector<double>(1000, 0.0));
    EXPECT_EQ(plain.marker, std::vector<std::uint8_t>(1000, 1));
    EXPECT_EQ(plain.markerBits, MarkerBitsPerChannel{1});
    EXPECT_TRUE(warnings.empty());

    // Values above 3 keep their two lowest bits.
    EXPECT_EQ(gen.call("marker", doubles({8, 5}))->signal.marker, std::vector<std::uint8_t>(8, 1));
    // 4 is binary 100, so its two lowest bits are 0 and no marker bit is reported as used; 5 is
    // binary 101 and leaves 1.
    const Signal four = gen.call("marker", doubles({8, 4}))->signal;
    EXPECT_EQ(four.marker, std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(four.markerBits, MarkerBitsPerChannel{0});
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "marker value 5 is larger than the maximum possible value 3, will be "
                            "capped to 1",
                            "marker value 4 is larger than the maximum possible value 3, will be "
                            "capped to 0"}));

    // The marker bits come from the argument here, so they are reported even without a single
    // sample.
    const Signal empty = gen.call("marker", doubles({0, 2}))->signal;
    EXPECT_TRUE(empty.samples.empty());
    EXPECT_EQ(empty.markerBits, MarkerBitsPerChannel{2});

    const auto shared = gen.call("marker", doubles({64, 1}));
    EXPECT_EQ(gen.call("marker", doubles({64, 1})), shared);
}

}  // namespace
}  // namespace tarvek
