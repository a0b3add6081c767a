// Waveform records into the image: device words, reserve-only placeholders,
// the absolute placement of the waveform area and what a 32-bit image refuses.

#include <malloc.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/waveform_segment.hpp"

#include "compiler/absolute_placement.hpp"
#include "device/device_constants.hpp"
#include "elf/elf_exception.hpp"
#include "elf/elf_reader.hpp"
#include "elf/elf_test_images.hpp"
#include "elf/elf_writer.hpp"
#include "waveform/sample_words.hpp"
#include "waveform/signal.hpp"
#include "waveform/waveform_ir.hpp"

namespace tarvek {
namespace {

using testing::imageBytes;
using util::wave::double2awg;
using util::wave::double2awg16;

// Builds the WaveformIR that the tests add to an image. The record gets quensa constants even
// where a test writes baltor words, because the format handed to addWaveformToImage is what
// decides the words.
std::shared_ptr<WaveformIR> waveformAt(const std::string& name, Signal signal,
                                       std::uint32_t address, std::uint32_t alignment = 64) {
    // Static, so the lookup runs once and the constants outlive the waveforms that the tests build
    // from them.
    static const auto constants = getDeviceConstants(AwgDeviceType::quensa);
    Waveform record(name, Waveform::File::Type::gen, nullptr, constants);
    record.signal = std::move(signal);
    record.globalAddress = Address32(address);
    auto waveform = std::make_shared<WaveformIR>(std::move(record));
    waveform->alignment = alignment;
    return waveform;
}

// Two channels with two interleaved samples each, as the two marker bit entries show. One 16-bit
// word per sample makes 4 * 2 = 8 bytes, the size that the end addresses in the placement tests
// count on.
Signal twoChannels() {
    return Signal({1.0, -1.0, 0.5, 0.25}, {3, 0, 2, 1}, MarkerBitsPerChannel{3, 1});
}

// 1000 samples on two channels at 2 bytes a word come to 1000 * 2 * 2 = 4000 bytes, the size
// expected below.
Signal reserveOnly() {
    return Signal(Signal::ReserveOnly{}, 1000, MarkerBitsPerChannel{0, 0});
}

// Reads the buffer as 16-bit words in host byte order. size() counts bytes, hence the division by
// 2.
std::vector<std::uint16_t> wordsOf(const RawWave& raw) {
    std::vector<std::uint16_t> words(raw.size() / 2);
    // An empty vector's data() may be null, and memcpy must not be given a null pointer even for a
    // length of 0.
    if (!words.empty()) {
        std::memcpy(words.data(), raw.ptr(), raw.size());
    }
    return words;
}

// Checks the same words twice, first in the returned buffer and then read back from the finished
// image. The case without samples still has to leave a section at its address.
TEST(WaveformSegment, DeviceWordsInTheImage) {
    struct Case {
        const char* label;
        SampleFormat format;
        Signal signal;
        std::vector<std::uint16_t> words;
    };
    const Case cases[] = {
        {"Baltor words",
         SampleFormat::baltor,
         twoChannels(),
         {double2awg(1.0, 3), double2awg(-1.0, 0), double2awg(0.5, 2), double2awg(0.25, 1)}},
        {"Quensa words without markers",
         SampleFormat::quensa,
         Signal({1.0, -0.5}, {3, 3}, MarkerBitsPerChannel{0}),
         {double2awg16(1.0), double2awg16(-0.5)}},
        {"no samples", SampleFormat::quensa, Signal({}, 2), {}},
    };
    for (const auto& c : cases) {
        ElfWriter writer(2);
        // reserveAsNobits is set on purpose: these signals have real samples or none at all, so
        // the flag must not turn their sections into NOBITS.
        auto words = addWaveformToImage(writer, *waveformAt("w", c.signal, 0x400), c.format, true,
                                        Address32(0));
        ASSERT_NE(words, nullptr) << c.label;
        EXPECT_EQ(wordsOf(*words), c.words) << c.label;
        words.reset();  // the image keeps what it needs

        const auto reader = ElfReader::fromImage(imageBytes(writer));
        // The reader returns the load address together with the words, so one comparison covers
        // placement and content.
        EXPECT_EQ(reader.getWaveform(),
                  (std::pair<std::uint32_t, std::vector<std::uint16_t>>{0x400, c.words}))
            << c.label;
        const auto& section = reader.getSection(".wf_w");
        EXPECT_EQ(section.type, SHT_PROGBITS) << c.label;
        EXPECT_EQ(section.flags, SHF_ALLOC) << c.label;
        EXPECT_EQ(section.alignment, 64u) << c.label;
    }
}

// The zero bytes and the words share one segment, which starts 128 bytes early at 0x1000 - 0x80 =
// 0xF80, while the waveform keeps its own address.
TEST(WaveformSegment, PaddingBeforeTheWaveform) {
    ElfWriter writer(2);
    addWaveformToImage(writer, *waveformAt("w", twoChannels(), 0x1000, 64), SampleFormat::baltor,
                       false, Address32(128));
    const auto reader = ElfReader::fromImage(imageBytes(writer));
    ASSERT_EQ(reader.segments().size(), 1u);
    EXPECT_EQ(reader.segments()[0].p_vaddr, 0xF80u);
    EXPECT_EQ(reader.segments()[0].p_align, 64u);
    const auto& padding = reader.getSection(".dd_w");
    EXPECT_EQ(padding.address, 0xF80u);
    // Comparing whole strings checks the length of 128 and the zero content together.
    EXPECT_EQ(std::string(padding.data.begin(), padding.data.end()), std::string(128, '\0'));
    EXPECT_EQ(reader.getSection(".wf_w").address, 0x1000u);
    // The padding section has to come directly before the words, since its bytes fill the
    // addresses just below them.
    EXPECT_EQ(padding.index + 1, reader.getSection(".wf_w").index);
}

// Adds one signal in both forms: "r" with reserveAsNobits set and "z" without it. Both returned
// buffers report 4000 bytes, but only "z" takes up room in the file.
TEST(WaveformSegment, ReserveOnlyAsNobitsOrZeroWords) {
    ElfWriter writer(2);
    auto nobits = addWaveformToImage(writer, *waveformAt("r", reserveOnly(), 0x2000),
                                     SampleFormat::quensa, true, Address32(0));
    auto zeros = addWaveformToImage(writer, *waveformAt("z", reserveOnly(), 0x4000),
                                    SampleFormat::quensa, false, Address32(0));
    EXPECT_EQ(nobits->size(), 4000u);
    EXPECT_EQ(zeros->size(), 4000u);
    // The placeholder type shows that the returned buffer carries a size and no generated words.
    EXPECT_NE(dynamic_cast<RawWavePlaceHolder*>(nobits.get()), nullptr);

    const auto reader = ElfReader::fromImage(imageBytes(writer));
    const auto& r = reader.getSection(".wf_r");
    EXPECT_EQ(r.type, SHT_NOBITS);
    EXPECT_EQ(r.address, 0x2000u);
    EXPECT_EQ(r.size, 4000u);
    // Segments follow the order of the calls, so index 0 belongs to "r" and index 1 to "z". A file
    // size of 0 beside a memory size of 4000 makes a loader reserve the range without reading it
    // from the image.
    EXPECT_EQ(reader.segments()[0].p_filesz, 0u);
    EXPECT_EQ(reader.segments()[0].p_memsz, 4000u);
    const auto& z = reader.getSection(".wf_z");
    EXPECT_EQ(z.type, SHT_PROGBITS);
    EXPECT_EQ(std::string(z.data.begin(), z.data.end()), std::string(4000, '\0'));
    EXPECT_EQ(reader.segments()[1].p_filesz, 4000u);

    // Materialised samples do not change that: the signal stays reserve-only.
    auto materialised = reserveOnly();
    // Forces the samples into existence, so the signal now holds data and could be mistaken for an
    // ordinary one.
    materialised.checkAllocation();
    ElfWriter again(2);
    addWaveformToImage(again, *waveformAt("m", materialised, 0x2000), SampleFormat::baltor, true,
                       Address32(0));
    EXPECT_EQ(ElfReader::fromImage(imageBytes(again)).getSection(".wf_m").type, SHT_NOBITS);
}

// Measures heap growth around the call. The test depends on glibc's allocator figures, so it is
// skipped where the address sanitizer replaces the allocator.
TEST(WaveformSegment, WordsAreNotCopiedIntoTheImage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not report to mallinfo2";
#else
    // One million samples: 2 MB of words. Adding the waveform makes the words
    // once; the image shares them with the returned buffer.
    const auto waveform = waveformAt("big", Signal(std::vector<double>(1 << 20, 0.5), 1), 0);
    ElfWriter writer(2);
    const auto before = mallinfo2();
    auto words = addWaveformToImage(writer, *waveform, SampleFormat::baltor, true, Address32(0));
    const auto after = mallinfo2();
    // Large blocks may be mapped separately from the heap arena. uordblks counts the arena bytes
    // in use and hblkhd the mapped ones, so the sum holds wherever the words land.
    const auto grown = (after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd);
    EXPECT_GE(grown, words->size());
    // One set of words plus small bookkeeping stays under 1.5 times the size, whereas a second
    // copy would bring the growth to at least twice the size.
    EXPECT_LT(grown, words->size() + words->size() / 2);
#endif
}

TEST(WaveformSegment, AbsolutePlacement) {
    // The area starts at 0x100; gaps are rounded down to each waveform's
    // alignment, so a ".dd_" fills them and every ".wf_" starts at its address.
    ElfWriter writer(2);
    AbsoluteWaveformPlacement placement(writer, Address32(0x100));
    const auto a = waveformAt("a", twoChannels(), 0x100, 64);    // no gap
    const auto b = waveformAt("b", twoChannels(), 0x180, 64);    // gap 0x78 -> 64
    const auto c = waveformAt("c", twoChannels(), 48 * 10, 48);  // gap 88 -> 48
    // end() is the address just past the last waveform: 0x100 + 8 = 0x108. The next gap is
    // measured from there.
    placement.add(*a, SampleFormat::baltor);
    EXPECT_EQ(placement.end(), 0x108u);
    // The gap is 0x180 - 0x108 = 120 bytes, rounded down to 64, so the padding covers 0x140 to
    // 0x180. The 56 bytes from 0x108 to 0x140 stay outside both segments.
    placement.add(*b, SampleFormat::baltor);
    EXPECT_EQ(placement.end(), 0x188u);
    placement.add(*c, SampleFormat::baltor);
    EXPECT_EQ(placement.end(), 48u * 10 + 8);

    const auto reader = ElfReader::fromImage(imageBytes(writer));
    // With no gap there is no padding section, and the reader throws for a name it does not find.
    EXPECT_THROW(reader.getSection(".dd_a"), ElfException);
    EXPECT_EQ(reader.getSection(".dd_b").size, 64u);
    EXPECT_EQ(reader.getSection(".dd_b").address, 0x140u);
    // 480 - 0x188 (392) = 88, rounded down to a multiple of 48.
    EXPECT_EQ(reader.getSection(".dd_c").size, 48u);
    // 480 - 48 = 432, which is itself a multiple of 48, so the segment start is aligned as well.
    EXPECT_EQ(reader.getSection(".dd_c").address, 48u * 9);
    for (const char* name : {".wf_a", ".wf_b", ".wf_c"}) {
        const auto& section = reader.getSection(name);
        EXPECT_EQ(section.address % section.alignment, 0u) << name;
    }
}

// The waveform "a" occupies 0x100 to 0x108, so a start at 0x104 would overlap its last 4 bytes.
// Waveforms must therefore be added in ascending address order.
TEST(WaveformSegment, AbsolutePlacementRefusesAWaveformBelowThePreviousEnd) {
    ElfWriter writer(2);
    AbsoluteWaveformPlacement placement(writer, Address32(0x100));
    placement.add(*waveformAt("a", twoChannels(), 0x100), SampleFormat::baltor);
    try {
        placement.add(*waveformAt("late", twoChannels(), 0x104), SampleFormat::baltor);
        FAIL() << "not refused";
    } catch (const ElfException& e) {
        EXPECT_STREQ(e.what(),
                     "ELF Exception: waveform 'late' at 0x104 starts below the end 0x108 of the "
                     "previous waveform");
    }
    // The refused waveform left nothing behind; the one segment is that of "a".
    EXPECT_EQ(writer.segmentCount(), 1u);
    // An alignment of 0 means no rounding, so the whole gap of 0x1000 - 0x100 = 0xF00 is returned.
    EXPECT_EQ(absolutePlacementPadding("w", Address32(0x1000), 0x100, 0), 0xF00u);
    // A waveform that starts exactly at the previous end is accepted and needs no padding.
    EXPECT_EQ(absolutePlacementPadding("w", Address32(0x1000), 0x1000, 64), 0u);
}

// Each case must throw its exact message and leave the writer unchanged. The first four break an
// address limit, and the last two have a size that does not fit in 32 bits.
TEST(WaveformSegment, RefusesWhatA32BitImageCannotHold) {
    struct Case {
        const char* label;
        std::function<void(ElfWriter&)> call;
        const char* message;
    };
    const std::uint64_t fiveGiB = std::uint64_t{5} << 30;
    const Case cases[] = {
        {"padding below 0",
         [](ElfWriter& w) { addWaveformSegment(w, "w", 0x100, 64, 0x140, SectionBytes::zeros(2)); },
         "padding of 320 bytes before waveform 'w' at 0x100 starts below address 0"},
        {"waveform past 4 GiB",
         [](ElfWriter& w) {
             // 0xFFFFFF00 + 0x200 = 0x100000100, which is 256 bytes beyond the 32-bit range.
             addWaveformSegment(w, "w", 0xFFFFFF00, 64, 0, SectionBytes::zeros(0x200));
         },
         "waveform 'w' at 0xffffff00 of 512 bytes reaches past the 32-bit address space"},
        {"padding and words past 4 GiB",
         [](ElfWriter& w) {
             // The words alone run one byte over: 0xFFFFFF00 + 0x101 = 0x100000001. The message
             // describes the whole segment, so it gives the padded start 0xFFFFFEC0 and 0x40 +
             // 0x101 = 321 bytes.
             addWaveformSegment(w, "w", 0xFFFFFF00, 64, 0x40, SectionBytes::zeros(0x101));
         },
         "waveform 'w' at 0xfffffec0 of 321 bytes reaches past the 32-bit address space"},
        {"reserve-only past 4 GiB",
         [](ElfWriter& w) { addReservedWaveformSegment(w, "r", 0xFFFFF000, 64, 0, 0x2000); },
         "waveform 'r' at 0xfffff000 of 8192 bytes reaches past the 32-bit address space"},
        // Beyond 32 bits the writer refuses the section itself.
        {"waveform size",
         [&](ElfWriter& w) { addWaveformSegment(w, "w", 0, 64, 0, SectionBytes::zeros(fiveGiB)); },
         "section '.wf_w' of 5368709120 bytes does not fit a 32-bit ELF image"},
        {"reserve-only size",
         [&](ElfWriter& w) { addReservedWaveformSegment(w, "r", 0, 64, 0, fiveGiB); },
         "section '.wf_r' of 5368709120 bytes does not fit a 32-bit ELF image"},
    };
    for (const auto& c : cases) {
        ElfWriter writer(2);
        try {
            c.call(writer);
            ADD_FAILURE() << c.label << ": not refused";
        } catch (const ElfException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("ELF Exception: ") + c.message) << c.label;
        }
        // The expected count is 2 and not 0, because a new writer already counts two sections of
        // its own.
        EXPECT_EQ(writer.sectionCount(), 2u) << c.label << ": the image must stay as it was";
        EXPECT_EQ(writer.segmentCount(), 0u) << c.label;
    }
}

}  // namespace
}  // namespace tarvek
