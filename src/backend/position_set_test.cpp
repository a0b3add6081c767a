/*
 * Checks PositionSet and RegisterPositions against standard containers that give the same answers
 * more slowly. The set is compared with a std::set filled with the same random positions, the
 * grouping with a std::map fed by the same walk. Generators are seeded with the universe size, so
 * a failing run repeats.
 */
#include "backend/position_set.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "backend/register_positions.hpp"

namespace tarvek {
namespace {

TEST(PositionSet, PredecessorAgreesWithAnOrderedSet) {
    // Sizes around the 64-bit word edge and deeper trees: 63 needs one word, 64 already two (64 /
    // 64 + 1) and so a second level, 4097 three levels, 300000 four.
    for (const std::size_t universe : {1u, 63u, 64u, 65u, 4097u, 300000u}) {
        PositionSet set(universe);
        std::mt19937 rng(static_cast<unsigned>(universe));
        // One set serves all rounds, so a bit that clear() left behind would surface as a wrong
        // predecessor in the next round.
        for (int round = 0; round < 3; ++round) {
            std::set<std::size_t> reference;
            for (std::size_t n = 0; n < 1 + universe / 50; ++n) {
                const std::size_t p = rng() % universe;
                set.insert(p);
                reference.insert(p);
            }
            for (int probe = 0; probe < 2000; ++probe) {
                // The first two probes are fixed on the ends of the universe, which random draws
                // could miss.
                const std::size_t p =
                    probe < 2 ? (probe == 0 ? 0 : universe - 1) : rng() % universe;
                // upper_bound finds the first member above p, so the one before it is the largest
                // at or below p; begin() means there is none.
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
    // Scale 1 has highest number 3 and takes the direct table; 1 << 28 makes it 805306368, far
    // above 4 * 3 + 4096, so ids come from binary search.
    for (const std::int32_t scale : {1, 1 << 28}) {
        // The larger number comes first, yet must get id 1, since ids follow number order and not
        // first appearance.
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

// The grouping against a plain map of number to positions: dense and sparse
// numbers, none at all, the largest register number, and a build without
// tags.
TEST(RegisterPositions, CollectGroupsLikeAMapOfNumbers) {
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    // The empty case and those with `largest` take the sorted path, the others the direct table.
    const std::vector<std::vector<std::int32_t>> cases{
        {},
        {0},
        {largest},
        {5, 1, 5, 0, 2, 2, 5, 7},
        {largest, 3, largest - 1, 3, 1 << 20},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const auto& numbers = cases[c];
        // Two occurrences per position at times, positions ascending.
        const auto walk = [&](const auto& emit) {
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                emit(numbers[i], static_cast<std::int32_t>(i / 2),
                     static_cast<std::uint8_t>(i % 3));
            }
        };
        std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::uint8_t>>> reference;
        walk([&](std::int32_t n, std::int32_t p, std::uint8_t t) { reference[n].push_back({p, t}); });
        for (const bool withTags : {true, false}) {
            const auto grouped = RegisterPositions::collect(walk, withTags);
            ASSERT_EQ(grouped.size(), reference.size()) << "case " << c;
            std::size_t id = 0;
            // The map iterates in ascending number order, so a running counter gives the expected
            // id.
            for (const auto& [number, occurrences] : reference) {
                ASSERT_EQ(grouped.number(id), number) << "case " << c;
                ASSERT_EQ(grouped.idOf(number), static_cast<std::int64_t>(id)) << "case " << c;
                const auto positions = grouped.positions(id);
                ASSERT_EQ(positions.size(), occurrences.size()) << "case " << c;
                for (std::size_t k = 0; k < positions.size(); ++k) {
                    EXPECT_EQ(positions[k], occurrences[k].first) << "case " << c;
                    if (withTags) {
                        EXPECT_EQ(grouped.tags(id)[k], occurrences[k].second) << "case " << c;
                    }
                }
                ++id;
            }
            EXPECT_EQ(grouped.idOf(-1), -1);
            EXPECT_TRUE(grouped.positionsOf(6).empty());  // no case has 6
        }
    }
}

}  // namespace
}  // namespace tarvek
