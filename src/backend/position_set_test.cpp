#include "backend/position_set.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "backend/register_positions.hpp"

namespace tarvek {
namespace {

TEST(PositionSet, PredecessorAgreesWithAnOrderedSet) {
    for (const std::size_t universe : {1u, 63u, 64u, 65u, 4097u, 300000u}) {
        PositionSet set(universe);
        std::mt19937 rng(static_cast<unsigned>(universe));
        for (int round = 0; round < 3; ++round) {
            std::set<std::size_t> reference;
            for (std::size_t n = 0; n < 1 + universe / 50; ++n) {
                const std::size_t p = rng() % universe;
                set.insert(p);
                reference.insert(p);
            }
            for (int probe = 0; probe < 2000; ++probe) {
                const std::size_t p =
                    probe < 2 ? (probe == 0 ? 0 : universe - 1) : rng() % universe;
                const auto above = reference.upper_bound(p);
                const std::int64_t expected =
                    above == reference.begin() ? -1 : static_cast<std::int64_t>(*std::prev(above));
                ASSERT_EQ(set.predecessor(p), expected) << "universe " << universe << " at " << p;
            }
            set.clear();
            ASSERT_EQ(set.predecessor(universe - 1), -1);
        }
    }
}

TEST(RegisterPositions, DenseAndSparseNumbers) {
    for (const std::int32_t scale : {1, 1 << 28}) {
        const std::vector<RegisterPositions::Occurrence> occurrences{
            {3 * scale, 0, 1}, {1 * scale, 1, 0}, {3 * scale, 4, 2}};
        const RegisterPositions positions(occurrences);
        ASSERT_EQ(positions.size(), 2u);
        EXPECT_EQ(positions.number(0), scale);
        EXPECT_EQ(positions.idOf(3 * scale), 1);
        EXPECT_EQ(positions.idOf(2), -1);
        EXPECT_EQ(positions.idOf(-1), -1);
        ASSERT_EQ(positions.positionsOf(3 * scale).size(), 2u);
        EXPECT_EQ(positions.positionsOf(3 * scale)[1], 4);
        EXPECT_EQ(positions.tags(1)[1], 2);
        EXPECT_TRUE(positions.positionsOf(7).empty());
    }
}

}  // namespace
}  // namespace tarvek
