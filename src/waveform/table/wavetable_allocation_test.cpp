/*
 * Runs waveforms through the table steps up to their memory addresses and compares the result with
 * layouts worked out by hand. A Compilation fills a front table, builds the back-end table from it
 * and prepares indices and sizes; each test then calls updateWaveforms in normal or FIFO mode. The
 * cases cover both line sizes, empty input and address overflow.
 */
#include <gtest/gtest.h>

#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {
namespace {

struct Wave {
    std::size_t length;
    std::uint16_t channels;
};

struct Placed {
    uint32_t address;
    bool preloaded;
    uint32_t alignment;
};

// The table steps of a compilation up to the addresses, over used waveforms
// given in wave-index order.
class Compilation {
  public:
    // The order matters: the front table is filled before the back-end table is built from it, the
    // used list is set before indices are assigned, and lengths are aligned before allocation
    // sizes are derived. Addresses are left to the test's own call of updateWaveforms.
    Compilation(AwgDeviceType kind, uint32_t base, const std::vector<Wave>& waves)
        : constants_(getDeviceConstants(kind)), front_(constants_, Address32{base}, 0, {}) {
        for (const Wave& w : waves) {
            auto wave = front_.newWaveform(
                Signal(std::vector<double>(w.length * w.channels, 0.5), w.channels), "gen", {});
            // Normal mode throws for a used waveform whose load flag is not set.
            wave->load = true;
            names_.push_back(wave->name);
        }
        table_ = std::make_unique<WavetableIR>(front_, constants_, Address32{base}, 0,
                                               boost::filesystem::path{},
                                               std::weak_ptr<CancelCallback>{});
        std::vector<std::shared_ptr<WaveformIR>> used;
        for (const auto& name : names_) {
            used.push_back(table_->getWaveformByName(name));
        }
        table_->setUsedWaveforms(used);
        table_->assignWaveIndexImplicit();
        table_->alignWaveformSizes();
        table_->assignWaveformAllocationSizes();
    }

    WavetableIR& table() { return *table_; }
    WaveformIR& wave(std::size_t i) { return *table_->usedWaveforms()[i]; }

    void expect(const std::vector<Placed>& placed) {
        // Fatal on purpose: with fewer used waveforms than expected entries, the loop would index
        // past the end of the list.
        ASSERT_EQ(table_->usedWaveforms().size(), placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(wave(i).globalAddress, Address32{placed[i].address}) << "waveform " << i;
            EXPECT_EQ(wave(i).preloaded, placed[i].preloaded) << "waveform " << i;
            EXPECT_EQ(wave(i).alignment, placed[i].alignment) << "waveform " << i;
        }
    }

  private:
    // Declared first because the initialiser of front_ already reads it.
    DeviceConstants constants_;
    WavetableFront front_;
    std::vector<std::string> names_;
    std::unique_ptr<WavetableIR> table_;
};

TEST(WaveformAllocation, NormalModeWorkedExampleWith4096ByteLines) {
    // baltor: 32 lines of 4096 bytes, heads of 4 lines, granularity 8.
    const std::vector<Wave> waves{{1000, 1}, {500, 2}, {3000, 1}, {100, 1}};
    Compilation c(AwgDeviceType::baltor, 0, waves);
    EXPECT_EQ(c.wave(1).allocationSize, Address32{2048});  // 504 x 2 x 2 = 2016 bytes
    c.table().updateWaveforms(false, false);
    // The payloads of 2000, 2016, 6000 and 208 bytes are allocated as 2048, 2048, 6016 and 256.
    // The second shares the first one's line and so keeps alignment 64; the others start lines at
    // offsets 0, 4096 and 12288. The area itself starts one line in, at 4096.
    c.expect({{4096, true, 4096}, {6144, false, 64}, {8192, true, 4096}, {16384, true, 4096}});
    EXPECT_EQ(c.table().getFirstWaveformOffset(), Address32{4096});
    EXPECT_EQ(c.table().getNextSegmentAddress(), Address32{16640});

    Compilation mapped(AwgDeviceType::baltor, 0, waves);
    mapped.table().updateWaveforms(false, true);
    // The same offsets as above, but the mapped area starts at 0 instead of 4096.
    mapped.expect({{0, true, 4096}, {2048, false, 64}, {4096, true, 4096}, {12288, true, 4096}});
    EXPECT_EQ(mapped.table().getFirstWaveformOffset(), Address32{0});
    EXPECT_EQ(mapped.table().getNextSegmentAddress(), Address32{12544});
}

TEST(WaveformAllocation, NormalModeWorkedExampleWith48ByteLines) {
    // palmevo: 8192 lines of 48 bytes, granularity 48, minimum 96 samples.
    // Allocations of 320, 192, 192 and 384 bytes each exceed a line, so each
    // starts a line: offsets 0, 336, 528, 720. The area starts at 84 + 4 x 32
    // rounded up to 48: 240. The base lies 480 bytes below the end of the
    // memory, so the first head would run past the end of the cache.
    const uint32_t base = 393216 - 480;
    Compilation c(AwgDeviceType::palmevo, base, {{100, 1}, {10, 1}, {16, 1}, {50, 2}});
    c.table().updateWaveforms(false, false);
    // The first payload is 144 x 2 = 288 bytes, with only 240 left before the end at 8192 x 48 =
    // 393216. The second waveform begins 96 bytes past that end and is preloaded again.
    c.expect({{base + 240, false, 48},
              {base + 240 + 336, true, 48},
              {base + 240 + 528, true, 48},
              {base + 240 + 720, true, 48}});
    EXPECT_EQ(c.table().getFirstWaveformOffset(), Address32{base + 240});
    // The last allocation of 384 bytes at offset 720 ends at 1104.
    EXPECT_EQ(c.table().getNextSegmentAddress(), Address32{base + 240 + 1104});
}

TEST(WaveformAllocation, FifoModeWorkedExampleWith4096ByteLines) {
    // quensa: 256 lines, blocks above one line on multiples of two lines.
    Compilation c(AwgDeviceType::quensa, 0, {{5120, 1}, {512, 1}, {10016, 1}, {256, 1}});
    EXPECT_EQ(c.wave(2).allocationSize, Address32{20032});
    c.wave(0).fixed = true;
    c.wave(3).fixed = true;
    c.table().updateWaveforms(true, true);
    c.expect({{0, true, 64}, {12800, false, 64}, {16384, true, 64}, {12288, true, 64}});
    EXPECT_EQ(c.table().getNextSegmentAddress(), Address32{36416});
    EXPECT_EQ(c.table().getFirstWaveformOffset(), Address32{0});
}

TEST(WaveformAllocation, FifoModeWorkedExampleWith48ByteLines) {
    Compilation c(AwgDeviceType::palmevo, 0, {{96, 1}, {96, 1}, {96, 1}, {96, 1}});
    const uint32_t sizes[] = {192, 128, 1024, 64};
    for (int i = 0; i < 4; ++i) {
        // FIFO mode takes its sizes from allocationSize alone, so block sizes can be set here
        // without matching sample counts.
        c.wave(i).allocationSize = Address32{sizes[i]};
    }
    c.wave(0).fixed = true;
    c.wave(3).fixed = true;
    c.table().updateWaveforms(true, true);
    // Each block begins on a multiple of 96 bytes, two lines. The fixed ones take 0 and 192; the
    // 128 bytes at 288 end at 416, so the last block moves up to 480 and ends at 1504.
    c.expect({{0, true, 64}, {288, true, 64}, {480, true, 64}, {192, true, 64}});
    EXPECT_EQ(c.table().getNextSegmentAddress(), Address32{1504});
}

TEST(WaveformAllocation, FifoModeLeavesEmptyWaveformsAndAnEmptyListAlone) {
    Compilation c(AwgDeviceType::quensa, 0x100, {{0, 1}});
    c.table().updateWaveforms(true, true);
    EXPECT_EQ(c.wave(0).globalAddress, Address32{0});
    EXPECT_EQ(c.table().getNextSegmentAddress(), Address32{0x100});
    Compilation none(AwgDeviceType::quensa, 0x100, {});
    none.table().updateWaveforms(true, true);
    none.table().updateWaveforms(false, false);
    // The FIFO call leaves the address at 0x100; the normal call still adds the start of the area,
    // one line of 4096 bytes.
    EXPECT_EQ(none.table().getNextSegmentAddress(), Address32{0x100 + 4096});
}

TEST(WaveformAllocation, AddressesBeyond32BitsAreRefused) {
    // Only 65536 bytes remain above the base and each waveform takes 40000, so one fits and two do
    // not.
    Compilation normal(AwgDeviceType::baltor, 0xFFFF0000u, {{20000, 1}, {20000, 1}});
    EXPECT_THROW(normal.table().updateWaveforms(false, false), WavetableException);
    Compilation fifo(AwgDeviceType::quensa, 0xFFFF0000u, {{20000, 1}, {20000, 1}});
    try {
        fifo.table().updateWaveforms(true, true);
        FAIL() << "no exception";
    } catch (const WavetableException& e) {
        EXPECT_STREQ(e.what(), "Waveform allocation error: Out of memory");
    }
    // The first block was placed and keeps its address.
    EXPECT_EQ(fifo.wave(0).globalAddress, Address32{0xFFFF0000u});
    EXPECT_TRUE(fifo.wave(0).preloaded);
}

}  // namespace
}  // namespace tarvek
