/*
 * Places waveforms by hand in a table and checks the summary computed from them. The fixture
 * builds a front-end table, derives the back-end table from it and then overwrites addresses,
 * allocations and flags, so the expected numbers follow from the placements alone. The cases cover
 * an empty table, the byte and block sums, the cache line comparison and the effect of the two
 * fifo flags.
 */
#include "compiler/wave_memory_info.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>

#include "waveform/table/wavetable_front.hpp"

namespace tarvek {
namespace {

// A back-end table whose used waveforms are placed by hand.
struct Placement {
    std::uint64_t length;  // samples per channel
    std::uint16_t channels;
    std::uint32_t address;
    std::uint32_t allocation;
    bool prefetched;
    bool load = true;
};

// Owns all that waveMemoryInfo reads. Waveform i is named "w" plus i in both tables, which is how
// a placement finds its waveform again after the conversion.
struct TableFixture {
    TableFixture(AwgDeviceType kind, std::uint32_t offset, const std::vector<Placement>& waves)
        : constants(getDeviceConstants(kind)), front(constants, Address32(offset), 0, {}) {
        config.deviceType = kind;
        config.memoryOffset = offset;
        for (std::size_t i = 0; i < waves.size(); ++i) {
            // The vector holds the samples of all channels together, hence length times channels.
            std::vector<double> samples(waves[i].length * waves[i].channels, 0.5);
            front.newWaveform("w" + std::to_string(i), Signal(samples, waves[i].channels), "", {});
        }
        // Built only after the loop above, since the waveforms must be in the front-end table
        // before the back-end table is made from it.
        table = std::make_unique<WavetableIR>(front, constants, Address32(offset), 0, "",
                                              std::weak_ptr<CancelCallback>());
        std::vector<std::shared_ptr<WaveformIR>> used;
        for (std::size_t i = 0; i < waves.size(); ++i) {
            auto wave = table->getWaveformByName("w" + std::to_string(i));
            wave->globalAddress = Address32(waves[i].address);
            wave->allocationSize = Address32(waves[i].allocation);
            wave->preloaded = waves[i].prefetched;
            wave->load = waves[i].load;
            used.push_back(wave);
        }
        // The walk under test visits used waveforms only, so every placed one is listed here.
        table->setUsedWaveforms(used);
    }

    // Computed anew on each call, so a test may change config between calls.
    WaveMemoryInfo info() const { return waveMemoryInfo(*table, constants, config); }

    AWGCompilerConfig config;
    DeviceConstants constants;
    WavetableFront front;
    std::unique_ptr<WavetableIR> table;
};

TEST(WaveMemoryInfo, NoWaveforms) {
    const TableFixture t(AwgDeviceType::baltor, 0xD0000000, {});
    const auto info = t.info();
    EXPECT_EQ(info.usedBytes, 0u);
    EXPECT_EQ(info.json.at("exceedsFpgaMemory").as_bool(), false);
    EXPECT_EQ(info.json.at("fpgaMemoryUsed").as_double(), 0.0);
    // Pins the exact text: the fraction is a double even when nothing is placed, hence 0E0 and not
    // 0.
    EXPECT_EQ(boost::json::serialize(info.json),
              "{\"exceedsFpgaMemory\":false,\"fpgaMemoryUsed\":0E0}");
}

TEST(WaveMemoryInfo, UsedBytesAndLeadingBlocks) {
    // Baltor: lines of 4096 bytes, leading block 4 lines (16384 bytes),
    // granularity 8, filler 16, 16-bit samples, memory 131072 bytes.
    const std::uint32_t base = 0xD0000000;
    const TableFixture t(AwgDeviceType::baltor, base,
                         {
                             {10, 1, base, 64, true},                 // aligned to 16: 32 bytes
                             {100, 2, base + 4096, 20000, true},      // 104 x 2 x 2 = 416 bytes
                             {1000, 1, base + 40000, 0, false},       // no allocation: skipped
                             {8, 1, base + 70000, 128, true, false},  // not loaded: no end
                         });
    const auto info = t.info();
    // The second waveform sets the end. The fourth lies higher, at 70000, but is not loaded and so
    // does not count.
    EXPECT_EQ(info.usedBytes, 4096u + 416u);
    EXPECT_FALSE(info.json.at("exceedsFpgaMemory").as_bool());
    // The allocation of 20000 is cut to the 16384-byte block. The waveform that is not loaded
    // still adds its 128 bytes, because the block sum depends on the allocation alone.
    EXPECT_DOUBLE_EQ(info.json.at("fpgaMemoryUsed").as_double(), (64.0 + 16384 + 128) / 131072);
}

TEST(WaveMemoryInfo, LinesOutsidePrefetchedBlocks) {
    const std::uint32_t base = 0xD0000000;
    // A block that is not prefetched on lines 0-1, prefetched blocks covering
    // lines 0-3: covered. Then one on line 9, which nothing prefetched covers.
    const TableFixture covered(AwgDeviceType::baltor, base,
                               {{16, 1, base, 8192, false}, {16, 1, base + 100, 16384, true}});
    EXPECT_FALSE(covered.info().json.at("exceedsFpgaMemory").as_bool());
    const TableFixture split(AwgDeviceType::baltor, base,
                             {{16, 1, base, 4096, true},
                              {16, 1, base + 4096, 4096, true},
                              {16, 1, base + 100, 8000, false}});  // lines 0-1: covered by two
    EXPECT_FALSE(split.info().json.at("exceedsFpgaMemory").as_bool());
    const TableFixture outside(AwgDeviceType::baltor, base,
                               {{16, 1, base, 4096, true}, {16, 1, base + 9 * 4096, 64, false}});
    EXPECT_TRUE(outside.info().json.at("exceedsFpgaMemory").as_bool());
    const TableFixture partly(AwgDeviceType::baltor, base,
                              {{16, 1, base, 4096, true}, {16, 1, base + 4000, 200, false}});
    EXPECT_TRUE(partly.info().json.at("exceedsFpgaMemory").as_bool());
}

// The allocation of 131072 bytes is larger than either block size, so the fraction shows the block
// size itself.
TEST(WaveMemoryInfo, FifoBlocksAreTwoLines) {
    const std::uint32_t base = 0x80000000;
    TableFixture t(AwgDeviceType::quensa, base, {{1 << 16, 1, base, 1 << 17, true}});
    t.config.fifoAllocation = true;
    t.config.fifoPlayMode = true;
    EXPECT_DOUBLE_EQ(t.info().json.at("fpgaMemoryUsed").as_double(), 8192.0 / 1048576);
    // Clearing one of the two flags is enough to return to the larger block.
    t.config.fifoAllocation = false;
    EXPECT_DOUBLE_EQ(t.info().json.at("fpgaMemoryUsed").as_double(), 16384.0 / 1048576);
    // 65536 samples of 2 bytes each; the used bytes do not depend on the block size.
    EXPECT_EQ(t.info().usedBytes, 131072u);
}

}  // namespace
}  // namespace tarvek
