/*
 * Checks that a call stored under one key is found among the keys probed for an equal call, and
 * that unequal calls get different keys. A helper stands in for the table. The harder cases use
 * doubles at bucket edges, where one argument needs two probes.
 */
#include "waveform/table/generator_call_key.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace tarvek::detail {
namespace {

// The roles differ: `stored` gives one key, `asked` gives the probes, so edge cases call this both
// ways round.
bool found(const std::vector<Value>& stored, const std::vector<Value>& asked,
           const std::string& function = "gauss") {
    const auto keys = lookupKeys(function, asked);
    return std::find(keys.begin(), keys.end(), storageKey(function, stored)) != keys.end();
}

TEST(GeneratorCallKey, EqualCallsShareAKey) {
    const std::vector<Value> args{Value(1024), Value(0.5), Value("x"), Value(true)};
    EXPECT_TRUE(found(args, args));
    EXPECT_TRUE(found({Value(0.001)}, {Value(0.001 + 1e-17)}));
    EXPECT_TRUE(found({Value(0.0)}, {Value(-0.0)}));
    // Multiples of 2^-32 sit mid-bucket, so no neighbour is added.
    EXPECT_EQ(lookupKeys("f", {Value(0.5), Value(3.0), Value(100.25)}).size(), 1u);
    // Different function, count or value tag.
    EXPECT_NE(storageKey("sine", args), storageKey("gauss", args));
    EXPECT_NE(storageKey("f", {Value(1)}), storageKey("f", {Value(1.0)}));
    EXPECT_NE(storageKey("f", {Value(1)}), storageKey("f", {Value(true)}));
    EXPECT_NE(storageKey("f", std::vector<Value>{}), storageKey("f", {Value(0)}));
}

TEST(GeneratorCallKey, NeighboursWithin2ToTheMinus52AreProbed) {
    // Values on both sides of a bucket edge, which lies half way between two
    // multiples of 2^-32.
    const double edge = (12345.0 + 0.5) / 4294967296.0;
    const double below = std::nextafter(edge, 0.0);
    ASSERT_LT(std::fabs(edge - below), std::ldexp(1.0, -52));
    EXPECT_TRUE(found({Value(below)}, {Value(edge)}));
    EXPECT_TRUE(found({Value(edge)}, {Value(below)}));

    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    for (int i = 0; i < 20000; ++i) {
        // Even rounds land exactly on a bucket edge, which random values would rarely hit.
        const double x = i % 2
                             ? value(rng)
                             : std::ldexp(std::floor(value(rng) * 1e6), -20) + std::ldexp(1.0, -33);
        for (double y : {std::nextafter(x, 10.0), std::nextafter(x, -10.0),
                         std::nextafter(std::nextafter(x, 10.0), 10.0)}) {
            // Above magnitude 1 adjacent doubles are at least 2^-52 apart, so such samples are
            // skipped.
            if (std::fabs(x - y) < std::ldexp(1.0, -52)) {
                ASSERT_TRUE(found({Value(y)}, {Value(x)})) << x << " " << y;
            }
        }
    }
}

TEST(GeneratorCallKey, ManyBorderlineDoublesFallBackToAScan) {
    // An edge value doubles the keys: six give 2^6 = 64, the limit; seven would give 128.
    const double edge = 0.5 / 4294967296.0;
    EXPECT_EQ(lookupKeys("f", std::vector<Value>(6, Value(edge))).size(), 64u);
    EXPECT_TRUE(lookupKeys("f", std::vector<Value>(7, Value(edge))).empty());
}

}  // namespace
}  // namespace tarvek::detail
