#include "waveform/raw_wave.hpp"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"
#include "waveform/sample_words.hpp"
#include "waveform/signal.hpp"

namespace tarvek {
namespace {

std::vector<std::uint16_t> wordsOf(const RawWave& raw) {
    std::vector<std::uint16_t> words(raw.size() / 2);
    if (!words.empty()) {
        std::memcpy(words.data(), raw.ptr(), raw.size());
    }
    return words;
}

// The worked examples in every sample format. A one-channel signal carries the
// example's marker byte; its marker bits select the Quensa layout (14+2 rows
// use bit 1 or both, 15+1 rows bit 0 only, 16-bit rows none). Baltor formats
// always give 14+2 words.
TEST(RawWave, WorkedExamplesInEverySampleFormat) {
    struct Case {
        double value;
        std::uint8_t marker;
        std::uint8_t markerBits;
        std::uint16_t quensa;
        std::uint16_t baltor;
    };
    const Case cases[] = {
        {1.0, 0, 2, 0x7FFC, 0x7FFC},  {1.0, 3, 3, 0x7FFF, 0x7FFF},  {-1.0, 1, 3, 0x8005, 0x8005},
        {0.5, 2, 2, 0x4002, 0x4002},  {0.25, 1, 2, 0x2001, 0x2001}, {2.0, 1, 3, 0x7FFD, 0x7FFD},
        {-3.0, 2, 2, 0x8006, 0x8006}, {1.0, 1, 1, 0x7FFF, 0x7FFD},  {-1.0, 0, 1, 0x8002, 0x8004},
        {0.5, 1, 1, 0x4001, 0x4001},  {1.0, 0, 0, 0x7FFF, 0x7FFC},  {-1.0, 0, 0, 0x8001, 0x8004},
        {-0.5, 0, 0, 0xC000, 0xC000}, {1.5, 0, 0, 0x7FFF, 0x7FFC},
    };
    const SampleFormat formats[] = {SampleFormat::baltor, SampleFormat::quensa,
                                    SampleFormat::vardel_qa, static_cast<SampleFormat>(7)};
    for (const auto& c : cases) {
        const Signal signal({c.value}, {c.marker}, MarkerBitsPerChannel{c.markerBits});
        for (auto format : formats) {
            const auto raw = signal.getRawData(format);
            const std::uint16_t want = format == SampleFormat::quensa ? c.quensa : c.baltor;
            ASSERT_EQ(raw->size(), 2u);
            EXPECT_EQ(wordsOf(*raw), std::vector<std::uint16_t>{want})
                << "value " << c.value << " marker " << int(c.marker) << " format "
                << static_cast<unsigned>(format);
        }
    }
}

TEST(RawWave, QuensaLayoutIsChosenForAllChannelsTogether) {
    // Two channels, two samples each, interleaved: ch0 = 1.0, 0.5; ch1 = -1.0, 0.25.
    const std::vector<double> samples = {1.0, -1.0, 0.5, 0.25};
    const std::vector<std::uint8_t> marker = {1, 2, 3, 0};
    struct Case {
        MarkerBitsPerChannel bits;
        std::vector<std::uint16_t> words;
    };
    const Case cases[] = {
        // No marker bits: 16-bit words, marker bytes ignored.
        {{0, 0}, {0x7FFF, 0x8001, 0x4000, 0x2000}},
        // Bit 0 on one channel: 15+1 on both.
        {{1, 0}, {0x7FFF, 0x8002, 0x4001, 0x2000}},
        // Bit 1 on one channel: 14+2 on both.
        {{0, 2}, {0x7FFD, 0x8006, 0x4003, 0x2000}},
        // Bits above 1 do not count.
        {{4, 8}, {0x7FFF, 0x8001, 0x4000, 0x2000}},
    };
    for (const auto& c : cases) {
        const Signal signal(samples, marker, c.bits);
        EXPECT_EQ(wordsOf(*signal.getRawData(SampleFormat::quensa)), c.words)
            << int(c.bits[0]) << "," << int(c.bits[1]);
        // Baltor words never depend on the marker bits.
        EXPECT_EQ(wordsOf(*signal.getRawData(SampleFormat::baltor)),
                  (std::vector<std::uint16_t>{0x7FFD, 0x8006, 0x4003, 0x2000}));
    }
}

TEST(RawWave, EightChannelsStayInterleaved) {
    std::vector<double> samples;
    for (int i = 0; i < 3 * 8; ++i) {
        samples.push_back((i % 8) / 8.0);
    }
    const Signal signal(samples, std::uint16_t{8});
    const auto words = wordsOf(*signal.getRawData(SampleFormat::quensa));
    ASSERT_EQ(words.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(words[i], util::wave::double2awg16((i % 8) / 8.0)) << i;
    }
}

TEST(RawWave, ReserveOnlyGivesZerosWithoutAllocatingUntilAsked) {
    Signal signal(Signal::ReserveOnly{}, 1000, MarkerBitsPerChannel{3, 1});
    for (auto format : {SampleFormat::baltor, SampleFormat::quensa}) {
        const auto raw = signal.getRawData(format);
        ASSERT_NE(dynamic_cast<const RawWavePlaceHolder*>(raw.get()), nullptr);
        EXPECT_EQ(raw->size(), 4000u);
        const auto words = wordsOf(*raw);
        EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](auto w) { return w == 0; }));
    }
    // Still a placeholder after its samples were materialised with other values.
    signal.checkAllocation();
    signal.samples[0] = 1.0;
    EXPECT_EQ(signal.getRawData(SampleFormat::quensa)->size(), 4000u);
    EXPECT_EQ(wordsOf(*signal.getRawData(SampleFormat::quensa))[0], 0);

    // A huge reserve-only signal costs nothing until its data is read.
    const Signal huge(Signal::ReserveOnly{}, 0x3FFFFFFF, MarkerBitsPerChannel{0, 0});
    EXPECT_EQ(huge.getRawData(SampleFormat::quensa)->size(), 0xFFFFFFFCu);
}

TEST(RawWave, SizesBeyondThirtyTwoBitsAreRefused) {
    const Signal tooLong(Signal::ReserveOnly{}, 0x80000000, MarkerBitsPerChannel{0});
    EXPECT_THROW(tooLong.getRawData(SampleFormat::quensa), Exception);
    const Signal tooWide(Signal::ReserveOnly{}, 0x40000000, MarkerBitsPerChannel{0, 0});
    EXPECT_THROW(tooWide.getRawData(SampleFormat::baltor), Exception);
    const Signal overflow(Signal::ReserveOnly{}, ~std::size_t{0}, MarkerBitsPerChannel(3));
    EXPECT_THROW(overflow.getRawData(SampleFormat::baltor), Exception);
}

TEST(RawWave, EmptySignalGivesEmptyBuffer) {
    const Signal empty(std::vector<double>{}, std::uint16_t{2});
    for (auto format : {SampleFormat::baltor, SampleFormat::quensa}) {
        EXPECT_EQ(empty.getRawData(format)->size(), 0u);
    }
}

TEST(RawWave, ShortMarkerVectorIsRefused) {
    const std::vector<double> samples{1.0, 2.0};
    const std::vector<std::uint8_t> shortMarker{0};
    EXPECT_THROW(RawWaveBaltor(samples, shortMarker), Exception);
    EXPECT_THROW(RawWaveQuensa16(samples, shortMarker, MarkerBitsPerChannel{1}), Exception);
    // Without marker bits the marker bytes are not read.
    EXPECT_EQ(RawWaveQuensa16(samples, {}, MarkerBitsPerChannel{0}).size(), 4u);
}

}  // namespace
}  // namespace tarvek
