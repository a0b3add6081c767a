/*
 * These tests pin down two ways of comparing floating-point numbers. floatEqual gives the plain
 * IEEE answer, so zeros of either sign are equal and a NaN equals nothing, itself included.
 * almostEqual allows a tiny rounding difference, and a table of pairs marks where that tolerance
 * ends.
 */
#include "foundation/number_compare.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(NumberCompare, FloatEqualIsExact) {
    // In binary doubles 0.1 + 0.2 rounds to 0.30000000000000004, one step above the literal 0.3.
    EXPECT_FALSE(floatEqual(0.1 + 0.2, 0.3));
    EXPECT_TRUE(floatEqual(-0.0, 0.0));
    EXPECT_FALSE(floatEqual(nan, nan));
    EXPECT_FALSE(floatEqual(1.0, std::nextafter(1.0, 2.0)));
    EXPECT_TRUE(floatEqual(inf, inf));
    EXPECT_TRUE(floatEqual(0.5f, 0.5f));
    EXPECT_FALSE(floatEqual(1.0f, std::nextafter(1.0f, 2.0f)));
    EXPECT_FALSE(floatEqual(std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::quiet_NaN()));
}

TEST(NumberCompare, AlmostEqual) {
    // The first two rows fix the limit near 1.0: neighbouring doubles there lie 2^-52 apart, so
    // one step still passes and two steps (2^-51) fail.
    const struct {
        double a, b;
        bool expected;
    } cases[] = {
        {1.0, 1.0 + std::ldexp(1.0, -52), true},
        {1.0, 1.0 + std::ldexp(1.0, -51), false},
        {0.0, -0.0, true},
        {0.0, 1e-320, true},
        {1e-310, -1e-310, false},
        {inf, inf, true},
        {inf, -inf, false},
        {-inf, -inf, true},
        {inf, 1.0, false},
        {1.0, inf, false},
        {std::numeric_limits<double>::max(), inf, false},
        {nan, nan, false},
        {nan, 1.0, false},
        {1.0, nan, false},
        {-2.0, -2.0, true},
        {-1.0, 1.0, false},
        {1.0, 0.0, false},
        {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), false},
    };
    for (const auto& c : cases) {
        // Each pair is checked in both orders, because the comparison must be symmetric.
        EXPECT_EQ(almostEqual(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(almostEqual(c.b, c.a), c.expected) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace tarvek
