/*
 * Tests NodeBlocks in both counting modes through the allocate and deallocate of its
 * memory_resource base, judging it mainly by blockCount. cutPieces takes a fixed mix of pieces and
 * checks them; the tests then give these back in a chosen order and compare how many blocks
 * remain. With counting on, the count must fall to the one block being cut, while with counting
 * off it must not move. The last test puts a BlockSource in place first and follows the bytes it
 * holds and how long it lives.
 */
#include "frontend/node_blocks.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek::detail {
namespace {

// Keeps size and alignment beside the address because deallocate has to be given the same values
// as allocate.
struct Piece {
    void* at;
    std::size_t bytes;
    std::size_t alignment;
};

// Pieces of mixed sizes and alignments, each filled, none overlapping.
std::vector<Piece> cutPieces(NodeBlocks& blocks, std::size_t count) {
    // Alignments below that of a pointer are raised to it. With counting on and 8-byte pointers, a
    // 1-byte piece at offset 0 leaves the free part at 1; the next piece needs 8 bytes for its
    // owner word, so it starts at 16 with that word at 8.
    constexpr std::pair<std::size_t, std::size_t> kShapes[] = {{176, 8}, {80, 16}, {1, 1}, {24, 8},
                                                               {120, 16}, {7, 4}};
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [bytes, alignment] = kShapes[i % std::size(kShapes)];
        void* at = blocks.allocate(bytes, alignment);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignment, 0u) << i;
        std::memset(at, static_cast<int>(i & 0xFF), bytes);
        pieces.push_back({at, bytes, alignment});
    }
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    for (const auto& p : pieces) {
        const auto start = reinterpret_cast<std::uintptr_t>(p.at);
        ranges.emplace_back(start, start + p.bytes);
    }
    // Once sorted by start, only neighbours need comparing. Ends are exclusive and may equal the
    // next start, as uncounted pieces can lie directly against each other.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        EXPECT_LE(ranges[i - 1].second, ranges[i].first) << "pieces overlap";
    }
    return pieces;
}

TEST(NodeBlocks, CountedBlocksGoBackWhenTheirLastPieceDoes) {
    NodeBlocks blocks(NodeBlocks::Counting::on);
    auto pieces = cutPieces(blocks, 5000);
    const std::size_t held = blocks.blockCount();
    // Several blocks are needed, or the fall to one below would show little.
    ASSERT_GT(held, 3u);
    // Given back oldest first, as a tree released from its first statement:
    // the blocks behind the one being cut go one after another.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        blocks.deallocate(pieces[i].at, pieces[i].bytes, pieces[i].alignment);
    }
    EXPECT_EQ(blocks.blockCount(), 1u) << "the block being cut stays";
    // ... and is cut again from its start.
    void* again = blocks.allocate(176, 8);
    EXPECT_EQ(blocks.blockCount(), 1u);
    // Brings the block's live count back to zero, so the second pass starts cutting from its
    // beginning again.
    blocks.deallocate(again, 176, 8);

    // Newest first works the same.
    pieces = cutPieces(blocks, 5000);
    // The block being cut now empties first and is only rewound; each older block is released when
    // its own last piece goes. The index is tested before it is decremented, so it does not wrap
    // at zero.
    for (std::size_t i = pieces.size(); i-- > 0;) {
        blocks.deallocate(pieces[i].at, pieces[i].bytes, pieces[i].alignment);
    }
    EXPECT_EQ(blocks.blockCount(), 1u);
}

TEST(NodeBlocks, PiecesLargerThanABlockGetOneOfTheirOwn) {
    for (const auto counting : {NodeBlocks::Counting::on, NodeBlocks::Counting::off}) {
        NodeBlocks blocks(counting);
        void* small = blocks.allocate(64, 8);
        // Three blocks' worth cannot fit the usual payload, so newBlock makes a larger block and
        // current_ stays on the first one.
        const std::size_t large = NodeBlocks::kBlockBytes * 3;
        void* big = blocks.allocate(large, 64);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 64, 0u);
        std::memset(big, 1, large);
        EXPECT_EQ(blocks.blockCount(), 2u);
        // The block being cut goes on after the large piece.
        void* next = blocks.allocate(64, 8);
        EXPECT_EQ(blocks.blockCount(), 2u);
        blocks.deallocate(big, large, 64);
        // Counted, the large block loses its only piece and is not the one being cut, so it goes
        // at once. Uncounted, deallocate does nothing and both blocks stay.
        EXPECT_EQ(blocks.blockCount(), counting == NodeBlocks::Counting::on ? 1u : 2u);
        blocks.deallocate(small, 64, 8);
        blocks.deallocate(next, 64, 8);
    }
}

TEST(NodeBlocks, UncountedPiecesStayUntilTheMemoryGoes) {
    NodeBlocks blocks(NodeBlocks::Counting::off);
    auto pieces = cutPieces(blocks, 5000);
    const std::size_t held = blocks.blockCount();
    for (const auto& p : pieces) {
        blocks.deallocate(p.at, p.bytes, p.alignment);
    }
    EXPECT_EQ(blocks.blockCount(), held);
    // Uncounted pieces pack tighter: no owner word in front of each.
    NodeBlocks counted(NodeBlocks::Counting::on);
    // The same sequence of pieces is cut, so only the owner words differ. These pieces are never
    // given back; the destructor frees their blocks. Both modes may round up to the same number of
    // blocks, so equality is allowed.
    cutPieces(counted, 5000);
    EXPECT_LE(held, counted.blockCount());
}

TEST(NodeBlocks, BlocksComeFromTheCompilationsSourceAndGoBackToIt) {
    auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    std::weak_ptr<BlockSource> watch = source;
    {
        // Must come before the NodeBlocks, whose constructor picks up the current source once and
        // keeps it.
        const BlockSourceScope scope(source);
        NodeBlocks blocks(NodeBlocks::Counting::on);
        auto pieces = cutPieces(blocks, 20000);  // some two dozen blocks
        EXPECT_GE(source->heldBytes(), blocks.blockCount() * NodeBlocks::kBlockBytes);
        EXPECT_GT(source->mappedBytes(), 0u);
        for (const auto& p : pieces) {
            blocks.deallocate(p.at, p.bytes, p.alignment);
        }
        EXPECT_EQ(source->heldBytes(), NodeBlocks::kBlockBytes) << "the block being cut";
        // Drops the test's own share while a block is still held; that block has to go back to
        // this source later.
        source.reset();
        EXPECT_FALSE(watch.expired()) << "the memory keeps its source";
    }
    // The NodeBlocks destructor returns its last block before its share of the source goes, and
    // with that share the source itself.
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace tarvek::detail
