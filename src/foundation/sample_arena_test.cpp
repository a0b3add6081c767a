#include "foundation/sample_arena.hpp"

#include <cstdint>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/block_source.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/sample_allocator.hpp"

namespace tarvek {
namespace {

// The memory of one compilation, current on this thread while it lives.
struct Compilation {
    std::shared_ptr<BlockSource> source = std::make_shared<BlockSource>();
    SampleArenaRef arena = SampleArenaRef::make(source);
    BlockSourceScope blockScope{source};
    SampleArenaScope sampleScope{arena};
};

SampleVector<double> ramp(std::size_t n) {
    SampleVector<double> v(n);
    std::iota(v.begin(), v.end(), 0.0);
    return v;
}

TEST(SampleArena, EveryPayloadFitsItsClassWithLittleWaste) {
    for (std::size_t bytes = 1; bytes <= SampleArena::kLargestPayloadBytes; ++bytes) {
        const std::size_t c = SampleArena::classOf(bytes);
        ASSERT_LT(c, SampleArena::kClassCount) << bytes;
        const std::size_t payload = SampleArena::classPayload(c);
        ASSERT_GE(payload, bytes) << bytes;
        ASSERT_EQ(payload % SampleArena::kHeaderBytes, 0u) << bytes;
        // The class below is too small: the class is the tightest.
        if (c > 0) {
            ASSERT_LT(SampleArena::classPayload(c - 1), bytes) << bytes;
        }
        ASSERT_LE(payload - bytes, std::max<std::size_t>(15, payload / 9)) << bytes;
    }
    // Buffers of a power of two (1,024 samples, 1,024 marker bytes) waste nothing.
    for (std::size_t bytes = 16; bytes <= SampleArena::kLargestPayloadBytes; bytes *= 2) {
        EXPECT_EQ(SampleArena::classPayload(SampleArena::classOf(bytes)), bytes);
    }
}

TEST(SampleArena, OutsideACompilationBuffersComeFromTheHeap) {
    ASSERT_EQ(SampleArena::current(), nullptr);
    SampleVector<double> a = ramp(1000);
    SampleVector<double> big = ramp(kLargeBufferBytes / sizeof(double) + 1);
    SampleVector<double> copy = a;
    a.push_back(1.5);
    EXPECT_EQ(copy.size(), 1000u);
    EXPECT_EQ(a.back(), 1.5);
    EXPECT_EQ(big.back(), static_cast<double>(big.size() - 1));
    EXPECT_TRUE(copy == std::vector<double>(copy.begin(), copy.end()));
}

TEST(SampleArena, ACompilationCutsItsBuffersFromChunksAndReusesThem) {
    const Compilation c;
    constexpr std::size_t kWaves = 100;
    std::vector<SampleVector<double>> waves;
    for (std::size_t i = 0; i < kWaves; ++i) {
        waves.push_back(ramp(1024));
    }
    const std::size_t taken = c.arena.get()->chunkBytes();
    // 100 x 8 KiB in chunks that grow: at most twice what the buffers hold.
    EXPECT_GE(taken, kWaves * 8 * 1024);
    EXPECT_LE(taken, 2 * kWaves * (8 * 1024 + SampleArena::kHeaderBytes));
    EXPECT_EQ(c.source->heldBytes(), taken) << "every chunk comes from the block source";
    // Buffers given back are taken again: no new chunk for the same sizes.
    waves.clear();
    for (std::size_t i = 0; i < kWaves; ++i) {
        waves.push_back(ramp(1024));
        ASSERT_EQ(waves.back()[1023], 1023.0);
    }
    EXPECT_EQ(c.arena.get()->chunkBytes(), taken);
    // A buffer of kLargeBufferBytes or more is the block source's own block.
    const std::size_t held = c.source->heldBytes();
    const SampleVector<double> big = ramp(kLargeBufferBytes / sizeof(double));
    EXPECT_EQ(c.arena.get()->chunkBytes(), taken);
    EXPECT_GT(c.source->heldBytes(), held);
}

TEST(SampleArena, AnArenaHoldingMuchAsksForHugePages) {
    const Compilation c;
    std::vector<SampleVector<double>> waves;
    while (c.arena.get()->chunkBytes() <= kSampleHugePagesFromBytes) {
        EXPECT_FALSE(c.source->onHugePages());
        waves.push_back(ramp(1024));
    }
    EXPECT_TRUE(c.source->onHugePages());
}

TEST(SampleArena, ABufferOutlivesItsCompilationAndMayGoOnAnotherThread) {
    SampleVector<double> kept;
    SampleVector<std::uint8_t> keptMarker;
    std::weak_ptr<BlockSource> source;
    {
        const Compilation c;
        source = c.source;
        kept = ramp(1024);
        keptMarker.assign(1024, 3);
        // Given back during the compilation, on another thread: the arena
        // only lets go of it.
        SampleVector<double> elsewhere = ramp(512);
        std::thread([&elsewhere] { SampleVector<double>().swap(elsewhere); }).join();
        const SampleVector<double> after = ramp(512);
        EXPECT_EQ(after[511], 511.0);
    }
    EXPECT_EQ(SampleArena::current(), nullptr);
    EXPECT_FALSE(source.expired()) << "the buffers keep the compilation's memory";
    EXPECT_EQ(kept[1023], 1023.0);
    EXPECT_EQ(keptMarker[1023], 3);
    std::thread([&kept] { SampleVector<double>().swap(kept); }).join();
    EXPECT_FALSE(source.expired());
    SampleVector<std::uint8_t>().swap(keptMarker);
    EXPECT_TRUE(source.expired()) << "the last buffer takes the memory with it";
}

}  // namespace
}  // namespace tarvek
