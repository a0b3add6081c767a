/*
 * Checks the conversion of doubles to 16-bit sample words and back in three ways: against fixed
 * words, against a separately written rounding rule, and by comparing the whole-buffer forms with
 * the one-sample forms. probeValues supplies the inputs of the rounding and sign tests, with many
 * values right next to a rounding step. The SampleWordKernels tests run once per kernel setting.
 * That setting is shared by the whole process, so the fixture selects it before each test and puts
 * the default back afterwards.
 */
#include "waveform/sample_words.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek::util::wave {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SampleWords, WorkedExamples) {
    struct Case {
        const char* call;
        std::uint16_t got;
        std::uint16_t want;
    };
    // Two rows traced: 0.5 scales to 4095.5, rounds away from zero to 4096, and 4096 * 4 + 2 is
    // 0x4002. For -1.0 with marker 1, -8191 * 4 + 1 = -32763, whose low 16 bits are 0x8005, so
    // marker bits add to a negative value without changing it.
    const Case cases[] = {
        {"double2awg(1.0, 0)", double2awg(1.0, 0), 0x7FFC},
        {"double2awg(1.0, 3)", double2awg(1.0, 3), 0x7FFF},
        {"double2awg(-1.0, 1)", double2awg(-1.0, 1), 0x8005},
        {"double2awg(0.5, 2)", double2awg(0.5, 2), 0x4002},
        {"double2awg(0.25, 1)", double2awg(0.25, 1), 0x2001},
        {"double2awg(2.0, 1)", double2awg(2.0, 1), 0x7FFD},
        {"double2awg(-3.0, 2)", double2awg(-3.0, 2), 0x8006},
        {"double2awg1m(1.0, 1)", double2awg1m(1.0, 1), 0x7FFF},
        {"double2awg1m(-1.0, 0)", double2awg1m(-1.0, 0), 0x8002},
        {"double2awg1m(0.5, 1)", double2awg1m(0.5, 1), 0x4001},
        {"double2awg16(1.0)", double2awg16(1.0), 0x7FFF},
        {"double2awg16(-1.0)", double2awg16(-1.0), 0x8001},
        {"double2awg16(-0.5)", double2awg16(-0.5), 0xC000},
        {"double2awg16(1.5)", double2awg16(1.5), 0x7FFF},
        // Only the two low marker bits reach the word.
        {"double2awg(0.0, 7)", double2awg(0.0, 7), 0x0003},
        {"double2awg1m(0.0, 2)", double2awg1m(0.0, 2), 0x0000},
        // Clamped extremes before markers, and infinities clamp too.
        {"double2awg(-2.0, 0)", double2awg(-2.0, 0), 0x8004},
        {"double2awg(inf, 0)", double2awg(kInf, 0), 0x7FFC},
        {"double2awg16(-inf)", double2awg16(-kInf), 0x8001},
        // A NaN sample is the value 0; its marker bits stay.
        {"double2awg(NaN, 2)", double2awg(kNaN, 2), 0x0002},
        {"double2awg1m(NaN, 1)", double2awg1m(kNaN, 1), 0x0001},
        {"double2awg16(NaN)", double2awg16(kNaN), 0x0000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.call;
    }
}

TEST(SampleWords, ReadingBack) {
    EXPECT_DOUBLE_EQ(awg2double(0x7FFC), 32764.0 / 32767.0);
    // The marker bits are masked off before the division, so 0x7FFF reads the same as 0x7FFC.
    EXPECT_DOUBLE_EQ(awg2double(0x7FFF), 32764.0 / 32767.0);
    EXPECT_DOUBLE_EQ(awg2double(0x4002), 16384.0 / 32767.0);
    EXPECT_DOUBLE_EQ(awg2double(0x8005), -32764.0 / 32767.0);
    EXPECT_EQ(awg2marker(0x7FFF), 3u);
    EXPECT_EQ(awg2marker(0x4002), 2u);
    // 0x1FFFC >> 2 is 0x7FFF, or 32767, and 0x20004 >> 2 is 0x8001, or -32767 as a signed 16-bit
    // number. The two lowest bits are dropped by the shift, so 0x3 reads as 0.
    EXPECT_DOUBLE_EQ(awg2double16(0x1FFFC), 1.0);
    EXPECT_DOUBLE_EQ(awg2double16(0x20004), -1.0);
    EXPECT_DOUBLE_EQ(awg2double16(0x3), 0.0);
}

// The literal rule: above 1 take S, else max(value, -1) x S, then lround.
long reference(double value, double scale) {
    // std::lround rounds halves away from zero whatever the current rounding mode, which makes it
    // an independent check on the truncating code. It has no defined result for NaN, so NaN inputs
    // have a test of their own.
    return std::lround(value > 1.0 ? scale : std::max(value, -1.0) * scale);
}

// Must stay free of NaN, because the values are passed to reference().
std::vector<double> probeValues() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  -1.5,
                                  kInf,
                                  -kInf,
                                  1e-300,
                                  -1e-300,
                                  std::nextafter(1.0, 2.0),
                                  std::nextafter(-1.0, -2.0)};
    // Values whose scaled form lies exactly on, just below and just above a
    // half, for each of the three scales.
    for (double scale : {8191.0, 16383.0, 32767.0}) {
        // Each half is combined with each scale, so some quotients lie outside [-1, 1] and test
        // the clamp instead: 32766.5 / 8191 is about 4.
        for (double k : {0.5, 1.5, 100.5, 4095.5, 8190.5, 16382.5, 32766.5}) {
            for (double s : {k, -k}) {
                const double v = s / scale;
                // s * 2 has the sign of v and a larger magnitude, so the last value is one step
                // away from zero and the middle one a step towards it, for both signs.
                values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, s * 2)});
            }
        }
    }
    // The fixed seed repeats the same engine sequence on every run, so a failure can be
    // reproduced. The range reaches 0.2 past full scale on both sides, which sends about one value
    // in six through the clamp.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(-1.2, 1.2);
    for (int i = 0; i < 100000; ++i) {
        values.push_back(uniform(random));
    }
    return values;
}

class SampleWordKernels : public testing::TestWithParam<detail::VectorKernels> {
  protected:
    void SetUp() override { detail::setVectorKernels(GetParam()); }
    // Without this, tests that run later in the process would inherit the scalar setting.
    void TearDown() override { detail::setVectorKernels(detail::VectorKernels::sse2); }
};

INSTANTIATE_TEST_SUITE_P(EveryPath, SampleWordKernels,
                         testing::Values(detail::VectorKernels::sse2,
                                         detail::VectorKernels::scalar));

TEST_P(SampleWordKernels, MatchTheRoundingRuleAndTheBulkFormsAgree) {
    const std::vector<double> values = probeValues();
    std::vector<std::uint8_t> marker(values.size());
    for (std::size_t i = 0; i < marker.size(); ++i) {
        // 37 is odd, so the low byte runs through all 256 values before it repeats. Bits above the
        // marker bits are therefore often set and must be masked out by the conversions.
        marker[i] = static_cast<std::uint8_t>(i * 37);
    }
    // Every offset and tail length of the eight-wide loops.
    for (std::size_t start : {0, 1, 3, 7}) {
        const std::size_t n = values.size() - start - (start * 3 % 8);
        std::vector<std::uint16_t> w14(n), w15(n), w16(n);
        toWords14(values.data() + start, marker.data() + start, w14.data(), n);
        toWords15(values.data() + start, marker.data() + start, w15.data(), n);
        toWords16(values.data() + start, w16.data(), n);
        for (std::size_t k = 0; k < n; ++k) {
            const double v = values[start + k];
            const unsigned m = marker[start + k];
            ASSERT_EQ(w14[k], double2awg(v, m)) << v;
            ASSERT_EQ(w15[k], double2awg1m(v, m)) << v;
            ASSERT_EQ(w16[k], double2awg16(v)) << v;
            // The reference is negative for negative samples; the cast keeps its low 16 bits,
            // which is the two's complement word. For v = -1 and no markers, -8191 * 4 = -32764
            // becomes 0x8004.
            ASSERT_EQ(w14[k], static_cast<std::uint16_t>(reference(v, 8191.0) * 4 + (m & 3))) << v;
            ASSERT_EQ(w15[k], static_cast<std::uint16_t>(reference(v, 16383.0) * 2 + (m & 1))) << v;
            ASSERT_EQ(w16[k], static_cast<std::uint16_t>(reference(v, 32767.0))) << v;
        }
    }
}

TEST_P(SampleWordKernels, BulkFormsMapNaNToZero) {
    // 19 entries make two steps of eight and a tail of three, so NaN passes through both loops.
    // The single 1.0 shares its step with seven NaNs and shows that clearing one lane leaves its
    // neighbours alone.
    std::vector<double> values(19, kNaN);
    values[4] = 1.0;
    std::vector<std::uint8_t> marker(values.size(), 3);
    std::vector<std::uint16_t> w(values.size());
    toWords14(values.data(), marker.data(), w.data(), w.size());
    for (std::size_t k = 0; k < w.size(); ++k) {
        EXPECT_EQ(w[k], k == 4 ? 0x7FFF : 0x0003) << k;
    }
    toWords16(values.data(), w.data(), w.size());
    for (std::size_t k = 0; k < w.size(); ++k) {
        EXPECT_EQ(w[k], k == 4 ? 0x7FFF : 0) << k;
    }
}

TEST(SampleWords, SignIsKept) {
    for (double v : probeValues()) {
        if (std::isnan(v)) {
            continue;
        }
        const auto w14 = static_cast<std::int16_t>(double2awg(v, 0));
        const auto w16 = static_cast<std::int16_t>(double2awg16(v));
        // Tiny inputs such as 1e-300 round to 0, so both branches have to admit zero. Zero itself,
        // of either sign, takes the second branch.
        if (v > 0) {
            EXPECT_GE(w14, 0) << v;
            EXPECT_GE(w16, 0) << v;
        } else {
            EXPECT_LE(w14, 0) << v;
            EXPECT_LE(w16, 0) << v;
        }
    }
}

}  // namespace
}  // namespace tarvek::util::wave
