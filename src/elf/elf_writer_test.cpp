/*
 * Checks the images ElfWriter produces in two ways: against bytes spelled out by hand with Bytes,
 * and by reading them back through ElfReader. The hand-made images bypass the reader, so a mistake
 * that writer and reader had in common would still show. A typical test fills a writer, turns it
 * into bytes with imageBytes and compares fields, offsets or the whole image. Later tests compare
 * the ways of writing with each other, then cover what is refused on adding, what fails on writing
 * and the largest section count. Each test builds its own writer, so their order does not matter.
 */
#include "elf/elf_writer.hpp"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf/elf_exception.hpp"
#include "elf/elf_reader.hpp"
#include "elf/elf_test_images.hpp"

namespace tarvek {
namespace {

using testing::addReservedSegment;
using testing::addPaddedSegment;
using testing::imageBytes;
using testing::wordBytes;

// An image spelled out by hand, field by field, little endian.
class Bytes {
  public:
    // Takes ints so that values above 127 can be listed without a cast; each is reduced to one
    // byte on the way in.
    Bytes& u8(std::initializer_list<int> values) {
        for (int v : values) {
            bytes_.push_back(static_cast<char>(v));
        }
        return *this;
    }
    // Both parts are ints after promotion, so they fit the braced int list: 0x1234 gives 0x34,
    // then 0x12.
    Bytes& u16(std::uint16_t v) { return u8({v & 0xFF, v >> 8}); }
    // The casts are needed because a braced list refuses the narrowing from uint32_t to int. Each
    // part is at most 255 once masked or shifted, so no value is lost: 0xD0000000 gives 0, 0, 0,
    // 0xD0.
    Bytes& u32(std::uint32_t v) {
        return u8({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                   static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
    }
    // Appends by the string's length and adds no terminator. Zero bytes inside the string are
    // kept, which the name tables below rely on.
    Bytes& text(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    // Serves both for gaps between parts and for section content that is zero; a caller that needs
    // both writes two calls.
    Bytes& zeros(std::size_t n) {
        bytes_.resize(bytes_.size() + n, 0);
        return *this;
    }
    // The ELF header of this container with the fields that vary.
    Bytes& header(std::uint16_t type, std::uint32_t entry, std::uint32_t phoff, std::uint32_t shoff,
                  std::uint16_t phnum, std::uint16_t shnum) {
        // The identification takes 16 bytes: magic, 32-bit class, little endian, version 1, ABI 0
        // and eight zeros. With the 36 bytes of the fields after it, the header is 52 bytes long,
        // which is the offset where the first part after it may start.
        u8({0x7F, 'E', 'L', 'F', 1, 1, 1, 0}).zeros(8);
        u16(type).u16(0).u32(1).u32(entry).u32(phoff).u32(shoff).u32(0);
        // The sizes are those of the header itself, of one program header (32) and of one section
        // header (40). The last field is the index of the name table, fixed at 1 because the
        // writer puts ".shstrtab" right after the null section.
        return u16(52).u16(32).u16(phnum).u16(40).u16(shnum).u16(1);
    }
    // Writes one 40-byte section header. `name` is an offset into the name table, not an index.
    // The link, info and entry size fields are zero in every section of these images.
    Bytes& section(std::uint32_t name, std::uint32_t type, std::uint32_t flags,
                   std::uint32_t address, std::uint32_t offset, std::uint32_t size,
                   std::uint32_t alignment) {
        return u32(name)
            .u32(type)
            .u32(flags)
            .u32(address)
            .u32(offset)
            .u32(size)
            .u32(0)
            .u32(0)
            .u32(alignment)
            .u32(0);
    }
    const std::vector<char>& get() const { return bytes_; }

  private:
    // Grows only at its end, so the order of the calls is the order of the bytes in the image.
    std::vector<char> bytes_;
};

// The sizes are compared first so that the loop cannot index past the shorter vector. A failed
// ASSERT leaves only this helper, and stopping at the first difference avoids one message per
// shifted byte.
void expectSameBytes(const std::vector<char>& expected, const std::vector<char>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(expected[i], actual[i]) << "first difference at byte " << i;
    }
}

// Without segments, the name table follows the header directly at 52. Its 18 bytes end at 70, so
// ".a" starts at 72, the next multiple of 4; its 3 bytes end at 75, so ".bb" starts at 76 and ends
// at 81. The section headers start at 84.
TEST(ElfWriter, CacheFileWithDataSectionsOnlyByteForByte) {
    ElfWriter writer(3);
    writer.addData("xyz", 3, ".a");
    writer.addData("12345", 5, ".bb");

    Bytes expected;
    // The four sections are the null section, the name table and the two added ones.
    expected.header(3, 0, 0, 84, 0, 4);
    // The explicit length is needed because the text starts with a zero byte; a string made from
    // the pointer alone would be empty.
    expected.text(std::string("\0.shstrtab\0.a\0.bb\0", 18));
    expected.zeros(2).text("xyz").zeros(1).text("12345").zeros(3);
    expected.section(0, 0, 0, 0, 0, 0, 0);
    // Name offsets count through the table: ".shstrtab" starts at 1 and takes 10 bytes with its
    // zero, so ".a" starts at 11, and its 3 bytes put ".bb" at 14.
    expected.section(1, SHT_STRTAB, 0, 0, 52, 18, 1);
    expected.section(11, SHT_PROGBITS, 0, 0, 72, 3, 4);
    expected.section(14, SHT_PROGBITS, 0, 0, 76, 5, 4);
    expectSameBytes(expected.get(), imageBytes(writer));
}

TEST(ElfWriter, PaddingBeforeAWaveformByteForByte) {
    // Padding 128 and alignment 64 at 0x1000: the segment starts at 0x0F80
    // with the zero bytes, the words start exactly at 0x1000.
    ElfWriter writer(2);
    addPaddedSegment(writer, "w", 0x1000, 64, 128, wordBytes({1, 2, 3, 4}));

    Bytes expected;
    // The program header directly follows the ELF header at 52. The section headers start at 288:
    // the segment ends at 264, the 23 bytes of names end at 287, and one zero byte brings that to
    // a multiple of 4.
    expected.header(2, 0, 52, 288, 1, 4);
    // File size and memory size are both 136: 128 bytes of padding and four 2-byte words. The
    // offset is 128 because the headers end at 84 and 0xF80 is a multiple of 64, so the offset
    // must be one too.
    expected.u32(PT_LOAD).u32(128).u32(0xF80).u32(0xF80).u32(136).u32(136).u32(PF_R).u32(64);
    // The first run is the gap after the headers and belongs to no section; the second is the
    // content of ".dd_w".
    expected.zeros(128 - 84).zeros(128);
    expected.u16(1).u16(2).u16(3).u16(4);
    expected.text(std::string("\0.shstrtab\0.dd_w\0.wf_w\0", 23)).zeros(1);
    expected.section(0, 0, 0, 0, 0, 0, 0);
    expected.section(1, SHT_STRTAB, 0, 0, 264, 23, 1);
    expected.section(11, SHT_PROGBITS, SHF_ALLOC, 0xF80, 128, 128, 64);
    expected.section(17, SHT_PROGBITS, SHF_ALLOC, 0x1000, 256, 8, 64);
    expectSameBytes(expected.get(), imageBytes(writer));
}

TEST(ElfWriter, ImageWithoutWaveforms) {
    ElfWriter writer(2);
    // Must come before addCode, which places the segment at the offset set by then.
    writer.setMemoryOffset(0xD0000000);
    writer.addCode({0x11223344, 0xAABBCCDD});
    const auto reader = ElfReader::fromImage(imageBytes(writer));

    EXPECT_EQ(reader.header().e_type, 2);
    EXPECT_EQ(reader.header().e_entry, 0xD0000000u);
    EXPECT_EQ(reader.header().e_phoff, 52u);
    // An ASSERT, since the next line indexes the first segment.
    ASSERT_EQ(reader.segments().size(), 1u);
    const auto& segment = reader.segments()[0];
    EXPECT_EQ(segment.p_type, PT_LOAD);
    EXPECT_EQ(segment.p_flags, PF_R | PF_X);
    EXPECT_EQ(segment.p_align, 64u);
    EXPECT_EQ(segment.p_vaddr, 0xD0000000u);
    EXPECT_EQ(segment.p_paddr, 0xD0000000u);
    EXPECT_EQ(segment.p_offset, 128u);  // the first 64-byte boundary after 52 + 32
    EXPECT_EQ(segment.p_filesz, 8u);
    EXPECT_EQ(segment.p_memsz, 8u);

    const auto& text = reader.getSection(".text");
    EXPECT_EQ(text.type, SHT_PROGBITS);
    EXPECT_EQ(text.flags, SHF_ALLOC | SHF_EXECINSTR);
    EXPECT_EQ(text.alignment, 64u);
    EXPECT_EQ(text.offset, 128u);
    EXPECT_EQ(text.address, 0xD0000000u);
    // The lowest byte of each word comes first, so 0x11223344 is stored as 44 33 22 11.
    EXPECT_EQ(std::string(text.data.begin(), text.data.end()),
              std::string("\x44\x33\x22\x11\xDD\xCC\xBB\xAA", 8));
    EXPECT_EQ(reader.getCode(), (std::pair<std::uint32_t, std::vector<std::uint32_t>>{
                                    0xD0000000, {0x11223344, 0xAABBCCDD}}));
}

TEST(ElfWriter, CacheFileHasNoProgramHeaders) {
    const auto reader = ElfReader::fromImage(imageBytes(testing::sampleCacheWriter()));
    EXPECT_EQ(reader.header().e_type, 3);
    EXPECT_EQ(reader.header().e_phoff, 0u);
    EXPECT_EQ(reader.header().e_phnum, 0);
    EXPECT_EQ(reader.header().e_entry, 0u);
    EXPECT_EQ(reader.getSection(".shstrtab").offset, 52u);
    for (const auto& section : reader.sections()) {
        // Skips the null section and the name table, which has alignment 1 and does not follow the
        // rules checked here.
        if (section.index >= 2) {
            EXPECT_EQ(section.offset % 4, 0u) << section.name;
            EXPECT_EQ(section.alignment, 4u) << section.name;
            EXPECT_EQ(section.flags, 0u) << section.name;
            EXPECT_EQ(section.address, 0u) << section.name;
        }
    }
}

TEST(ElfWriter, ReserveOnlyWaveformAsNobitsOrAsZeroWords) {
    // Two channels of 1000 samples: 4000 bytes of memory.
    ElfWriter nobits(2);
    // The size of 4000 bytes appears in the section header and as the segment's memory size, while
    // the segment's file size stays 0.
    addReservedSegment(nobits, "r", 0x2000, 64, 4000);
    const auto nobitsImage = imageBytes(nobits);
    const auto reserved = ElfReader::fromImage(nobitsImage);
    const auto& section = reserved.getSection(".wf_r");
    EXPECT_EQ(section.type, SHT_NOBITS);
    EXPECT_EQ(section.flags, SHF_ALLOC);
    EXPECT_EQ(section.address, 0x2000u);
    EXPECT_EQ(section.size, 4000u);
    ASSERT_EQ(reserved.segments().size(), 1u);
    EXPECT_EQ(reserved.segments()[0].p_vaddr, 0x2000u);
    EXPECT_EQ(reserved.segments()[0].p_filesz, 0u);
    EXPECT_EQ(reserved.segments()[0].p_memsz, 4000u);
    EXPECT_LT(nobitsImage.size(), 4000u) << "a NOBITS section costs nothing in the file";
    EXPECT_EQ(reserved.getWaveform().first, 0x2000u);
    // The waveform is found by its address, but it has no words to return because the file holds
    // none.
    EXPECT_TRUE(reserved.getWaveform().second.empty());

    ElfWriter zeros(2);
    // The same 4000 bytes as real content: the section becomes PROGBITS, and the segment's file
    // size rises to its memory size.
    addPaddedSegment(zeros, "r", 0x2000, 64, 0, SectionBytes::zeros(4000));
    const auto filled = ElfReader::fromImage(imageBytes(zeros));
    const auto& words = filled.getSection(".wf_r");
    EXPECT_EQ(words.type, SHT_PROGBITS);
    EXPECT_EQ(words.address, 0x2000u);
    EXPECT_EQ(words.size, 4000u);
    EXPECT_EQ(std::string(words.data.begin(), words.data.end()), std::string(4000, '\0'));
    EXPECT_EQ(filled.segments()[0].p_filesz, 4000u);
    EXPECT_EQ(filled.segments()[0].p_memsz, 4000u);
}

// Names stand in the order the sections were added, after the leading zero byte and the table's
// own name: 1 + 10 + 6 + 10 = 27 bytes.
TEST(ElfWriter, SectionNameTable) {
    ElfWriter writer(2);
    writer.addCode({1});
    writer.addData("out", 3, ".filename");
    const auto reader = ElfReader::fromImage(imageBytes(writer));
    const auto& names = reader.getSection(".shstrtab");
    EXPECT_EQ(names.index, 1u);
    EXPECT_EQ(names.type, SHT_STRTAB);
    EXPECT_EQ(names.alignment, 1u);
    EXPECT_EQ(std::string(names.data.begin(), names.data.end()),
              std::string("\0.shstrtab\0.text\0.filename\0", 27));
}

TEST(ElfWriter, LayoutOfEveryPartOfAProgramImage) {
    // Hand-computed: alignment-48 segments start where file offset and address
    // agree modulo 48 (the non-negative remainder), a NOBITS section takes the
    // position without advancing it, description sections follow 4-aligned.
    struct Expected {
        const char* name;
        std::uint32_t type, address, offset, size, alignment;
    };
    // The headers end at 52 + 5 * 32 = 212, so the first segment starts at 0x100. ".wf_first" ends
    // at 464 and 4800 is a multiple of 48, so ".wf_odd" starts at 480 (0x1E0). It ends at 506,
    // which puts ".dd_gapped" at 528 (0x210). The name table follows the last segment at 0x2D0,
    // ends at 0x339, and ".filename" starts at 0x33C.
    const Expected table[] = {
        {".shstrtab", SHT_STRTAB, 0, 0x2D0, 0x69, 1},
        {".dd_first", SHT_PROGBITS, 0xF80, 0x100, 128, 64},
        {".wf_first", SHT_PROGBITS, 0x1000, 0x180, 80, 64},
        {".wf_odd", SHT_PROGBITS, 4800, 0x1E0, 26, 48},
        {".dd_gapped", SHT_PROGBITS, 9504, 0x210, 96, 48},
        {".wf_gapped", SHT_PROGBITS, 9600, 0x270, 48, 48},
        {".wf_hold", SHT_NOBITS, 0x8000, 0x2C0, 4000, 64},
        {".text", SHT_PROGBITS, 0xD0000000, 0x2C0, 16, 64},
        {".filename", SHT_PROGBITS, 0, 0x33C, 12, 4},
        {".linenr", SHT_PROGBITS, 0, 0x348, 48, 4},
        {".waveforms", SHT_PROGBITS, 0, 0x378, 17, 4},
    };
    const auto reader = ElfReader::fromImage(imageBytes(testing::sampleProgramWriter()));
    // The extra one is the null section, which the table leaves out; for the same reason the loop
    // reads from index i + 1.
    ASSERT_EQ(reader.sections().size(), std::size(table) + 1);
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto& e = table[i];
        const auto& s = reader.sections()[i + 1];
        EXPECT_EQ(s.name, e.name);
        EXPECT_EQ(s.type, e.type) << e.name;
        EXPECT_EQ(s.address, e.address) << e.name;
        EXPECT_EQ(s.offset, e.offset) << e.name;
        EXPECT_EQ(s.size, e.size) << e.name;
        EXPECT_EQ(s.alignment, e.alignment) << e.name;
    }
    // ".waveforms" ends at 0x378 + 17 = 0x389, and the headers start at the next multiple of 4.
    EXPECT_EQ(reader.header().e_shoff, 0x38Cu);

    struct Segment {
        std::uint32_t offset, address, fileSize, memorySize, flags, alignment;
    };
    // A segment's file size is the sum of its sections: 128 + 80 = 208 and 96 + 48 = 144. The
    // reserved segment and the code share offset 0x2C0 because the former puts no bytes in the
    // file.
    const Segment segments[] = {
        {0x100, 0xF80, 208, 208, PF_R, 64},
        {0x1E0, 4800, 26, 26, PF_R, 48},
        {0x210, 9504, 144, 144, PF_R, 48},
        {0x2C0, 0x8000, 0, 4000, PF_R, 64},
        {0x2C0, 0xD0000000, 16, 16, PF_R | PF_X, 64},
    };
    ASSERT_EQ(reader.segments().size(), std::size(segments));
    for (std::size_t i = 0; i < std::size(segments); ++i) {
        const auto& e = segments[i];
        const auto& p = reader.segments()[i];
        EXPECT_EQ(p.p_type, PT_LOAD) << i;
        EXPECT_EQ(p.p_offset, e.offset) << i;
        EXPECT_EQ(p.p_vaddr, e.address) << i;
        EXPECT_EQ(p.p_paddr, e.address) << i;
        EXPECT_EQ(p.p_filesz, e.fileSize) << i;
        EXPECT_EQ(p.p_memsz, e.memorySize) << i;
        EXPECT_EQ(p.p_flags, e.flags) << i;
        EXPECT_EQ(p.p_align, e.alignment) << i;
    }
}

TEST(ElfWriter, SegmentAlignmentIsTheLargestOfItsSections) {
    // A segment below the address of its first section's alignment still
    // lands where offset and address agree modulo that larger alignment.
    ElfWriter writer(2);
    // The waveform sits at 256 with 16 bytes of padding before it, so the segment itself starts at
    // 240.
    addPaddedSegment(writer, "w", 48 * 5 + 16, 16, 16, wordBytes({9}));
    addPaddedSegment(writer, "z", 100, 0, 0, wordBytes({1, 2, 3}));  // alignment 0 counts as 1
    const auto reader = ElfReader::fromImage(imageBytes(writer));
    ASSERT_EQ(reader.segments().size(), 2u);
    EXPECT_EQ(reader.segments()[0].p_vaddr % 16, reader.segments()[0].p_offset % 16);
    EXPECT_EQ(reader.getSection(".wf_w").address, 48u * 5 + 16);
    // The zero is written to the program header as given; it is only the layout that treats it as
    // 1.
    EXPECT_EQ(reader.segments()[1].p_align, 0u);
    EXPECT_EQ(reader.getSection(".wf_z").address, 100u);
}

// Writing must leave no trace in the writer, such as a moved position or a longer name table, or
// the second image would differ.
TEST(ElfWriter, WritingTwiceGivesTheSameImage) {
    const auto writer = testing::sampleProgramWriter();
    EXPECT_EQ(imageBytes(writer), imageBytes(writer));
}

TEST(ElfWriter, WritesIntoABufferOfExactlyTheImageSize) {
    for (const auto& [label, writer] :
         {std::pair{"program", testing::sampleProgramWriter()},
          std::pair{"cache file", testing::sampleCacheWriter()}}) {
        const std::vector<char> expected = imageBytes(writer);
        // fileSize returns an optional; an empty one compares unequal to any size, so this also
        // checks that there is a value.
        ASSERT_EQ(writer.fileSize(), expected.size()) << label;
        // One guard byte on each side: nothing outside the image is touched.
        std::vector<char> buffer(expected.size() + 2, '#');
        ASSERT_TRUE(writer.writeFile(buffer.data() + 1, expected.size())) << label;
        EXPECT_EQ(buffer.front(), '#') << label;
        EXPECT_EQ(buffer.back(), '#') << label;
        expectSameBytes(expected, std::vector<char>(buffer.begin() + 1, buffer.end() - 1));
        // A buffer of another size is refused; a short one is never overrun.
        std::vector<char> shorter(expected.size(), '#');  // the last byte a guard
        EXPECT_FALSE(writer.writeFile(shorter.data(), expected.size() - 1)) << label;
        EXPECT_EQ(shorter.back(), '#') << label;
        // The buffer has two bytes more than the image, so even a write of the size claimed here
        // would stay inside it.
        EXPECT_FALSE(writer.writeFile(buffer.data(), expected.size() + 1)) << label;
        EXPECT_FALSE(writer.writeFile(nullptr, expected.size())) << label;
    }
}

TEST(ElfWriter, SectionsMadeWhereTheyGoGiveTheSameImage) {
    // Lent code and a generated section are written into the image as it is
    // written, through a stream and into memory alike, byte for byte as the
    // copied forms (gaps zeroed in a buffer that was not).
    const std::vector<std::uint32_t> words{0x01020304, 0xA0B0C0D0, 7};
    const std::string data = "generated section bytes";
    // The lent form refers to `words` and `data`, which are declared outside the lambda so that
    // they outlive the returned writer. A buffer local to the lambda would be gone before the
    // image is written.
    const auto build = [&](bool lent) {
        ElfWriter writer(2);
        writer.setMemoryOffset(0x80000000);
        addPaddedSegment(writer, "w", 0x1000, 64, 128, wordBytes({1, 2, 3}));
        if (lent) {
            writer.addLentCode(words);
            writer.addData(SectionBytes::generated(data.size(),
                                                   [&data](char* out) {
                                                       std::memcpy(out, data.data(), data.size());
                                                   }),
                           ".gen");
        } else {
            writer.addCode(words);
            writer.addData(data.data(), data.size(), ".gen");
        }
        // ".gen" has 23 bytes, so one gap byte is needed before this 4-aligned section. That puts
        // a gap right behind generated content.
        writer.addData("tail", 4, ".tail");
        return writer;
    };
    const ElfWriter copied = build(false);
    const ElfWriter lent = build(true);
    const std::vector<char> expected = imageBytes(copied);
    expectSameBytes(expected, imageBytes(lent));
    ASSERT_EQ(lent.fileSize(), expected.size());
    // Filled with '#' so that a gap the writer skipped instead of zeroing would show up as a
    // difference.
    std::vector<char> buffer(expected.size(), '#');
    ASSERT_TRUE(lent.writeFile(buffer.data(), buffer.size()));
    expectSameBytes(expected, buffer);
    EXPECT_EQ(ElfReader::fromImage(buffer).getSection(".gen").size, data.size());
}

TEST(ElfWriter, RefusesWhatA32BitImageCannotHold) {
    const char byte = 0;
    const std::uint64_t fiveGiB = std::uint64_t{5} << 30;
    struct Case {
        const char* label;
        std::function<void(ElfWriter&)> call;
        const char* message;
    };
    // Each range case ends just past or well past 2^32. For example, 0xFFFFFF00 + 0x101 is one
    // byte too far, and 17 words from 0xFFFFFFC0 take 68 bytes where 64 are left. Messages show a
    // zero byte in a name as a backslash and a 0, so the rest of the name stays readable.
    const Case cases[] = {
        {"memory offset", [](ElfWriter& w) { w.setMemoryOffset(std::uint64_t{1} << 32); },
         "memory offset 0x100000000 does not fit the 32-bit address space"},
        // The size is checked before a single byte is read.
        {"data size", [&](ElfWriter& w) { w.addData(&byte, std::size_t{1} << 32, ".big"); },
         "section '.big' of 4294967296 bytes does not fit a 32-bit ELF image"},
        {"section size in a segment",
         [&](ElfWriter& w) { addPaddedSegment(w, "w", 0, 64, 0, SectionBytes::zeros(fiveGiB)); },
         "section '.wf_w' of 5368709120 bytes does not fit a 32-bit ELF image"},
        {"reserved size", [&](ElfWriter& w) { addReservedSegment(w, "r", 0, 64, fiveGiB); },
         "section '.wf_r' of 5368709120 bytes does not fit a 32-bit ELF image"},
        {"segment past 4 GiB",
         [](ElfWriter& w) {
             addPaddedSegment(w, "w", 0xFFFFFF00, 64, 0, SectionBytes::zeros(0x200));
         },
         "the segment at 0xffffff00 of 512 bytes reaches past the 32-bit address space"},
        {"segment memory past 4 GiB",
         [](ElfWriter& w) { w.addLoadSegment({.address = 0xFFFFFF00, .memorySize = 0x101}, {}); },
         "the segment at 0xffffff00 of 257 bytes reaches past the 32-bit address space"},
        {"fixed address past 4 GiB",
         [](ElfWriter& w) { addReservedSegment(w, "r", 0xFFFFF000, 64, 0x2000); },
         "section '.wf_r' at 0xfffff000 of 8192 bytes reaches past the 32-bit address space"},
        {"fixed address outside segments",
         [](ElfWriter& w) {
             w.addSection({.name = ".x", .address = 0xFFFFFFFF, .bytes = SectionBytes::zeros(2)});
         },
         "section '.x' at 0xffffffff of 2 bytes reaches past the 32-bit address space"},
        // The first section would fit; the segment is refused whole.
        {"second section of a segment",
         [](ElfWriter& w) {
             std::vector<ElfWriter::Section> sections(2);
             sections[0].name = ".fine";
             sections[1].name = std::string(".b\0d", 4);
             w.addLoadSegment({}, std::move(sections));
         },
         "section name '.b\\0d' contains a zero byte"},
        {"code past 4 GiB",
         [](ElfWriter& w) {
             w.setMemoryOffset(0xFFFFFFC0);
             w.addCode(std::vector<std::uint32_t>(17));
         },
         "the code at 0xffffffc0 of 68 bytes reaches past the 32-bit address space"},
        {"name with a zero byte", [](ElfWriter& w) { w.addData("x", 1, std::string(".a\0b", 4)); },
         "section name '.a\\0b' contains a zero byte"},
    };
    for (const auto& c : cases) {
        ElfWriter writer(2);
        // Gives the image something to lose: with the null section and the name table, the count
        // is 3 before the refused call and must be 3 after it.
        writer.addData("k", 1, ".keep");
        try {
            c.call(writer);
            ADD_FAILURE() << c.label << ": not refused";
        } catch (const ElfException& e) {
            // Looks for the message inside the text because the exception puts its own prefix in
            // front.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.label << ": " << e.what();
            EXPECT_TRUE(std::string(e.what()).starts_with("ELF Exception: ")) << c.label;
        }
        EXPECT_EQ(writer.sectionCount(), 3u) << c.label << ": the image must stay as it was";
        EXPECT_EQ(writer.segmentCount(), 0u) << c.label;
    }
}

TEST(ElfWriter, ImageLargerThan4GiBIsNotWritten) {
    // Sections of zeros are laid out without being allocated; the image would
    // need offsets beyond 32 bits, so nothing is written.
    ElfWriter writer(2);
    // Each segment is 3 GiB and passes the checks made on adding. Only the two together, 6 GiB,
    // exceed what a 32-bit offset can reach, so the failure comes from the layout. The shared
    // address 0 is no obstacle.
    addPaddedSegment(writer, "a", 0, 64, 0, SectionBytes::zeros(0xC0000000));
    addPaddedSegment(writer, "b", 0, 64, 0, SectionBytes::zeros(0xC0000000));
    std::ostringstream out;
    EXPECT_FALSE(writer.writeFile(out));
    // The layout has to be settled before the first byte goes out, or a partial image would be
    // left in the stream.
    EXPECT_TRUE(out.str().empty());
    EXPECT_FALSE(writer.fileSize().has_value());
}

TEST(ElfWriter, WriteFailures) {
    const auto writer = testing::sampleCacheWriter();
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(writer.writeFile(broken));
    EXPECT_FALSE(writer.writeFile(std::string("/nonexistent-directory/cache.wave")));

    // The process id keeps test runs at the same time from using the same file.
    const auto path = (std::filesystem::temp_directory_path() /
                       ("tarvek_writer_" + std::to_string(getpid()) + ".elf"))
                          .string();
    {
        std::ofstream stale(path);
        stale << std::string(10000, 'x');  // truncated by the writer
    }
    ASSERT_TRUE(writer.writeFile(path));
    const ElfReader reader(path);
    // Old bytes left behind the new image would make the file longer than the image.
    EXPECT_EQ(std::filesystem::file_size(path), imageBytes(writer).size());
    std::filesystem::remove(path);
}

TEST(ElfWriter, SectionCountLimit) {
    ElfWriter writer(3);
    // A new writer already has two sections, so the loop adds two fewer than the limit. Repeating
    // a name and adding empty data from a null pointer are both accepted.
    while (writer.sectionCount() < SHN_LORESERVE - 1) {
        writer.addData(nullptr, 0, ".d");
    }
    // ELF keeps section numbers from SHN_LORESERVE (0xFF00) up for special meanings, and a plain
    // e_shnum must stay below it, so 65279 sections are the most that fit.
    EXPECT_THROW(writer.addData(nullptr, 0, ".d"), ElfException);
    EXPECT_EQ(writer.sectionCount(), SHN_LORESERVE - 1u);
    // Code needs a section as well as a segment. The refusal has to come before the segment is
    // added, or a segment without its section would remain.
    EXPECT_THROW(writer.addCode({1}), ElfException);
    EXPECT_EQ(writer.segmentCount(), 0u);
    // The full image must still be readable, with the count stored in the 16-bit header field
    // unchanged.
    const auto reader = ElfReader::fromImage(imageBytes(writer));
    EXPECT_EQ(reader.header().e_shnum, SHN_LORESERVE - 1);
}

}  // namespace
}  // namespace tarvek
