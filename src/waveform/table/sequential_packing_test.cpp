#include "waveform/table/sequential_packing.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

struct Wave {
    uint64_t size;   // allocation size
    uint64_t bytes;  // unrounded bytes of the aligned length
};

struct Placed {
    uint64_t address;
    bool startsLine;
    bool preloaded;
};

// Both passes of normal mode over waveforms given in wave-index order.
std::vector<Placed> pack(const WaveMemoryGeometry& g, uint64_t base, bool mapped,
                         const std::vector<Wave>& waves, uint64_t& areaStart,
                         uint64_t& nextSegment) {
    SequentialPacker packer(g.cacheLineBytes);
    std::vector<Placed> out;
    for (const Wave& w : waves) {
        const auto slot = packer.place(w.size);
        out.push_back({base + slot.offset, slot.startsLine, false});
    }
    areaStart = packer.areaStart(mapped);
    PreloadReservation preload(g);
    for (size_t i = 0; i < waves.size(); ++i) {
        out[i].address += areaStart;
        out[i].preloaded = preload.reserveHead(out[i].address, waves[i].bytes);
    }
    nextSegment = base + areaStart + packer.endOffset();
    return out;
}

void expectPlaced(const std::vector<Placed>& got, const std::vector<Placed>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].address, want[i].address) << "waveform " << i;
        EXPECT_EQ(got[i].startsLine, want[i].startsLine) << "waveform " << i;
        EXPECT_EQ(got[i].preloaded, want[i].preloaded) << "waveform " << i;
    }
}

TEST(SequentialPacking, WorkedExampleWith4096ByteLines) {
    const WaveMemoryGeometry g{131072, 4096, 4, 2, 64};
    const std::vector<Wave> waves{{2048, 2000}, {2048, 2016}, {6016, 6000}, {256, 208}};
    uint64_t start = 0;
    uint64_t next = 0;
    expectPlaced(
        pack(g, 0, false, waves, start, next),
        {{4096, true, true}, {6144, false, false}, {8192, true, true}, {16384, true, true}});
    EXPECT_EQ(start, 4096u);
    EXPECT_EQ(next, 16640u);

    expectPlaced(pack(g, 0, true, waves, start, next),
                 {{0, true, true}, {2048, false, false}, {4096, true, true}, {12288, true, true}});
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(next, 12544u);
}

TEST(SequentialPacking, WorkedExampleWith48ByteLines) {
    // Above 48-byte lines every allocation (a multiple of 64) exceeds a line,
    // so no two waveforms share one. The area starts at 84 + 4 x 32 = 212
    // rounded up to a multiple of 48 by division: 240 (masking would give
    // 256). The base lies 480 bytes below the end of the memory, so the first
    // waveform's head would run past the end of the cache and is not
    // preloaded; the others wrap to the start of the cache.
    const WaveMemoryGeometry g{393216, 48, 8192, 2, 64};
    const uint64_t base = 393216 - 480;
    const std::vector<Wave> waves{{320, 288}, {192, 192}, {192, 192}, {384, 384}};
    uint64_t start = 0;
    uint64_t next = 0;
    expectPlaced(pack(g, base, false, waves, start, next), {{base + 240, true, false},
                                                            {base + 240 + 336, true, true},
                                                            {base + 240 + 528, true, true},
                                                            {base + 240 + 720, true, true}});
    EXPECT_EQ(start, 240u);
    EXPECT_EQ(next, base + 240 + 1104);
}

TEST(SequentialPacking, LineSharingEdgeCases) {
    struct Case {
        const char* name;
        std::vector<uint64_t> sizes;
        std::vector<uint64_t> offsets;
    };
    const Case cases[] = {
        {"single waveform", {100}, {0}},
        {"a full line then a small one", {4096, 64}, {0, 4096}},
        {"two small ones after a large one", {5000, 64, 64}, {0, 8192, 8256}},
        {"small ones share until the line is full", {2048, 1024, 1024, 64}, {0, 2048, 3072, 4096}},
        {"a small one that would cross the boundary", {3072, 2048}, {0, 4096}},
    };
    for (const Case& c : cases) {
        SequentialPacker packer(4096);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(packer.place(c.sizes[i]).offset, c.offsets[i]) << c.name << " #" << i;
        }
    }
    SequentialPacker one(4096);
    one.place(100);
    EXPECT_EQ(one.areaStart(false), 4096u);  // 84 + 32 rounded up to a line
}

TEST(SequentialPacking, PreloadWindowIsCappedByTheLoadBlock) {
    const WaveMemoryGeometry g{16 * 4096, 4096, 2, 2, 64};
    PreloadReservation preload(g);
    // 5 lines of data, but only the first two are reserved.
    EXPECT_TRUE(preload.reserveHead(4096, 5 * 4096));
    EXPECT_EQ(preload.cacheLines().freeCount(), 14u);
    EXPECT_TRUE(preload.reserveHead(12288, 4096));
    EXPECT_FALSE(preload.reserveHead(8192, 100));            // line 2 is held
    EXPECT_FALSE(preload.reserveHead(16 * 4096 + 4096, 1));  // wraps onto line 1
    EXPECT_FALSE(preload.reserveHead(0, 0));
    EXPECT_EQ(preload.cacheLines().entry(3), 12288u);
}

}  // namespace
}  // namespace tarvek
