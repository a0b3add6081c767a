#include "waveform/table/fifo_allocation.hpp"

#include <gtest/gtest.h>

#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {
namespace {

struct Expected {
    uint32_t address;
    bool preloaded;
};

void expectSlots(const std::vector<FifoSlot>& slots, const std::vector<Expected>& expected) {
    ASSERT_EQ(slots.size(), expected.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_TRUE(slots[i].placed) << "slot " << i;
        EXPECT_EQ(slots[i].globalAddress, expected[i].address) << "slot " << i;
        EXPECT_EQ(slots[i].preloaded, expected[i].preloaded) << "slot " << i;
    }
}

TEST(FifoAllocation, WorkedExampleWith4096ByteLines) {
    // x1 (fixed), x2, x3, x4 (fixed) in used-list order.
    std::vector<FifoSlot> slots{{true, 10240}, {false, 1024}, {false, 20032}, {true, 512}};
    const uint32_t next = allocateFifo(slots, {1048576, 4096, 4, 2, 64}, 0);
    expectSlots(slots, {{0, true}, {12800, false}, {16384, true}, {12288, true}});
    EXPECT_EQ(next, 36416u);
}

TEST(FifoAllocation, WorkedExampleWith48ByteLines) {
    // Blocks above one line start on multiples of 96 bytes, rounded by
    // division: 256 -> 288, 416 -> 480.
    std::vector<FifoSlot> slots{{true, 192}, {false, 128}, {false, 1024}, {true, 64}};
    const uint32_t next = allocateFifo(slots, {393216, 48, 8192, 2, 64}, 0);
    expectSlots(slots, {{0, true}, {288, true}, {480, true}, {192, true}});
    EXPECT_EQ(next, 1504u);
}

TEST(FifoAllocation, EmptyWaveformsGetNoBlock) {
    std::vector<FifoSlot> slots{{false, 0}, {true, 0}};
    EXPECT_EQ(allocateFifo(slots, {1048576, 4096, 4, 2, 64}, 777), 777u);
    EXPECT_FALSE(slots[0].placed);
    EXPECT_FALSE(slots[1].placed);
}

TEST(FifoAllocation, FixedWaveformsStartOnALineAndTheRestReloadAroundThem) {
    // Four lines. The fixed 512-byte block cannot join a line on an empty
    // line table and starts at the base rounded up to a line (line 1). The
    // first 8192-byte block takes lines 2 and 3; the second finds no pair of
    // free lines and reloads clear of line 1; the last block goes back to the
    // free line 0 in an earlier gap.
    std::vector<FifoSlot> slots{{true, 512}, {false, 8192}, {false, 8192}, {false, 4096}};
    const uint32_t next = allocateFifo(slots, {16384, 4096, 4, 2, 64}, 100);
    expectSlots(slots, {{4096, true}, {8192, true}, {24576, false}, {16384, true}});
    EXPECT_EQ(next, 32768u);
}

TEST(FifoAllocation, ReportsExhaustedAddressSpace) {
    std::vector<FifoSlot> fixedTooLarge{{true, 4096}};
    try {
        allocateFifo(fixedTooLarge, {1048576, 4096, 4, 2, 64}, 0xFFFFF800u);
        FAIL() << "no exception";
    } catch (const WavetableException& e) {
        EXPECT_STREQ(e.what(),
                     "Waveform allocation error: Waveforms requiring fixed allocation exceed "
                     "cache memory size");
    }
    std::vector<FifoSlot> placedThenFull{{false, 1024}, {false, 8192}};
    try {
        allocateFifo(placedThenFull, {1048576, 4096, 4, 2, 64}, 0xFFFFE000u);
        FAIL() << "no exception";
    } catch (const WavetableException& e) {
        EXPECT_STREQ(e.what(), "Waveform allocation error: Out of memory");
    }
    EXPECT_TRUE(placedThenFull[0].placed);
    EXPECT_EQ(placedThenFull[0].globalAddress, 0xFFFFE000u);
    EXPECT_FALSE(placedThenFull[1].placed);
    std::vector<FifoSlot> one{{false, 64}};
    try {
        allocateFifo(one, {1048576, 0, 4, 2, 64}, 0);
        FAIL() << "no exception";
    } catch (const WavetableException& e) {
        EXPECT_STREQ(e.what(), "Waveform allocation error: the cache line size of the device is 0");
    }
}

}  // namespace
}  // namespace tarvek
