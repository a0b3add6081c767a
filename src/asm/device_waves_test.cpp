/*
 * Checks the list of optional names in both of its forms, the bare length and the vector of
 * entries. Results are mostly compared with a plain vector of optionals, so the tests see the
 * entries and not which form holds them. The cases cover size and iteration, naming and clearing
 * entries, index checks, and who owns the entries after copies and moves.
 */
#include "asm/device_waves.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "asm/node.hpp"

namespace tarvek {
namespace {

using Names = std::vector<std::optional<std::string>>;

TEST(DeviceWaves, ListsWithoutNamesAreOneWord) {
    static_assert(sizeof(DeviceWaves) == sizeof(void*));
    // Most placeholders name no waveform; a node stays within a 320-byte
    // heap block together with its shared pointer's count.
    EXPECT_LE(sizeof(Node), 288u);

    const DeviceWaves none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());

    const DeviceWaves three(3);
    EXPECT_EQ(three.size(), 3u);
    // Compares three empty optionals with a list that has no vector to read them from.
    EXPECT_EQ(three, Names(3));
    std::size_t visited = 0;
    for (const auto& entry : three) {
        EXPECT_FALSE(entry.has_value());
        ++visited;
    }
    EXPECT_EQ(visited, 3u);
    EXPECT_THROW((void)three.at(3), std::out_of_range);
}

TEST(DeviceWaves, SetNamesOneEntryAndChecksTheIndex) {
    DeviceWaves waves(3);
    waves.set(0, std::nullopt);  // nothing to name: stays a length
    EXPECT_EQ(waves, Names(3));
    waves.set(1, "w");
    EXPECT_EQ(waves, (Names{std::nullopt, "w", std::nullopt}));
    EXPECT_EQ(waves.at(1), "w");
    // The list keeps its vector after its one name is cleared, yet must still equal three empty
    // entries.
    waves.set(1, std::nullopt);
    EXPECT_EQ(waves, Names(3));
    EXPECT_THROW(waves.set(3, "x"), std::out_of_range);
    // An empty list has no valid index, so even 0 is refused.
    EXPECT_THROW(DeviceWaves().set(0, "x"), std::out_of_range);
    EXPECT_EQ(waves.size(), 3u);
}

TEST(DeviceWaves, CopiesAreIndependentAndMovesLeaveAnEmptyList) {
    DeviceWaves original{std::nullopt, "a"};
    DeviceWaves copy = original;
    // Would change the original too if the copy shared its vector.
    copy.set(0, "b");
    EXPECT_EQ(original, (Names{std::nullopt, "a"}));
    EXPECT_EQ(copy, (Names{"b", "a"}));
    copy = original;
    EXPECT_EQ(copy, original);
    copy = copy;  // NOLINT: self-assignment keeps the entries
    EXPECT_EQ(copy, original);

    DeviceWaves moved = std::move(copy);
    EXPECT_EQ(moved, original);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from list is empty
    // Moves a bare length over a named list, which has to free its vector first.
    moved = DeviceWaves(2);
    EXPECT_EQ(moved, Names(2));

    DeviceWaves assigned;
    assigned.assign(2, "x");
    EXPECT_EQ(assigned, (Names{"x", "x"}));
    assigned.assign(4, std::nullopt);
    EXPECT_EQ(assigned, Names(4));
    EXPECT_EQ(DeviceWaves(Names{std::nullopt, "z"}).toVector(), (Names{std::nullopt, "z"}));
    EXPECT_FALSE(DeviceWaves(2) == DeviceWaves(3));
}

}  // namespace
}  // namespace tarvek
