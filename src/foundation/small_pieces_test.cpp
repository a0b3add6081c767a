#include "foundation/small_pieces.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/block_source.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/pool_allocator.hpp"
#include "foundation/sample_allocator.hpp"

namespace tarvek {
namespace {

constexpr std::size_t kKiB = 1024;

std::uintptr_t address(const void* at) {
    return reinterpret_cast<std::uintptr_t>(at);
}

// The memory of one compilation, current on this thread while it lives.
struct Compilation {
    std::shared_ptr<BlockSource> source = std::make_shared<BlockSource>();
    BlockSourceScope scope{source};
};

SampleVector<double> ramp(std::size_t n) {
    SampleVector<double> v(n);
    std::iota(v.begin(), v.end(), 0.0);
    return v;
}

TEST(SmallPieces, EverySizeFitsItsClassWithLittleWaste) {
    for (std::size_t bytes = 1; bytes <= SmallPieces::kLargestPieceBytes; ++bytes) {
        const std::size_t c = SmallPieces::classOf(bytes);
        ASSERT_LT(c, SmallPieces::kClassCount) << bytes;
        const std::size_t served = SmallPieces::classBytes(c);
        ASSERT_GE(served, bytes) << bytes;
        ASSERT_EQ(served % SmallPieces::kAlignment, 0u) << bytes;
        // The class below is too small: the class is the tightest.
        if (c > 0) {
            ASSERT_LT(SmallPieces::classBytes(c - 1), bytes) << bytes;
        }
        // At most an eighth and the header's 16 bytes.
        ASSERT_LE(served - bytes, 16 + (served - 16) / 8) << bytes;
    }
    EXPECT_EQ(SmallPieces::classOf(SmallPieces::kLargestPieceBytes), SmallPieces::kClassCount - 1);
    // A power of two behind a 16-byte header (a buffer of 1,024 samples or
    // marker bytes) wastes nothing; so does a fine size.
    for (std::size_t bytes = 16; bytes < SmallPieces::kLargestPieceBytes; bytes *= 2) {
        EXPECT_EQ(SmallPieces::classBytes(SmallPieces::classOf(bytes + 16)), bytes + 16);
    }
    for (std::size_t bytes = 16; bytes <= 256; bytes += 16) {
        EXPECT_EQ(SmallPieces::classBytes(SmallPieces::classOf(bytes)), bytes);
    }
}

TEST(SmallPieces, PiecesAreCutFromChunksAndReusedByClassOnTheCompilationsThread) {
    // Each row: a request and the size it is served in.
    const struct {
        std::size_t bytes;
        std::size_t served;
    } rows[] = {{0, 16},           {1, 16},           {17, 32},
                {257, 272},        {1000, 1040},      {1041, 1168},
                {4097, 4112},      {32 * kKiB, 32 * kKiB + 16},
                {64 * kKiB + 16, 64 * kKiB + 16}};
    for (const bool huge : {false, true}) {
        const Compilation c;
        if (huge) {
            c.source->preferHugePages();
        }
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << "huge " << huge << ", bytes " << row.bytes);
            auto* const a = static_cast<unsigned char*>(c.source->allocateSmall(row.bytes));
            auto* const b = static_cast<unsigned char*>(c.source->allocateSmall(row.bytes));
            EXPECT_EQ(address(a) % BlockSource::kSmallAlignment, 0u);
            std::memset(a, 0x11, row.served);
            std::memset(b, 0x22, row.served);
            EXPECT_TRUE(address(b) >= address(a) + row.served ||
                        address(a) >= address(b) + row.served);
            EXPECT_EQ(a[row.served - 1], 0x11);
            c.source->deallocateSmall(a, row.bytes);
            // The next request of the same class gets the piece back.
            EXPECT_EQ(c.source->allocateSmall(row.served), a);
            c.source->deallocateSmall(a, row.served);
            c.source->deallocateSmall(b, row.bytes);
        }
        // Every chunk is a block of the source: on huge pages in its mappings.
        EXPECT_EQ(c.source->heldBytes(), c.source->smallChunkBytes());
        EXPECT_GT(c.source->heldBytes(), 0u);
        EXPECT_EQ(c.source->mappedBytes() > 0, huge);
    }
    BlockSource source;
    void* const largest = source.allocateSmall(BlockSource::kLargestSmallBytes);
    std::memset(largest, 0x33, BlockSource::kLargestSmallBytes);
    source.deallocateSmall(largest, BlockSource::kLargestSmallBytes);
    EXPECT_THROW(source.allocateSmall(BlockSource::kLargestSmallBytes + 1),
                 std::bad_array_new_length);
}

TEST(SmallPieces, TheRestOfAChunkServesSmallerClasses) {
    const Compilation c;
    // About 48 KiB of the first 64 KiB chunk taken, a 32 KiB piece opens a
    // second chunk: the first one's last 16 KiB wait for pieces of their size.
    auto* const first = static_cast<std::byte*>(c.source->allocateSmall(32 * kKiB));
    c.source->allocateSmall(16 * kKiB);
    c.source->allocateSmall(32 * kKiB);
    const std::size_t held = c.source->heldBytes();
    EXPECT_EQ(held, kFirstSmallChunkBytes + kFirstSmallChunkBytes);
    const std::size_t used = SmallPieces::classBytes(SmallPieces::classOf(32 * kKiB)) +
                             SmallPieces::classBytes(SmallPieces::classOf(16 * kKiB));
    const std::size_t rest = kFirstSmallChunkBytes - used;
    ASSERT_EQ(rest, 16 * kKiB - 32);
    // The largest class within the rest: 15,360 + 16 bytes.
    EXPECT_EQ(c.source->allocateSmall(15 * kKiB + 16), first + used);
    EXPECT_EQ(c.source->heldBytes(), held);
}

TEST(SmallPieces, ASpentChunkCutsSmallerPiecesFromALargerOneWaiting) {
    const Compilation c;
    constexpr std::size_t kLarge = 1040;
    constexpr std::size_t kSmall = 48;
    auto* const large = static_cast<std::byte*>(c.source->allocateSmall(kLarge));
    std::vector<std::byte*> smallest;
    for (std::size_t i = 0; i < (kFirstSmallChunkBytes - kLarge) / 16; ++i) {
        smallest.push_back(static_cast<std::byte*>(c.source->allocateSmall(16)));
    }
    c.source->deallocateSmall(large, kLarge);
    const std::size_t held = c.source->heldBytes();
    ASSERT_EQ(held, kFirstSmallChunkBytes) << "the first chunk is spent";
    // The pieces of another class come one after the other out of the large
    // piece, with no new chunk and none overlapping a piece in use.
    std::vector<std::byte*> pieces;
    for (std::size_t i = 0; i < kLarge / kSmall; ++i) {
        pieces.push_back(static_cast<std::byte*>(c.source->allocateSmall(kSmall)));
        ASSERT_EQ(pieces.back(), large + i * kSmall) << i;
        std::memset(pieces.back(), static_cast<int>(i), kSmall);
    }
    EXPECT_EQ(c.source->heldBytes(), held);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i][kSmall - 1], static_cast<std::byte>(i)) << i;
    }
    // Once it is spent too, a new chunk; the large piece's last 32 bytes
    // wait for a piece of their size.
    auto* const next = static_cast<std::byte*>(c.source->allocateSmall(kSmall));
    EXPECT_GT(c.source->heldBytes(), held);
    EXPECT_TRUE(next >= large + kLarge || next + kSmall <= large);
    EXPECT_EQ(c.source->allocateSmall(32), large + (kLarge / kSmall) * kSmall);
    // A request with no larger piece waiting is cut from the chunk as before.
    EXPECT_EQ(c.source->allocateSmall(kSmall), next + kSmall);
}

TEST(SmallPieces, ChunksReuseTheBlocksATreeGivesBack) {
    const Compilation c;
    c.source->preferHugePages();
    // A tree of 4 MiB in blocks of its size...
    constexpr std::size_t kTreeBlocks = 64;
    std::vector<void*> tree;
    for (std::size_t i = 0; i < kTreeBlocks; ++i) {
        tree.push_back(c.source->allocate(BlockSource::kSmallestBlockBytes));
    }
    const std::size_t treeMapped = c.source->mappedBytes();
    // ... given back block by block while lowering makes play nodes of as
    // many bytes: they fit in the blocks given back.
    constexpr std::size_t kNodeBytes = 320;
    const std::size_t nodesPerBlock =
        BlockSource::kSmallestBlockBytes /
            SmallPieces::classBytes(SmallPieces::classOf(kNodeBytes)) -
        1;
    for (void* const block : tree) {
        c.source->deallocate(block, BlockSource::kSmallestBlockBytes);
        for (std::size_t i = 0; i < nodesPerBlock; ++i) {
            c.source->allocateSmall(kNodeBytes);
        }
        ASSERT_LE(c.source->mappedBytes(), treeMapped);
    }
    // A piece larger than a chunk gets a chunk of its own.
    auto* const largest =
        static_cast<std::byte*>(c.source->allocateSmall(BlockSource::kLargestSmallBytes));
    std::memset(largest, 0x5A, BlockSource::kLargestSmallBytes);
    auto* const next = static_cast<std::byte*>(c.source->allocateSmall(kNodeBytes));
    EXPECT_TRUE(next + kNodeBytes <= largest || next >= largest + BlockSource::kLargestSmallBytes);
}

TEST(SmallPieces, SampleBuffersOfACompilationAreItsPiecesAndReused) {
    const Compilation c;
    constexpr std::size_t kWaves = 100;
    std::vector<SampleVector<double>> waves;
    for (std::size_t i = 0; i < kWaves; ++i) {
        waves.push_back(ramp(1024));
    }
    const std::size_t taken = c.source->smallChunkBytes();
    // 100 x 8 KiB in chunks that grow: at most twice what the buffers hold.
    EXPECT_GE(taken, kWaves * 8 * kKiB);
    EXPECT_LE(taken, 2 * kWaves * (8 * kKiB + detail::kLargeBufferAlignment));
    EXPECT_EQ(c.source->heldBytes(), taken) << "every chunk comes from the block source";
    // Buffers given back are taken again: no new chunk for the same sizes.
    waves.clear();
    for (std::size_t i = 0; i < kWaves; ++i) {
        waves.push_back(ramp(1024));
        ASSERT_EQ(waves.back()[1023], 1023.0);
    }
    EXPECT_EQ(c.source->smallChunkBytes(), taken);
    // A buffer of kLargeBufferBytes or more is the block source's own block.
    const std::size_t held = c.source->heldBytes();
    const SampleVector<double> big = ramp(kLargeBufferBytes / sizeof(double));
    EXPECT_EQ(c.source->smallChunkBytes(), taken);
    EXPECT_GT(c.source->heldBytes(), held);
}

TEST(SmallPieces, PiecesHoldingMuchAskForHugePages) {
    const Compilation c;
    std::vector<SampleVector<double>> waves;
    while (c.source->smallChunkBytes() <= kSmallPiecesHugePagesFromBytes) {
        EXPECT_FALSE(c.source->onHugePages());
        waves.push_back(ramp(1024));
    }
    EXPECT_TRUE(c.source->onHugePages());
}

TEST(SmallPieces, OutsideACompilationBuffersComeFromTheHeap) {
    ASSERT_EQ(BlockSource::currentSource(), nullptr);
    SampleVector<double> a = ramp(1000);
    SampleVector<double> big = ramp(kLargeBufferBytes / sizeof(double) + 1);
    SampleVector<double> copy = a;
    a.push_back(1.5);
    EXPECT_EQ(copy.size(), 1000u);
    EXPECT_EQ(a.back(), 1.5);
    EXPECT_EQ(big.back(), static_cast<double>(big.size() - 1));
    EXPECT_TRUE(copy == std::vector<double>(copy.begin(), copy.end()));
}

TEST(SmallPieces, APieceOutlivesItsCompilationAndMayGoOnAnotherThread) {
    struct Record {
        std::uint64_t words[8];
    };
    SampleVector<double> kept;
    SampleVector<std::uint8_t> keptMarker;
    std::shared_ptr<Record> keptRecord;
    std::weak_ptr<BlockSource> source;
    {
        const Compilation c;
        source = c.source;
        kept = ramp(1024);
        keptMarker.assign(1024, 3);
        keptRecord = std::allocate_shared<Record>(PoolAllocator<Record>(c.source));
        keptRecord->words[7] = 7;
        // Given back during the compilation, on another thread: the source
        // only lets go of it, and the compilation's next buffer of that
        // class is a new piece.
        SampleVector<double> elsewhere = ramp(512);
        const double* const elsewhereData = elsewhere.data();
        std::thread([&elsewhere] { SampleVector<double>().swap(elsewhere); }).join();
        const SampleVector<double> after = ramp(512);
        EXPECT_NE(after.data(), elsewhereData);
        EXPECT_EQ(after[511], 511.0);
    }
    EXPECT_EQ(BlockSource::currentSource(), nullptr);
    EXPECT_FALSE(source.expired()) << "the pieces keep the compilation's memory";
    EXPECT_EQ(kept[1023], 1023.0);
    EXPECT_EQ(keptMarker[1023], 3);
    EXPECT_EQ(keptRecord->words[7], 7u);
    std::thread([&kept] { SampleVector<double>().swap(kept); }).join();
    std::thread([&keptRecord] { keptRecord.reset(); }).join();
    EXPECT_FALSE(source.expired());
    SampleVector<std::uint8_t>().swap(keptMarker);
    EXPECT_TRUE(source.expired()) << "the last piece takes the memory with it";
}

}  // namespace
}  // namespace tarvek
