// Pulses, windows, chirp and root-raised-cosine: the checks, warnings and
// edge cases. The shapes themselves are compared with numpy and scipy in
// reference_test.cpp.

#include <cmath>

#include "wavegen/wavegen_test_support.hpp"

namespace tarvek {
namespace {

using testing::doubles;
using testing::GeneratorTest;
using testing::integer;
using testing::thrownBy;

// Checks the type, text and argument index of each refusal. The sigma and non-constant cases are
// plain exceptions, listed with index 0, while a negative length is a value error that names
// argument 1. The -0.0 case shows that a negative zero counts as zero.
TEST_F(GeneratorTest, RefusedValuesOfPulses) {
    struct Case {
        const char* function;
        std::vector<Value> args;
        const char* kind;
        const char* text;
        std::uint64_t index;
    };
    const Case cases[] = {
        {"gauss", doubles({8, 4, 0}), "plain", "argument 3 (sigma) of gauss is not allowed to be 0",
         0},
        {"drag", doubles({8, 1, 4, -0.0}), "plain",
         "argument 4 (sigma) of drag is not allowed to be 0", 0},
        // A negative length never asks for billions of samples.
        {"rect", doubles({-1, 0.5}), "value", "argument 1 (length) of rect must be positive", 1},
        {"hann", doubles({-3}), "value", "argument 1 (length) of hann must be positive", 1},
        {"chirp",
         {integer(8), Value("f"), Value(0.1)},
         "plain",
         "argument 2 (start frequency) of chirp must be a const",
         0},
    };
    for (const Case& c : cases) {
        const auto thrown = thrownBy([&] { gen.call(c.function, c.args); });
        EXPECT_EQ(thrown.kind, c.kind) << c.text;
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(thrown.index, c.index) << c.text;
    }
}

// Pins the order inside readPulse: amplitude warning, position warning, then the sigma error. The
// refused call has amplitude 2, position 9 in 8 samples and sigma 0, so it triggers all three, and
// both warnings survive the exception.
TEST_F(GeneratorTest, GaussWarningsComeBeforeTheSigmaError) {
    EXPECT_EQ(samples("gauss", doubles({8, 8, 2})).size(), 8u);
    EXPECT_TRUE(warnings.empty());  // the position may equal the length
    const auto thrown = thrownBy([&] { gen.call("gauss", doubles({8, 2, 9, 0})); });
    EXPECT_EQ(thrown.text, "argument 4 (sigma) of gauss is not allowed to be 0");
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "gauss has a higher amplitude than 1.0, waveform amplitude will be "
                            "limited to 1.0",
                            "argument 3 (position) of gauss is larger than the waveform length"}));
}

// The comparisons are exact because a changed sign of sigma leaves its square untouched: gauss
// uses nothing else, and drag only has the sign of its scale factor flipped.
TEST_F(GeneratorTest, SignOfSigma) {
    EXPECT_EQ(samples("gauss", doubles({16, 6.5, -3})), samples("gauss", doubles({16, 6.5, 3})));
    const auto forward = samples("drag", doubles({16, 6.5, 3}));
    const auto backward = samples("drag", doubles({16, 6.5, -3}));
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_EQ(backward[i], -forward[i]) << i;
    }
    // The extremes of drag are +A and -A, one sigma either side.
    const auto d = samples("drag", doubles({20, 0.5, 10, 4}));
    EXPECT_NEAR(d[6], 0.5, 1e-15);
    EXPECT_NEAR(d[14], -0.5, 1e-15);
}

// The exact comparisons hold because the cosine is 1 at both ends. The value 0.08000000000000002
// is what 0.54 - 0.46 gives in double precision, so rearranging the hamming formula can break this
// test.
TEST_F(GeneratorTest, WindowEnds) {
    const auto h = samples("hamming", doubles({9, 0.5}));
    EXPECT_EQ(h.front(), 0.08000000000000002 * 0.5);
    EXPECT_EQ(h.back(), 0.08000000000000002 * 0.5);
    const auto n = samples("hann", doubles({9}));
    EXPECT_EQ(n.front(), 0.0);
    EXPECT_EQ(n.back(), 0.0);
    // A window of one sample is its peak, not 0/0.
    for (const char* function : {"hamming", "hann"}) {
        EXPECT_EQ(samples(function, doubles({1, -0.25})), std::vector<double>{-0.25}) << function;
    }
    EXPECT_EQ(samples("blackman", doubles({1, 0.75, 0.3})), std::vector<double>{0.75});
}

// Lengths on either side of a multiple of 16 catch an off-by-one in the rounding: 16 and 32 must
// not gain an extra block. All calls use the form with five arguments, where 0.5 is the amplitude
// and 0.3 the phase, so sample 0 is sin(0.3) * 0.5.
TEST_F(GeneratorTest, ChirpPadsToSixteenSamples) {
    const std::pair<int, std::size_t> cases[] = {{1, 16}, {15, 16}, {16, 16}, {17, 32}, {32, 32}};
    for (const auto& [length, padded] : cases) {
        const auto s = samples("chirp", doubles({double(length), 0.5, 0.1, 0.2, 0.3}));
        ASSERT_EQ(s.size(), padded) << length;
        EXPECT_DOUBLE_EQ(s[0], std::sin(0.3) * 0.5) << length;
        for (std::size_t i = std::size_t(length); i < padded; ++i) {
            EXPECT_EQ(s[i], 0.0) << length << " " << i;
        }
    }
}

// Covers the branches that replace a division by zero, at the centre and at the two side points.
TEST_F(GeneratorTest, RootRaisedCosineSpecialPoints) {
    // Beta is 0.5 and sample 32 is the centre, so the expected value is 1 - 0.5 + 2 / pi.
    const auto centre = samples("rrc", doubles({64, 32, 0.5}));
    EXPECT_EQ(centre[32], 1.1366197723675815);
    EXPECT_TRUE(warnings.empty());
    // At t = +-1/(4 beta) the limit value stands in for 0/0.
    const auto limit = samples("rrc", doubles({64, 1, 32, 0.25, 0.25}));
    // With beta 0.25 the special points lie at t = +-1, and a width of 0.25 puts them 4 samples
    // from the centre at 32, on samples 28 and 36.
    EXPECT_TRUE(std::isfinite(limit[28]) && std::isfinite(limit[36]));
    EXPECT_EQ(limit[28], limit[36]);
    // Beta 0 is the plain sinc pulse, width 0 the centre value everywhere.
    EXPECT_EQ(samples("rrc", doubles({8, 4, 0}))[4], 1.0);
    // This call also sets off the only warning of the test, because position 9 exceeds the length
    // of 4.
    EXPECT_EQ(samples("rrc", doubles({4, 0.5, 9, 0.5, 0})),
              std::vector<double>(4, 0.5 * 1.1366197723675815));
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "argument 3 (position) of rrc is larger than the waveform length"});
}

// An amplitude above 1.0 makes the generator warn, but the samples it returns still hold 1.2.
TEST_F(GeneratorTest, RectKeepsItsValue) {
    EXPECT_EQ(samples("rect", {integer(3), Value(1.2)}), std::vector<double>(3, 1.2));
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "rect has a higher amplitude than 1.0, waveform amplitude will be "
                            "limited to 1.0"});
}

}  // namespace
}  // namespace tarvek
