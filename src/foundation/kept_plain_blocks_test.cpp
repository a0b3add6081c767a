/*
 * Checks how plain blocks are kept for reuse after they are given back: a kept block serves a
 * later request of about its length, the kept total stays within kKeptPlainBlockBytes, and two
 * threads never hold one block at once. Each test begins and ends by dropping the kept blocks,
 * because its counts would otherwise include what another test left behind.
 */
#include "foundation/kept_plain_blocks.hpp"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/compiler_limits.hpp"

namespace tarvek::detail {
namespace {

constexpr std::size_t kKiB = 1024;

TEST(KeptPlainBlocks, ABlockGivenBackServesTheNextRequestOfAboutItsSizeWithItsPages) {
    dropKeptPlainBlocks();
    const PlainBlock first = takePlainBlock(100 * kKiB + 1);
    ASSERT_NE(first.start, nullptr);
    EXPECT_GE(first.bytes, 100 * kKiB + 1);
    // The length is a whole number of 4096-byte units, so for a request of 102,401 bytes the
    // smallest that passes both checks is 106,496.
    EXPECT_EQ(first.bytes % 4096, 0u);
    // Filling the full reported length shows that all of it is writable, and leaves a mark by
    // which the same pages are recognised below.
    std::memset(first.start, 0x5A, first.bytes);
    givePlainBlock(first);
    EXPECT_EQ(keptPlainBlockCount(), 1u);
    EXPECT_EQ(keptPlainBlockBytes(), first.bytes);

    // Less than half its length: a fresh mapping, the kept block waits.
    const PlainBlock small = takePlainBlock(first.bytes / 2 - 4096);
    ASSERT_NE(small.start, nullptr);
    EXPECT_NE(small.start, first.start);
    EXPECT_EQ(keptPlainBlockCount(), 1u);
    // More than its length: fresh too.
    const PlainBlock large = takePlainBlock(first.bytes + 1);
    EXPECT_NE(large.start, first.start);

    // About its size: the kept block, contents and all.
    const PlainBlock again = takePlainBlock(first.bytes - 8 * kKiB);
    EXPECT_EQ(again.start, first.start);
    // The block reports its full length although 8 KiB less was asked for, so giving it back later
    // loses nothing.
    EXPECT_EQ(again.bytes, first.bytes);
    EXPECT_EQ(static_cast<unsigned char*>(again.start)[first.bytes - 1], 0x5A);
    EXPECT_EQ(keptPlainBlockCount(), 0u);

    // The block expected to win goes back first, so neither taking the newest nor taking the
    // longest would pass.
    givePlainBlock(again);
    givePlainBlock(small);
    givePlainBlock(large);
    // The shortest that fits is taken.
    const PlainBlock shortest = takePlainBlock(100 * kKiB);
    EXPECT_EQ(shortest.start, first.start);
    givePlainBlock(shortest);
    dropKeptPlainBlocks();
    EXPECT_EQ(keptPlainBlockBytes(), 0u);
}

TEST(KeptPlainBlocks, KeptBytesStayWithinTheirBoundTheOldestGoingFirst) {
    dropKeptPlainBlocks();
    constexpr std::size_t kBlock = 256 * kKiB;
    std::vector<PlainBlock> blocks;
    // Two blocks more than the bound holds, all taken before the first goes back, so that none is
    // a reused one.
    for (std::size_t i = 0; i < kKeptPlainBlockBytes / kBlock + 2; ++i) {
        blocks.push_back(takePlainBlock(kBlock));
        ASSERT_NE(blocks.back().start, nullptr);
    }
    for (const PlainBlock& block : blocks) {
        givePlainBlock(block);
        EXPECT_LE(keptPlainBlockBytes(), kKeptPlainBlockBytes);
    }
    // Equality needs the bound to be a multiple of 256 KiB and each block to be exactly that long.
    EXPECT_EQ(keptPlainBlockBytes(), kKeptPlainBlockBytes);
    // The last ones given back are the ones kept.
    std::vector<void*> taken;
    for (std::size_t i = 0; i < kKeptPlainBlockBytes / kBlock; ++i) {
        taken.push_back(takePlainBlock(kBlock).start);
    }
    // Blocks 0 and 1 were pushed out by the last two; the others may come back in any order, hence
    // the search.
    for (std::size_t i = 2; i < blocks.size(); ++i) {
        EXPECT_NE(std::find(taken.begin(), taken.end(), blocks[i].start), taken.end()) << i;
    }
    for (void* start : taken) {
        givePlainBlock(PlainBlock{start, kBlock});
    }

    // Longer than the bound: never kept.
    const PlainBlock huge = takePlainBlock(kKeptPlainBlockBytes + 1);
    ASSERT_NE(huge.start, nullptr);
    givePlainBlock(huge);
    EXPECT_LE(keptPlainBlockBytes(), kKeptPlainBlockBytes);
    // The oversized block must not push out the kept ones either, so the count is still the full
    // one.
    EXPECT_EQ(keptPlainBlockCount(), kKeptPlainBlockBytes / kBlock);
    dropKeptPlainBlocks();

    // Absurd lengths are refused, not wrapped.
    EXPECT_EQ(takePlainBlock(SIZE_MAX).start, nullptr);
    EXPECT_EQ(takePlainBlock(0).start, nullptr);
}

TEST(KeptPlainBlocks, ThreadsTakeAndGiveAtOnceWithoutSharingABlock) {
    dropKeptPlainBlocks();
    auto work = [](unsigned char mark) {
        for (int round = 0; round < 200; ++round) {
            const PlainBlock block = takePlainBlock(64 * kKiB);
            ASSERT_NE(block.start, nullptr);
            auto* const bytes = static_cast<unsigned char*>(block.start);
            std::memset(bytes, mark, block.bytes);
            // Lets the other thread run between the write and the checks, where a shared block
            // would show the wrong mark.
            std::this_thread::yield();
            ASSERT_EQ(bytes[0], mark);
            ASSERT_EQ(bytes[block.bytes - 1], mark);
            givePlainBlock(block);
        }
    };
    std::thread other(work, 1);
    work(2);
    other.join();
    // Each thread holds at most one block at a time, so two blocks are enough for both.
    EXPECT_LE(keptPlainBlockCount(), 2u);
    dropKeptPlainBlocks();
}

}  // namespace
}  // namespace tarvek::detail
