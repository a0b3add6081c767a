/*
 * Checks the indexed allocator against hand-computed blocks and against a plain model that walks
 * gaps and candidates one by one. The fixed cases pin the edges of each placement rule: line
 * boundaries, lines held for another address, exhausted lines and the end of the address space.
 * The random runs send the same requests to both allocators and compare each block and free-line
 * count, then the whole line table and block list. The model repeats the placement logic on
 * purpose, so a change of the rules has to be made in both.
 */
#include "waveform/table/memory_allocator.hpp"

#include <deque>
#include <random>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

// The first-fit allocator exactly as described, without any index or early
// exit: every gap is visited and every candidate stepped through. Kept to
// geometries with few, large lines so the open gap behind the last block stays
// cheap to walk.
class ReferenceAllocator {
  public:
    ReferenceAllocator(const WaveMemoryGeometry& g, uint32_t base)
        : g_(g), base_(base), lines_(g.lineCount(), unusedCacheLine), freeLines_(g.lineCount()) {}

    MemoryBlock allocateCLAligned(uint64_t size) {
        if (size < g_.cacheLineBytes) {
            const MemoryBlock b =
                firstFit([&](uint64_t gs, uint64_t ge) { return joinLine(gs, ge, size); });
            if (b.valid) {
                return b;
            }
        }
        return firstFit([&](uint64_t gs, uint64_t ge) { return lineAligned(gs, ge, size); });
    }

    MemoryBlock allocateReloadingCL(uint64_t size, const std::set<uint64_t>& fixed) {
        return firstFit([&](uint64_t gs, uint64_t ge) { return reloading(gs, ge, size, fixed); });
    }

    uint64_t freeLines() const { return freeLines_; }
    const std::vector<uint32_t>& lines() const { return lines_; }
    const std::deque<MemoryBlock>& blocks() const { return blocks_; }

  private:
    // `rule` takes a gap's start and end and returns a block, invalid if nothing fits. `blocks_`
    // is kept in ascending address order, so gap i runs from the end of block i to the start of
    // the next block or the limit. Inserting at i + 1 keeps that order.
    template <class Rule>
    MemoryBlock firstFit(Rule rule) {
        if (blocks_.empty()) {
            const MemoryBlock b = rule(base_, limit_);
            if (b.valid) {
                blocks_.push_back(b);
            }
            return b;
        }
        for (size_t i = 0; i < blocks_.size(); ++i) {
            const uint64_t e = i + 1 < blocks_.size() ? blocks_[i + 1].start : limit_;
            const MemoryBlock b = rule(blocks_[i].end, e);
            if (b.valid) {
                blocks_.insert(blocks_.begin() + static_cast<long>(i) + 1, b);
                return b;
            }
        }
        return {};
    }

    uint64_t lineOf(uint64_t a) const { return (a % g_.waveformMemoryBytes) / g_.cacheLineBytes; }

    static MemoryBlock block(uint64_t start, uint64_t size, bool cached) {
        return {static_cast<uint32_t>(start), static_cast<uint32_t>(start + size), true, cached};
    }

    MemoryBlock joinLine(uint64_t g, uint64_t e, uint64_t size) const {
        const uint64_t c = roundUpTo(g, g_.allocationAlignment);
        // The rounded start can pass `e`, so this is checked before `e - c`, which would wrap
        // around.
        if (c > 0xFFFFFFFFu || c > e || e - c < size || lines_.empty()) {
            return {};
        }
        const uint64_t line = lineOf(c);
        const uint64_t boundary = (c / g_.cacheLineBytes + 1) * g_.cacheLineBytes;
        // The entry must be for this exact line address. If the line reaches past the gap, the
        // size check against `e` above is already the tighter one.
        if (lines_[line] == roundDownTo(c, g_.cacheLineBytes) &&
            (boundary >= e || c + size <= boundary)) {
            return block(c, size, false);
        }
        return {};
    }

    // Takes cache lines itself, but just on the path that returns a valid block. Gaps that fail
    // leave the table untouched, and `firstFit` stops at the first success, so lines are taken
    // once per block.
    MemoryBlock lineAligned(uint64_t g, uint64_t e, uint64_t size) {
        const uint64_t lb = g_.cacheLineBytes;
        const uint64_t f = size <= lb ? lb : lb * g_.linesPerBlock;
        uint64_t c = roundUpTo(g, f);
        if (c >= e) {
            return {};
        }
        while (true) {
            if (e - c < size) {
                return {};
            }
            // Tested after the room check and before any line is looked at: without free lines the
            // first aligned place is the answer, cached or not.
            if (freeLines_ == 0) {
                return block(c, size, false);
            }
            const uint64_t window = std::min(size, g_.linesPerBlock * lb);
            const uint64_t n = c % g_.waveformMemoryBytes;
            if (n + window <= g_.waveformMemoryBytes) {
                bool free = true;
                for (uint64_t l = n / lb; l <= (n + window - 1) / lb; ++l) {
                    free = free && lines_[l] == unusedCacheLine;
                }
                if (free) {
                    uint64_t start = roundDownTo(c, lb);
                    for (uint64_t l = n / lb; l <= (n + window - 1) / lb; ++l, start += lb) {
                        lines_[l] = static_cast<uint32_t>(start);
                        --freeLines_;
                    }
                    return block(c, size, true);
                }
            }
            // Less than a line is left, so the next candidate would lie outside the gap.
            if (e - c < lb) {
                return {};
            }
            c += lb;
            if (c >= e) {
                return {};
            }
        }
    }

    MemoryBlock reloading(uint64_t g, uint64_t e, uint64_t size,
                          const std::set<uint64_t>& fixed) const {
        const uint64_t lb = g_.cacheLineBytes;
        uint64_t o = roundUpTo(g, lb);
        if (o >= e) {
            return {};
        }
        while (true) {
            if (e - o < size) {
                return {};
            }
            bool clear = true;
            // Head lines beyond the gap are left out, which is what lets a candidate at the very
            // end qualify.
            for (uint64_t j = 0; j < g_.linesPerBlock && o + j * lb < e; ++j) {
                clear = clear && fixed.count(lineOf(o + j * lb)) == 0;
            }
            if (g_.linesPerBlock == 0 || fixed.empty() || clear) {
                return block(o, size, false);
            }
            if (e - o < lb) {
                return {};
            }
            o += lb;
            if (o >= e) {
                return {};
            }
        }
    }

    WaveMemoryGeometry g_;
    uint64_t base_;
    uint64_t limit_ = 0xFFFFFFFFu;
    std::vector<uint32_t> lines_;
    uint64_t freeLines_;
    std::deque<MemoryBlock> blocks_;
};

::testing::AssertionResult sameBlock(const MemoryBlock& a, const MemoryBlock& b) {
    // Two failed searches count as equal whatever their other fields hold.
    if (a.valid == b.valid &&
        (!a.valid || (a.start == b.start && a.end == b.end && a.cached == b.cached))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "[" << a.start << ", " << a.end << ") valid " << a.valid << " cached " << a.cached
           << " vs [" << b.start << ", " << b.end << ") valid " << b.valid << " cached "
           << b.cached;
}

// 1048576 / 4096 = 256 lines, two lines per block, 64-byte alignment.
const WaveMemoryGeometry kQuensa{1048576, 4096, 4, 2, 64};

TEST(MemoryAllocator, JoinLineNeedsTheLineHeldForThatAddress) {
    MemoryAllocator a(kQuensa, 0);
    // Nothing holds a line yet: the small block takes a line of its own.
    const MemoryBlock first = a.allocateCLAligned(1024);
    EXPECT_TRUE(sameBlock(first, {0, 1024, true, true}));
    // Its line is held for [0, 4096): the next small block joins it.
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(1000), {1024, 2024, true, false}));
    // 64-byte alignment of the join, then a block that would cross the line
    // boundary takes a new line.
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(100), {2048, 2148, true, false}));
    // The gap starts at 2148, which rounds up to 2176 and leaves 4096 - 2176 = 1920 bytes in the
    // line, too few for 2000.
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(2000), {4096, 6096, true, true}));
    EXPECT_EQ(a.freeLines(), 254u);
    EXPECT_EQ(a.cacheLines().entry(1), 4096u);
    ASSERT_EQ(a.blocks().size(), 4u);
    EXPECT_EQ(a.blocks()[2].start, 2048u);
}

TEST(MemoryAllocator, WithoutFreeLinesTheFirstAlignedPlaceWins) {
    // Two lines only: both are taken by the first block.
    MemoryAllocator a({8192, 4096, 4, 2, 64}, 100);
    // Above one line, blocks start on a multiple of two lines.
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(8192), {8192, 16384, true, true}));
    EXPECT_EQ(a.freeLines(), 0u);
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(5000), {16384, 21384, true, false}));
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(64), {24576, 24640, true, false}));
    EXPECT_EQ(a.lastBlockEnd(), 24640u);
}

TEST(MemoryAllocator, RefusesWhatNoGapCanHold) {
    MemoryAllocator a(kQuensa, 0xFFFFF000u);
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(4000), {0xFFFFF000u, 0xFFFFFFA0u, true, true}));
    // The join candidate behind it rounds to 0xFFFFFFC0, which leaves 63 bytes.
    EXPECT_FALSE(a.allocateCLAligned(64).valid);
    // The next line start after the block is 0x100000000, past the limit, so reloading fails even
    // with no fixed lines.
    EXPECT_FALSE(a.allocateReloadingCL(64, {}).valid);
    EXPECT_THROW(a.allocateCLAligned(0), AllocatorException);
    EXPECT_STREQ(AllocatorException("").what(), "Allocator Exception");
}

TEST(MemoryAllocator, MemorySmallerThanOneLineHasNoLineTable) {
    MemoryAllocator a({1000, 4096, 4, 2, 64}, 0);
    EXPECT_EQ(a.cacheLines().size(), 0u);
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(100), {0, 100, true, false}));
    // With no line table nothing can be joined, so even a small block moves on to the next line
    // start although most of the first line is unused.
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(100), {4096, 4196, true, false}));
    EXPECT_THROW(MemoryAllocator({1000, 0, 4, 2, 64}, 0), AllocatorException);
}

TEST(MemoryAllocator, ReloadingAvoidsFixedLinesAndChecksOnlyLinesInsideTheGap) {
    // Four lines; fixed lines 0 and 2 leave no pair of neighbouring lines
    // clear, so in the open gap only the last candidate, whose second line
    // would lie beyond the address space, qualifies.
    const WaveMemoryGeometry g{16384, 4096, 4, 2, 64};
    MemoryAllocator a(g, 0);
    ReferenceAllocator r(g, 0);
    EXPECT_TRUE(sameBlock(a.allocateCLAligned(4096), r.allocateCLAligned(4096)));
    const std::set<uint64_t> evenLines{0, 2};
    // The last candidate, 0xFFFFF000, is clear but has just 4095 bytes before the limit
    // 0xFFFFFFFF. The 2048-byte request below fits there.
    EXPECT_FALSE(a.allocateReloadingCL(4096, evenLines).valid);
    EXPECT_FALSE(r.allocateReloadingCL(4096, evenLines).valid);
    const MemoryBlock tail = a.allocateReloadingCL(2048, evenLines);
    EXPECT_TRUE(sameBlock(tail, r.allocateReloadingCL(2048, evenLines)));
    EXPECT_TRUE(sameBlock(tail, {0xFFFFF000u, 0xFFFFF800u, true, false}));
    // Other fixed lines: the earlier gap now has a clear pair at line 3.
    const std::set<uint64_t> middleLines{1, 2};
    const MemoryBlock early = a.allocateReloadingCL(100, middleLines);
    EXPECT_TRUE(sameBlock(early, r.allocateReloadingCL(100, middleLines)));
    EXPECT_TRUE(sameBlock(early, {12288, 12388, true, false}));
}

// Random request sequences against the literal first fit: same blocks, same
// line table, same free-line count.
void compareWithReference(const WaveMemoryGeometry& g, uint32_t seed) {
    std::mt19937 rng(seed);
    // Three lines plus 64 bytes is neither a line nor a block boundary, so even the first
    // placement has to round up.
    MemoryAllocator a(g, g.cacheLineBytes * 3 + 64);
    ReferenceAllocator r(g, g.cacheLineBytes * 3 + 64);
    std::set<uint64_t> fixed;
    const uint64_t unitsPerLine = g.cacheLineBytes / 64;
    for (int step = 0; step < 400; ++step) {
        const uint64_t kind = rng() % 100;
        uint64_t size = 0;
        if (kind < 40) {
            size = 64 * (1 + rng() % unitsPerLine);  // up to a line
        } else if (kind < 70) {
            size = 64 * (1 + rng() % 8);
        } else {
            size = 64 * (1 + rng() % (3 * unitsPerLine));  // up to three lines
        }
        MemoryBlock got;
        MemoryBlock want;
        // The first six requests all go through the line rules, to give `fixed` some lines. After
        // that about a quarter of the requests use the reloading rule.
        if (step < 6 || kind % 4 != 0) {
            got = a.allocateCLAligned(static_cast<uint32_t>(size));
            want = r.allocateCLAligned(size);
            // `fixed` stops growing after these steps, so later reloading requests pass the same
            // set and rely on capacities kept up to date by the allocations in between.
            if (step < 6 && got.valid) {
                fixed.insert((got.start % g.waveformMemoryBytes) / g.cacheLineBytes);
            }
        } else {
            got = a.allocateReloadingCL(static_cast<uint32_t>(size), fixed);
            want = r.allocateReloadingCL(size, fixed);
        }
        // Checked at each step because one different block shifts the ones after it. A fatal
        // failure leaves this helper only, so the calling test goes on with its next seed.
        ASSERT_TRUE(sameBlock(got, want))
            << "seed " << seed << " step " << step << " size " << size;
        ASSERT_EQ(a.freeLines(), r.freeLines()) << "seed " << seed << " step " << step;
    }
    // Compares what each line is held for, which equal free-line counts alone would not show.
    ASSERT_EQ(a.cacheLines().entries(), r.lines());
    const auto blocks = a.blocks();
    ASSERT_EQ(blocks.size(), r.blocks().size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_TRUE(sameBlock(blocks[i], r.blocks()[i])) << "block " << i;
    }
}

TEST(MemoryAllocator, MatchesLiteralFirstFitWithPowerOfTwoLines) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        compareWithReference({32 * 65536, 65536, 4, 2, 64}, seed);
    }
}

TEST(MemoryAllocator, MatchesLiteralFirstFitWithLinesOf3Times64K) {
    for (uint32_t seed = 11; seed <= 16; ++seed) {
        // 196608 is 3 * 65536, not a power of two, so rounding or line lookup done with bit masks
        // would give wrong addresses here. The limit also falls at a different place within a line
        // than in the test above.
        compareWithReference({24 * 196608, 196608, 4, 2, 64}, seed);
    }
}

}  // namespace
}  // namespace tarvek
