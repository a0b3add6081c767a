// Constant and periodic waveforms: the checks, warnings and edge cases. The
// shapes themselves are compared with numpy and scipy in reference_test.cpp.

#include <cmath>

#include "wavegen/wavegen_test_support.hpp"

namespace tarvek {
namespace {

using testing::doubles;
using testing::GeneratorTest;
using testing::integer;
using testing::thrownBy;

const char* const kAmplitudeWarning =
    " has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0";

TEST_F(GeneratorTest, RefusedValuesOfConstantAndPeriodicWaveforms) {
    struct Case {
        const char* function;
        std::vector<Value> args;
        const char* kind;
        const char* text;
        std::uint64_t index;
    };
    const Case cases[] = {
        // A negative length never asks for billions of samples.
        {"zeros", {integer(-1)}, "value", "argument 1 (length) of zeros must be positive", 1},
        {"ones", {Value(-2.0)}, "value", "argument 1 (length) of ones must be positive", 1},
        {"ramp", doubles({-5, 0, 1}), "value", "argument 1 (length) of ramp must be positive", 1},
        {"sine", doubles({8, 0, -1}), "value",
         "argument 3 (number of periods) of sine must be positive", 3},
        {"cosine", doubles({8, 1, 0, -0.5}), "value",
         "argument 4 (number of periods) of cosine must be positive", 4},
        {"sawtooth", doubles({8, 0, -1}), "value",
         "argument 3 (number of periods) of sawtooth must be positive", 3},
        // Zero periods would make the period infinite.
        {"sawtooth", doubles({8, 0, 0}), "value",
         "argument 3 (number of periods) of sawtooth is not allowed to be 0", 3},
        {"triangle", doubles({8, 1, 0, 0}), "value",
         "argument 4 (number of periods) of triangle is not allowed to be 0", 4},
        {"sinc", doubles({8, 4, 0}), "value", "argument 3 (beta) of sinc is not allowed to be 0",
         3},
        {"sinc", doubles({8, 1, 4, -0.0}), "value",
         "argument 4 (beta) of sinc is not allowed to be 0", 4},
        {"sinc", doubles({8, -1, 2}), "value", "argument 2 (position) of sinc must be positive", 2},
        {"ramp", doubles({8, 1.0000001, 0}), "value",
         "argument 2 of ramp is out of the allowed range of -1.0 to 1.0", 2},
        {"ramp", doubles({8, 0, -1.5}), "value",
         "argument 3 of ramp is out of the allowed range of -1.0 to 1.0", 3},
        {"ramp", doubles({8, 2, -2}), "value",  // the start level is reported first
         "argument 2 of ramp is out of the allowed range of -1.0 to 1.0", 2},
        {"sine",
         {Value("w"), Value(0.0), Value(1.0)},
         "plain",
         "argument 1 (length) of sine must be a const",
         0},
        {"triangle",
         {integer(8), Value(0.0), Value("p")},
         "plain",
         "argument 3 (number of periods) of triangle must be a const",
         0},
    };
    for (const Case& c : cases) {
        const auto thrown = thrownBy([&] { gen.call(c.function, c.args); });
        EXPECT_EQ(thrown.kind, c.kind) << c.text;
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(thrown.index, c.index) << c.text;
    }
    EXPECT_EQ(table->begin(), table->end());
}

TEST_F(GeneratorTest, SineWithZeroPeriodsIsConstant) {
    EXPECT_EQ(samples("sine", doubles({5, 0.5, 0.7, 0})),
              std::vector<double>(5, std::sin(0.7) * 0.5));
    const auto c = samples("cosine", doubles({4, 0, 1}));
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], 1.0);
    EXPECT_NEAR(c[1], 0.0, 1e-15);
    EXPECT_EQ(c[2], -1.0);
    EXPECT_NEAR(c[3], 0.0, 1e-15);
}

TEST_F(GeneratorTest, SincPeakAndPositionWarning) {
    const auto at = samples("sinc", doubles({16, -0.5, 16, 2}));
    EXPECT_TRUE(warnings.empty());  // the position may equal the length
    const auto peak = samples("sinc", doubles({16, -0.5, 5, 2}));
    EXPECT_EQ(peak[5], -0.5);
    EXPECT_EQ(warnings.size(), 0u);
    const auto beyond = samples("sinc", doubles({16, 17, 2}));
    EXPECT_EQ(beyond.size(), 16u);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "argument 2 (position) of sinc is larger than the waveform length"});
}

TEST_F(GeneratorTest, RampEnds) {
    EXPECT_EQ(samples("ramp", doubles({1, -0.5, 0.25})), std::vector<double>{0.25});
    const auto full = samples("ramp", doubles({5, -1, 1}));
    EXPECT_EQ(full, (std::vector<double>{-1, -0.5, 0, 0.5, 1}));
}

// Whatever the phase offset, every sample of the periodic ramps stays within
// the amplitude, and a phase offset shifted by whole turns gives the same
// waveform.
TEST_F(GeneratorTest, PeriodicRampsStayWithinTheAmplitudeForAnyPhase) {
    for (const char* function : {"sawtooth", "triangle"}) {
        for (double phase = -20.0; phase <= 20.0; phase += 0.7) {
            const auto s = samples(function, doubles({240, 0.8, phase, 3.5}));
            const auto turned = samples(function, doubles({240, 0.8, phase + 4 * M_PI, 3.5}));
            ASSERT_EQ(s.size(), 240u);
            for (std::size_t i = 0; i < s.size(); ++i) {
                ASSERT_LE(std::fabs(s[i]), 0.8 + 1e-12)
                    << function << " phase " << phase << " " << i;
                // Away from the jump of the sawtooth the two agree closely.
                if (std::fabs(std::fabs(s[i]) - 0.8) > 0.05) {
                    ASSERT_NEAR(s[i], turned[i], 1e-9)
                        << function << " phase " << phase << " " << i;
                }
            }
        }
    }
}

TEST_F(GeneratorTest, SawtoothAndTriangleShapes) {
    // 16 samples, one period: the sawtooth rises from 0, jumps to -A at half
    // the period and rises towards 0; the triangle peaks at a quarter.
    const auto saw = samples("sawtooth", doubles({16, 0, 1}));
    EXPECT_EQ(saw[0], 0.0);
    EXPECT_EQ(saw[4], 0.5);
    EXPECT_EQ(saw[8], -1.0);
    EXPECT_EQ(saw[12], -0.5);
    const auto tri = samples("triangle", doubles({16, 0, 1}));
    EXPECT_EQ(tri[0], 0.0);
    EXPECT_EQ(tri[4], 1.0);
    EXPECT_EQ(tri[8], 0.0);
    EXPECT_EQ(tri[12], -1.0);
}

TEST_F(GeneratorTest, LargeAmplitudeWarnsAndScales) {
    const auto s = samples("cosine", doubles({2, -1.5, 0, 0}));
    EXPECT_EQ(s, (std::vector<double>{-1.5, -1.5}));
    EXPECT_EQ(warnings, std::vector<std::string>{std::string("cosine") + kAmplitudeWarning});
}

}  // namespace
}  // namespace tarvek
