#include "foundation/block_source.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/compiler_limits.hpp"
#include "foundation/kept_plain_blocks.hpp"
#include "foundation/large_buffer_allocator.hpp"
#include "foundation/page_mapping.hpp"
#include "foundation/pool_allocator.hpp"

namespace tarvek {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

std::uintptr_t address(const void* at) {
    return reinterpret_cast<std::uintptr_t>(at);
}

// The VmFlags line of the mapping of /proc/self/smaps that holds `at`;
// empty when none does.
std::string vmFlagsAt(const void* at) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= address(at) && address(at) < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

TEST(BlockSource, ASmallCompilationTakesKeptPlainBlocksUntilItHoldsALot) {
    detail::dropKeptPlainBlocks();
    std::vector<void*> blocks;
    {
        const auto source = std::make_shared<BlockSource>();
        for (std::size_t held = 0; held + 64 * kKiB < kHugePagesFromHeldBytes; held += 64 * kKiB) {
            blocks.push_back(source->allocate(64 * kKiB));
            std::memset(blocks.back(), 0xA5, 64 * kKiB);
        }
        EXPECT_FALSE(source->onHugePages());
        EXPECT_EQ(source->mappedBytes(), 0u);
        EXPECT_EQ(source->heldBytes(), blocks.size() * 64 * kKiB);
        // A small block comes from the heap, not from a mapping of its own.
        void* const small = source->allocate(4 * kKiB);
        EXPECT_EQ(detail::keptPlainBlockCount(), 0u);
        source->deallocate(small, 4 * kKiB);
        EXPECT_EQ(detail::keptPlainBlockCount(), 0u);
        // The next block takes it over the bound: from then on, pieces.
        void* const first = source->allocate(64 * kKiB);
        EXPECT_TRUE(source->onHugePages());
        EXPECT_EQ(source->mappedBytes(), detail::kHugePageBytes);
        source->deallocate(first, 64 * kKiB);
        // The blocks given back are kept for the next compilation; the
        // last one goes with the source.
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
            source->deallocate(blocks[i], 64 * kKiB);
        }
        EXPECT_EQ(detail::keptPlainBlockCount(), blocks.size() - 1);
        EXPECT_EQ(source->heldBytes(), 64 * kKiB);
    }
    EXPECT_EQ(detail::keptPlainBlockCount(), blocks.size());

    // The next small compilation takes the same blocks, their pages still
    // there.
    const auto next = std::make_shared<BlockSource>();
    void* const again = next->allocate(64 * kKiB);
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), again), blocks.end());
    EXPECT_EQ(static_cast<unsigned char*>(again)[64 * kKiB - 1], 0xA5);
    next->deallocate(again, 64 * kKiB);
    detail::dropKeptPlainBlocks();
}

TEST(BlockSource, BlocksAreCutFromHugePageAlignedMappingsAndReusedBySizeClass) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    void* const a = source->allocate(64 * kKiB);
    void* const b = source->allocate(1);
    void* const c = source->allocate(100 * kKiB);  // a 128 KiB block
    const std::uintptr_t piece = address(a) & ~(detail::kHugePageBytes - 1);
    EXPECT_EQ(address(a), piece) << "the first block starts the mapping";
    EXPECT_EQ(address(b), piece + 64 * kKiB);
    EXPECT_EQ(address(c), piece + 128 * kKiB);
    EXPECT_EQ(source->mappedBytes(), detail::kHugePageBytes);
    const std::string flags = vmFlagsAt(a);
    if (flags.find(" hg") == std::string::npos) {
        ADD_FAILURE() << "mapping not advised for huge pages: " << flags;
    }
    std::memset(c, 0x5A, 100 * kKiB);

    // Each size class takes back its own blocks, newest first.
    source->deallocate(c, 100 * kKiB);
    source->deallocate(a, 64 * kKiB);
    EXPECT_EQ(source->allocate(128 * kKiB), c);
    EXPECT_EQ(address(source->allocate(65 * kKiB)), address(c) + 128 * kKiB)
        << "65 KiB is a 128 KiB block: a fresh one, the free 64 KiB block is too small";
    EXPECT_EQ(source->allocate(64 * kKiB), a);
    EXPECT_EQ(source->mappedBytes(), detail::kHugePageBytes);
}

TEST(BlockSource, TheRestOfAFullMappingServesSmallerClasses) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    // Three 512 KiB blocks leave 512 KiB of the first mapping; a 1 MiB block
    // needs a second mapping, and the rest is a free 512 KiB block.
    void* const first = source->allocate(512 * kKiB);
    source->allocate(512 * kKiB);
    source->allocate(512 * kKiB);
    void* const large = source->allocate(kMiB);
    EXPECT_EQ(source->mappedBytes(), 2 * detail::kHugePageBytes);
    EXPECT_NE(address(large) & ~(detail::kHugePageBytes - 1), address(first));
    EXPECT_EQ(address(source->allocate(300 * kKiB)), address(first) + 1536 * kKiB);
    EXPECT_EQ(source->mappedBytes(), 2 * detail::kHugePageBytes);
}

TEST(BlockSource, BlocksAGrowingBufferLeftBehindServeOtherClassesAndJoinAgain) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    // A buffer doubling from 64 KiB to 1 MiB leaves its old blocks behind
    // (the first piece), then the last one goes too.
    void* grown = nullptr;
    std::size_t grownBytes = 0;
    for (std::size_t bytes = 64 * kKiB; bytes <= kMiB; bytes *= 2) {
        void* const next = source->allocate(bytes);
        if (grown != nullptr) {
            source->deallocate(grown, grownBytes);
        }
        grown = next;
        grownBytes = bytes;
    }
    void* const keep = source->allocate(64 * kKiB);
    source->deallocate(grown, grownBytes);
    const std::size_t mapped = source->mappedBytes();
    EXPECT_EQ(mapped, detail::kHugePageBytes);
    // Everything but `keep` serves blocks of the smallest class.
    std::vector<void*> small;
    for (std::size_t i = 0; i + 1 < detail::kHugePageBytes / (64 * kKiB); ++i) {
        small.push_back(source->allocate(64 * kKiB));
    }
    EXPECT_EQ(source->mappedBytes(), mapped) << "no fresh piece beside the free blocks";
    for (void* block : small) {
        source->deallocate(block, 64 * kKiB);
    }
    // The halves joined: a 1 MiB block fits beside `keep`, and once `keep`
    // goes the piece is whole and serves a block of its full size.
    void* const half = source->allocate(kMiB);
    EXPECT_EQ(address(half) & ~(detail::kHugePageBytes - 1),
              address(keep) & ~(detail::kHugePageBytes - 1));
    source->deallocate(half, kMiB);
    source->deallocate(keep, 64 * kKiB);
    void* const whole = source->allocate(2 * kMiB);
    EXPECT_EQ(address(whole), address(keep) & ~(detail::kHugePageBytes - 1));
    EXPECT_EQ(source->mappedBytes(), mapped);
    source->deallocate(whole, 2 * kMiB);
}

TEST(BlockSource, MixedClassesNeverOverlapAndAllJoinBackIntoPieces) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    struct Live {
        unsigned char* block;
        std::size_t bytes;
        unsigned char mark;
    };
    std::vector<Live> live;
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::size_t peakClassBytes = 0;
    std::size_t classBytes = 0;
    for (int step = 0; step < 600; ++step) {
        if (live.empty() || next() % 3 != 0) {
            const std::size_t bytes = (std::size_t{64} * kKiB << (next() % 5)) - next() % 1000;
            auto* const block = static_cast<unsigned char*>(source->allocate(bytes));
            const auto mark = static_cast<unsigned char>(step);
            block[0] = mark;
            block[bytes - 1] = mark;
            live.push_back(Live{block, bytes, mark});
            classBytes += std::bit_ceil(bytes);
            peakClassBytes = std::max(peakClassBytes, classBytes);
        } else {
            const std::size_t at = next() % live.size();
            const Live gone = live[at];
            ASSERT_EQ(gone.block[0], gone.mark) << "step " << step;
            ASSERT_EQ(gone.block[gone.bytes - 1], gone.mark) << "step " << step;
            source->deallocate(gone.block, gone.bytes);
            classBytes -= std::bit_ceil(gone.bytes);
            live[at] = live.back();
            live.pop_back();
        }
    }
    EXPECT_LE(source->mappedBytes(), 2 * peakClassBytes + kKeptEmptyPiecesBytes);
    const std::size_t kept =
        std::max(kKeptEmptyPiecesBytes, source->mappedBytes() / kKeptEmptyPiecesShare);
    for (const Live& block : live) {
        ASSERT_EQ(block.block[0], block.mark);
        ASSERT_EQ(block.block[block.bytes - 1], block.mark);
        source->deallocate(block.block, block.bytes);
    }
    EXPECT_EQ(source->heldBytes(), 0u);
    EXPECT_LE(source->mappedBytes(), kept) << "every piece is whole again: kept or gone";
}

TEST(BlockSource, EmptiedPiecesKeepTheirMemoryUpToABoundAndAreCutAgainFirst) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    constexpr std::size_t kKept = kKeptEmptyPiecesBytes / detail::kHugePageBytes;
    // kKept + 2 full pieces of two 1 MiB blocks each, and a piece being cut.
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < 2 * (kKept + 2); ++i) {
        blocks.push_back(source->allocate(kMiB));
    }
    void* const c = source->allocate(64 * kKiB);
    EXPECT_EQ(source->mappedBytes(), (kKept + 3) * detail::kHugePageBytes);
    for (void* block : blocks) {
        source->deallocate(block, kMiB);
    }
    EXPECT_EQ(source->mappedBytes(), (kKept + 1) * detail::kHugePageBytes)
        << "kept with their memory up to the bound; the rest went";
    // Taken again, blocks come from the kept pieces: no memory is added.
    const std::size_t reserved = source->reservedBytes();
    std::vector<void*> again;
    for (std::size_t i = 0; i < 2 * kKept; ++i) {
        again.push_back(source->allocate(kMiB));
    }
    EXPECT_EQ(source->mappedBytes(), (kKept + 1) * detail::kHugePageBytes);
    // A kept piece is cut whole for a block of another class too.
    for (void* block : again) {
        source->deallocate(block, kMiB);
    }
    std::vector<void*> small;
    for (std::size_t i = 0; i < 32 * kKept; ++i) {
        small.push_back(source->allocate(64 * kKiB));
    }
    EXPECT_EQ(source->mappedBytes(), (kKept + 1) * detail::kHugePageBytes);
    EXPECT_EQ(source->reservedBytes(), reserved);
    for (void* block : small) {
        source->deallocate(block, 64 * kKiB);
    }
    source->deallocate(c, 64 * kKiB);
    EXPECT_EQ(source->heldBytes(), 0u);
    // A block of one piece's size is a kept piece, and goes back to be one.
    const std::size_t mapped = source->mappedBytes();
    void* const whole = source->allocate(kMiB + 16);
    EXPECT_EQ(source->mappedBytes(), mapped);
    source->deallocate(whole, kMiB + 16);
    EXPECT_EQ(source->mappedBytes(), mapped);
    void* const half = source->allocate(kMiB);
    EXPECT_TRUE(half == whole || address(half) == address(whole) + kMiB);
    source->deallocate(half, kMiB);
    // A larger block cannot use them: they go before it is mapped.
    void* const own = source->allocate(3 * kMiB);
    EXPECT_EQ(source->mappedBytes(), 4 * kMiB) << "the own block alone";
    source->deallocate(own, 3 * kMiB);
}

TEST(BlockSource, ABlockAboveTheLargestClassHasAMappingOfItsOwnUntilItGoes) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    constexpr std::size_t kBytes = 5 * kMiB + 3;
    auto* const block = static_cast<unsigned char*>(source->allocate(kBytes));
    EXPECT_EQ(address(block) % detail::kHugePageBytes, 0u);
    EXPECT_EQ(source->mappedBytes(), 6 * kMiB);
    block[0] = 1;
    block[kBytes - 1] = 2;
    source->deallocate(block, kBytes);
    EXPECT_EQ(source->mappedBytes(), 0u);
    EXPECT_EQ(source->heldBytes(), 0u);
}

// Whether any page of [at, at + bytes) is resident.
bool anyResident(const void* at, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(at), bytes, pages.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        return true;
    }
    for (const unsigned char p : pages) {
        if ((p & 1) != 0) {
            return true;
        }
    }
    return false;
}

// Bytes of [at, at + bytes) that are resident.
std::size_t residentBytes(const void* at, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(at), bytes, pages.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        return bytes;
    }
    return static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(),
                                                  [](unsigned char p) { return (p & 1) != 0; })) *
           page;
}

TEST(BlockSource, AnOwnBlockTakesPlainPagesBeyondItsLastWholeHugePage) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    // A list with room for 5 MiB that writes 4 MiB and a little.
    constexpr std::size_t kBytes = 5 * kMiB;
    auto* const own = static_cast<unsigned char*>(source->allocate(kBytes));
    std::memset(own, 1, 4 * kMiB + 100);
    EXPECT_NE(vmFlagsAt(own + 4 * kMiB).find(" nh"), std::string::npos)
        << vmFlagsAt(own + 4 * kMiB);
    EXPECT_LE(residentBytes(own + 4 * kMiB, 2 * kMiB), 64 * kKiB)
        << "the first touch of the tail does not make a huge page resident";
    // Gone, its range is cut into pieces that take huge pages again.
    source->deallocate(own, kBytes);
    EXPECT_EQ(vmFlagsAt(own + 4 * kMiB).find(" nh"), std::string::npos)
        << vmFlagsAt(own + 4 * kMiB);
    // A block of whole huge pages keeps them all.
    auto* const whole = static_cast<unsigned char*>(source->allocate(4 * kMiB));
    EXPECT_EQ(vmFlagsAt(whole + 3 * kMiB).find(" nh"), std::string::npos);
    source->deallocate(whole, 4 * kMiB);
}

// Late in a compilation a fresh piece takes plain pages; the room left in
// the pieces cut before still serves first, in huge pages.
TEST(BlockSource, FreshPiecesTakePlainPagesOnceTheCompilationSaysSo) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    auto* const first = static_cast<unsigned char*>(source->allocate(kMiB));
    source->freshPiecesInPlainPages();
    auto* const second = static_cast<unsigned char*>(source->allocate(kMiB));
    EXPECT_EQ(address(second) & ~(2 * kMiB - 1), address(first)) << "the first piece's other half";
    EXPECT_EQ(vmFlagsAt(second).find(" nh"), std::string::npos) << vmFlagsAt(second);
    auto* const third = static_cast<unsigned char*>(source->allocate(kMiB));
    EXPECT_EQ(source->mappedBytes(), 4 * kMiB);
    EXPECT_NE(vmFlagsAt(third).find(" nh"), std::string::npos) << vmFlagsAt(third);
    third[0] = 1;
    EXPECT_LE(residentBytes(address(third) % (2 * kMiB) == 0 ? third : third - kMiB, 2 * kMiB),
              64 * kKiB)
        << "the first touch of a plain piece makes no huge page resident";
    // A new compilation on the same source: fresh pieces in huge pages again
    // (the fourth block is the rest of the third's piece, the fifth a new one).
    source->freshPiecesInPlainPages(false);
    auto* const fourth = static_cast<unsigned char*>(source->allocate(kMiB));
    auto* const fifth = static_cast<unsigned char*>(source->allocate(kMiB));
    EXPECT_EQ(source->mappedBytes(), 6 * kMiB);
    EXPECT_EQ(vmFlagsAt(fifth).find(" nh"), std::string::npos) << vmFlagsAt(fifth);
    for (unsigned char* const block : {first, second, third, fourth, fifth}) {
        source->deallocate(block, kMiB);
    }
    EXPECT_EQ(source->heldBytes(), 0u);
}

TEST(BlockSource, PiecesComeFromFewReservationsAndGoneMemoryIsCutAgain) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    // 64 MiB of blocks: reservations grow with what was reserved, so a few
    // mappings hold them all, not one per piece.
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(source->allocate(kMiB));
        static_cast<unsigned char*>(blocks.back())[kMiB - 1] = 1;
    }
    EXPECT_EQ(source->mappedBytes(), 64 * kMiB);
    EXPECT_LE(source->reservationCount(), 6u);
    const std::size_t reservations = source->reservationCount();
    const std::size_t reserved = source->reservedBytes();
    for (void* block : blocks) {
        source->deallocate(block, kMiB);
    }
    // The kept pieces and the piece being cut keep their memory; the rest went.
    EXPECT_LE(source->mappedBytes(), kKeptEmptyPiecesBytes + detail::kHugePageBytes);
    EXPECT_EQ(source->heldBytes(), 0u);
    // Taken again, the blocks are cut from the same address space.
    for (void*& block : blocks) {
        block = source->allocate(kMiB);
        static_cast<unsigned char*>(block)[0] = 2;
    }
    EXPECT_EQ(source->mappedBytes(), 64 * kMiB);
    EXPECT_EQ(source->reservationCount(), reservations);
    EXPECT_EQ(source->reservedBytes(), reserved);
    for (void* block : blocks) {
        source->deallocate(block, kMiB);
    }
}

TEST(BlockSource, AnOwnBlockGivesItsMemoryBackAndItsRangeServesPieces) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    constexpr std::size_t kBytes = 5 * kMiB;
    auto* const own = static_cast<unsigned char*>(source->allocate(kBytes));
    std::memset(own, 7, kBytes);
    EXPECT_TRUE(anyResident(own, 6 * kMiB));
    source->deallocate(own, kBytes);
    EXPECT_EQ(source->mappedBytes(), 0u);
    EXPECT_FALSE(anyResident(own, 6 * kMiB)) << "the memory went back to the system";
    // Its three pieces are the next ones cut, zeroed like fresh memory.
    for (std::size_t i = 0; i < 6; ++i) {
        auto* const block = static_cast<unsigned char*>(source->allocate(kMiB));
        EXPECT_GE(address(block), address(own));
        EXPECT_LT(address(block), address(own) + 6 * kMiB);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[kMiB - 1], 0);
    }
    EXPECT_EQ(source->reservationCount(), 1u);
    EXPECT_EQ(source->mappedBytes(), 6 * kMiB);
}

TEST(BlockSource, ScopesNestAndEndWithTheirCompilation) {
    EXPECT_EQ(BlockSource::current(), nullptr);
    const auto outer = std::make_shared<BlockSource>();
    const auto inner = std::make_shared<BlockSource>();
    {
        const BlockSourceScope outerScope(outer);
        EXPECT_EQ(BlockSource::current(), outer);
        {
            const BlockSourceScope innerScope(inner);
            EXPECT_EQ(BlockSource::current(), inner);
        }
        EXPECT_EQ(BlockSource::current(), outer);
    }
    EXPECT_EQ(BlockSource::current(), nullptr);
}

using LargeVector = std::vector<std::uint64_t, LargeBufferAllocator<std::uint64_t>>;

TEST(LargeBufferAllocator, ALargeBufferKeepsItsSourceAliveAndGoesBackToIt) {
    std::weak_ptr<BlockSource> watch;
    LargeVector kept;
    {
        auto source = std::make_shared<BlockSource>();
        source->preferHugePages();
        watch = source;
        const BlockSourceScope scope(source);
        // Below the bound: a small piece of the source, cut from a block of
        // a shared 2 MiB piece.
        LargeVector small(16, 7);
        EXPECT_EQ(source->heldBytes(), BlockSource::kSmallestBlockBytes);
        kept.assign(3 * kMiB / sizeof(std::uint64_t), 9);
        EXPECT_GT(source->heldBytes(), 3 * kMiB);
        EXPECT_EQ(source->mappedBytes(), 4 * kMiB + detail::kHugePageBytes);
    }
    // The compilation's own reference is gone; the buffer still holds it.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(kept[12345], 9u);
    // Growing outside any compilation moves the buffer to the heap, and the
    // source goes with the last of its buffers.
    kept.resize(kept.size() * 2, 3);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(kept[12345], 9u);
    EXPECT_EQ(kept.back(), 3u);
}

TEST(LargeBufferAllocator, APowerOfTwoBufferTakesABlockOfItsOwnSize) {
    // A waveform of 65,536 samples: 512 KiB, one block of that class.
    using Samples = std::vector<double, LargeBufferAllocator<double>>;
    auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    const std::weak_ptr<BlockSource> watch = source;
    std::vector<Samples> buffers;
    {
        const BlockSourceScope scope(source);
        for (const std::size_t n : {65536, 8192, 131072}) {
            const std::size_t before = source->heldBytes();
            buffers.emplace_back(n, 1.5);
            EXPECT_EQ(source->heldBytes() - before, n * sizeof(double));
            EXPECT_EQ(address(buffers.back().data()) % (n * sizeof(double)), 0u);
        }
    }
    source.reset();
    ASSERT_FALSE(watch.expired());
    // Given back on another thread, and outside the compilation, each goes
    // back to its source, and the source goes with the last of them.
    std::thread([&buffers] { buffers.erase(buffers.begin()); }).join();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(buffers[1][131071], 1.5);
    buffers.clear();
    EXPECT_TRUE(watch.expired());
    // Outside a compilation a large buffer is the heap's.
    Samples outside(65536, 2.0);
    outside.resize(3 * 65536, 3.0);
    EXPECT_EQ(outside[65535] + outside.back(), 5.0);
}

TEST(LargeBufferAllocator, ContainersCopyMoveAndSwapAcrossSources) {
    const auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    const std::size_t n = kLargeBufferBytes / sizeof(std::uint64_t) * 3;
    LargeVector outside(n, 1);
    LargeVector inside;
    {
        const BlockSourceScope scope(source);
        inside.assign(n, 2);
        LargeVector copy = outside;
        EXPECT_EQ(copy[n - 1], 1u);
        copy.swap(inside);
        EXPECT_EQ(inside[0], 1u);
        outside = std::move(copy);
    }
    EXPECT_EQ(outside[n - 1], 2u);
    outside.clear();
    outside.shrink_to_fit();
    inside = LargeVector();
    EXPECT_EQ(source->heldBytes(), 0u);
}

TEST(PoolAllocator, NodesMadeInACompilationKeepItsSourceUntilTheLastGoes) {
    struct Item {
        std::uint64_t words[20];
    };
    auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    const std::weak_ptr<BlockSource> watch = source;
    std::vector<std::shared_ptr<Item>> items;
    {
        const BlockSourceScope scope(source);
        for (int i = 0; i < 1000; ++i) {
            items.push_back(std::allocate_shared<Item>(PoolAllocator<Item>()));
            items.back()->words[19] = static_cast<std::uint64_t>(i);
        }
    }
    // 1000 items and their counts fit in a few blocks of the source.
    EXPECT_LE(source->heldBytes(), 4 * BlockSource::kSmallestBlockBytes);
    EXPECT_GT(source->mappedBytes(), 0u);
    source.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(items[999]->words[19], 999u);
    items.clear();
    EXPECT_TRUE(watch.expired());
    // Outside a compilation, or in one still on the heap: the heap.
    EXPECT_EQ(PoolAllocator<Item>().source(), nullptr);
    const auto small = std::make_shared<BlockSource>();
    const BlockSourceScope scope(small);
    EXPECT_EQ(PoolAllocator<Item>().source(), nullptr);
    small->preferHugePages();
    EXPECT_EQ(PoolAllocator<Item>().source(), small);
    EXPECT_EQ(std::allocate_shared<Item>(PoolAllocator<Item>())->words[0], 0u);
}

// A play-node-sized object of the tree's pieces.
struct TreeItem {
    std::uint64_t words[30];
};
using TreeAllocator = PoolAllocator<TreeItem, SmallPool::tree>;

TEST(PoolAllocator, TreePiecesGiveTheirChunksBackWithTheLastOfThem) {
    auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    const BlockSourceScope scope(source);
    const std::size_t before = source->heldBytes();
    std::vector<std::shared_ptr<TreeItem>> items;
    for (int i = 0; i < 3000; ++i) {
        items.push_back(std::allocate_shared<TreeItem>(TreeAllocator()));
        items.back()->words[29] = static_cast<std::uint64_t>(i);
    }
    // A general piece between them keeps none of the tree's chunks.
    const auto other = std::allocate_shared<TreeItem>(PoolAllocator<TreeItem>());
    const std::size_t held = source->heldBytes();
    EXPECT_GE(held - before, 3000 * sizeof(TreeItem));
    // Pieces given back wait for reuse while others are in use.
    items.erase(items.begin() + 1, items.end());
    EXPECT_EQ(source->heldBytes(), held);
    items.push_back(std::allocate_shared<TreeItem>(TreeAllocator()));
    EXPECT_EQ(source->heldBytes(), held);
    EXPECT_EQ(items[0]->words[29], 0u);
    // The last one takes every chunk of the tree with it; the general
    // piece's chunk stays.
    items.clear();
    EXPECT_LT(source->heldBytes(), held - 3000 * sizeof(TreeItem) + BlockSource::kSmallestBlockBytes);
    EXPECT_GE(source->heldBytes(), before);
    // And the tree starts again from fresh chunks.
    items.push_back(std::allocate_shared<TreeItem>(TreeAllocator()));
    items.back()->words[0] = 5;
    EXPECT_EQ(items.back()->words[0], 5u);
}

TEST(PoolAllocator, ATreePieceGivenBackOnAnotherThreadKeepsTheChunks) {
    auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    std::shared_ptr<TreeItem> first;
    std::shared_ptr<TreeItem> second;
    std::size_t held = 0;
    {
        const BlockSourceScope scope(source);
        first = std::allocate_shared<TreeItem>(TreeAllocator());
        second = std::allocate_shared<TreeItem>(TreeAllocator());
        held = source->heldBytes();
    }
    // Outside the compilation's operations the piece only goes.
    first.reset();
    {
        const BlockSourceScope scope(source);
        second.reset();
        EXPECT_EQ(source->heldBytes(), held);
    }
}

TEST(PoolAllocator, APowerOfTwoTableTakesABlockOfItsSizeAndKeepsItsSourceWhenMoved) {
    auto source = std::make_shared<BlockSource>();
    source->preferHugePages();
    const BlockSourceScope scope(source);
    const std::size_t before = source->heldBytes();
    {
        // 128 KiB of slots: one block of exactly that size, no header.
        PoolVector<std::uint64_t> table(16384, 0);
        EXPECT_EQ(source->heldBytes() - before, 128 * kKiB);
        EXPECT_EQ(address(table.data()) % (128 * kKiB), 0u);
        // The table moved from still takes its memory from the source.
        PoolVector<std::uint64_t> moved = std::move(table);
        table.assign(8192, 1);
        EXPECT_EQ(table.get_allocator().source(), source);
        EXPECT_EQ(source->heldBytes() - before, 192 * kKiB);
        EXPECT_EQ(moved.size(), 16384u);
    }
    EXPECT_EQ(source->heldBytes(), before);
}

TEST(LargeBufferAllocator, SmallBuffersOfAHugePageCompilationArePiecesOfItsSource) {
    for (const bool huge : {false, true}) {
        SCOPED_TRACE(huge);
        auto source = std::make_shared<BlockSource>();
        if (huge) {
            source->preferHugePages();
        }
        const std::weak_ptr<BlockSource> watch = source;
        LargeVector small;
        {
            const BlockSourceScope scope(source);
            small.assign(100, 7);
        }
        // A small compilation leaves short lists on the heap.
        EXPECT_EQ(source->heldBytes() > 0, huge);
        source.reset();
        EXPECT_EQ(watch.expired(), !huge);
        small.push_back(8);  // moves to a larger buffer outside the scope
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(small[99], 7u);
        EXPECT_EQ(small[100], 8u);
    }
}

}  // namespace
}  // namespace tarvek
