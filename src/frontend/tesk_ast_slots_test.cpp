/*
 * Exercises CompactSlots with owning pointers, both in its inline room and in a heap array. Each
 * container is turned into a list of plain numbers and compared with the list expected for its
 * count, so a lost, repeated or reordered entry shows up.
 */
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/tesk_ast_slots.hpp"

namespace tarvek {
namespace {

using Slots = CompactSlots<std::unique_ptr<int>>;

// An absent entry reads as -1, which slotsOf never stores as a value.
std::vector<int> valuesOf(const Slots& slots) {
    std::vector<int> values;
    for (const auto& entry : slots) {
        values.push_back(entry ? *entry : -1);
    }
    return values;
}

// Leaves each third entry absent: a count of 5 gives 0, 1, absent, 3, 4.
Slots slotsOf(int count) {
    Slots slots;
    for (int i = 0; i < count; ++i) {
        slots.push_back(i % 3 == 2 ? nullptr : std::make_unique<int>(i));
    }
    return slots;
}

std::vector<int> expectedOf(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(i % 3 == 2 ? -1 : i);
    }
    return values;
}

// Inside the object (up to two entries) and on the heap alike: moves, swaps
// and assignments keep every entry once, and nothing leaks (the sanitized
// build checks).
TEST(CompactSlots, EntriesSurviveMovesSwapsAndGrowth) {
    // Counts up to 2 stay inline, 3 forces the first array of 4, 5 grows it to 8, and 40 goes
    // through 16 and 32 to 64.
    for (int count : {0, 1, 2, 3, 5, 40}) {
        Slots slots = slotsOf(count);
        EXPECT_EQ(valuesOf(slots), expectedOf(count)) << count;
        Slots moved(std::move(slots));
        // Reading the source after the move is deliberate: it must be left empty.
        EXPECT_TRUE(slots.empty());
        EXPECT_EQ(valuesOf(moved), expectedOf(count)) << count;
        // 0 and 2 are inline and 7 is on the heap, so swaps cover each pairing of storage.
        for (int other : {0, 2, 7}) {
            Slots second = slotsOf(other);
            second.swap(moved);
            EXPECT_EQ(valuesOf(second), expectedOf(count)) << count << " " << other;
            EXPECT_EQ(valuesOf(moved), expectedOf(other)) << count << " " << other;
            moved = std::move(second);
            EXPECT_EQ(valuesOf(moved), expectedOf(count)) << count << " " << other;
        }
        std::vector<std::unique_ptr<int>> source;
        source.push_back(std::make_unique<int>(9));
        source.push_back(nullptr);
        source.push_back(std::make_unique<int>(8));
        // Move iterators are needed because push_back takes only rvalues.
        moved.assign(std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
        EXPECT_EQ(valuesOf(moved), (std::vector<int>{9, -1, 8}));
        moved.clear();
        EXPECT_TRUE(moved.empty());
    }
    Slots absent(5);
    EXPECT_EQ(valuesOf(absent), (std::vector<int>(5, -1)));
    EXPECT_EQ(sizeof(Slots), 3 * sizeof(void*));
}

}  // namespace
}  // namespace tarvek
