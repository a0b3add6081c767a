/*
 * Checks which indices a tracker accepts and where its search for a free index lands. Each test
 * builds its own trackers, so no state passes between tests. Within a test the order matters, as
 * earlier claims decide later results.
 */
#include "waveform/table/wave_index_tracker.hpp"

#include <gtest/gtest.h>

#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {
namespace {

// Claims through assignAuto, which leaves the search start alone, and gives back the exception
// text, or an empty string when the claim succeeds.
std::string failureOf(WaveIndexTracker& tracker, int index) {
    try {
        tracker.assignAuto(index);
    } catch (const WavetableException& e) {
        return e.what();
    }
    return "";
}

TEST(WaveIndexTracker, ClaimsIndicesInsideTheTableOnce) {
    WaveIndexTracker tracker(16000);
    EXPECT_EQ(tracker.assign(3), 3);
    EXPECT_EQ(tracker.assignAuto(15999), 15999);
    struct Case {
        int index;
        const char* message;
    };
    // 3 was claimed above; 16000 equals the table size and is the first index too high, just past
    // the accepted 15999.
    const Case refused[] = {
        {3, "waveform index already used"},
        {16000, "waveform index exceeds wavetable size"},
        {INT32_MAX, "waveform index exceeds wavetable size"},
        {-1, "waveform index exceeds wavetable size"},
        {INT32_MIN, "waveform index exceeds wavetable size"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(failureOf(tracker, c.index), c.message) << c.index;
    }
    EXPECT_EQ(tracker.usedWaveIndices(), (std::set<int>{3, 15999}));
    EXPECT_STREQ(WavetableException("").what(), "Wavetable Exception");
}

TEST(WaveIndexTracker, NextAutoIndexAndGaps) {
    WaveIndexTracker empty(10);
    EXPECT_EQ(empty.getNextAutoIndex(), 0);
    EXPECT_FALSE(empty.hasGaps());

    WaveIndexTracker dense(10);
    for (int i : {0, 1, 2}) {
        dense.assignAuto(i);
    }
    // The search steps over the taken 0, 1 and 2 and stops at 3, above the highest claim, so there
    // is no gap.
    EXPECT_EQ(dense.getNextAutoIndex(), 3);
    EXPECT_FALSE(dense.hasGaps());

    WaveIndexTracker sparse(10);
    sparse.assignAuto(0);
    sparse.assignAuto(5);
    EXPECT_EQ(sparse.getNextAutoIndex(), 1);
    EXPECT_TRUE(sparse.hasGaps());
    // The start only moves forward until an explicit assignment resets it.
    sparse.assignAuto(1);
    EXPECT_EQ(sparse.getNextAutoIndex(), 2);
    sparse.assign(7);
    // assign(7) put the start back to 0; the search passes 0 and 1 and stops at 2, below the taken
    // 5 and 7.
    EXPECT_EQ(sparse.getNextAutoIndex(), 2);
}

}  // namespace
}  // namespace tarvek
