/*
 * Checks the reader against images that the writer builds in memory, first whole ones and then
 * ones with patched, cut or randomly overwritten bytes. Images pass from an ElfWriter through
 * imageBytes to ElfReader::fromImage, or to disk through ScratchFile where a path matters, and
 * failures are compared as message text by way of messageOf. The damage tests rely on the section
 * order of the cache sample and on the section header table being the last part of the file, so a
 * change to either has to be carried over into their constants.
 */
#include "elf/elf_reader.hpp"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf/elf_exception.hpp"
#include "elf/elf_test_images.hpp"
#include "elf/elf_writer.hpp"
#include "elf/little_endian.hpp"

namespace tarvek {
namespace {

using testing::addReservedSegment;
using testing::addPaddedSegment;
using testing::imageBytes;
using testing::wordBytes;

std::string text(std::span<const char> bytes) {
    return {bytes.begin(), bytes.end()};
}

// Turns the outcome of a call into a string, with a fixed text for success so that a test can
// expect that too. An exception of another type is not caught here and fails the test.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ElfException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// A file that exists as long as the object does. Keep the object in a named variable while its
// path is in use, since the destructor deletes the file.
class ScratchFile {
  public:
    explicit ScratchFile(const std::vector<char>& content) {
        static int counter = 0;
        // The process id keeps test processes running at the same time apart, and the counter
        // keeps apart the files made within one process.
        path_ = (std::filesystem::temp_directory_path() /
                 ("tarvek_reader_" + std::to_string(getpid()) + "_" + std::to_string(counter++)))
                    .string();
        std::ofstream out(path_, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

TEST(ElfException, Texts) {
    EXPECT_STREQ(ElfException("").what(), "ELF Exception");
    EXPECT_STREQ(ElfException("boom").what(), "ELF Exception: boom");
}

TEST(ElfReader, CacheFileSectionsByExactName) {
    const ScratchFile file(imageBytes(testing::sampleCacheWriter()));
    ASSERT_TRUE(ElfReader::isElfFile(file.path()));
    const ElfReader reader(file.path());
    EXPECT_EQ(reader.getSection(".channels").data.size(), 4u);
    // The length is given because the literal holds a zero byte, at which a string built from the
    // pointer alone would end.
    EXPECT_EQ(text(reader.getSection(".marker_bits").data), std::string("\x01\x00", 2));
    EXPECT_EQ(reader.getSection(".data").size, 32u);
    EXPECT_EQ(text(reader.getSection(".marker").data), "\x01\x01\x01\x01");
    // Near misses: two prefixes of existing names, a change of case, a missing dot and a trailing
    // newline.
    for (const char* name : {".mark", ".marker_", ".Data", "data", ".channels\n"}) {
        EXPECT_EQ(messageOf([&] { reader.getSection(name); }),
                  std::string("ELF Exception: section '") + name + "' not found");
    }
}

TEST(ElfReader, RefusesWhatIsNotA32BitLittleEndianElfFile) {
    const auto valid = imageBytes(testing::sampleCacheWriter());
    auto with = [&](std::size_t at, char value) {
        auto bytes = valid;
        bytes[at] = value;
        return bytes;
    };
    const std::string unsupported = "ELF Exception: Unsupported binary file format\n";
    struct Case {
        const char* label;
        std::vector<char> content;
        std::string message;  // empty: "'<path>' is not a valid ELF file"
    };
    const Case cases[] = {
        {"text starting with ELF", {'E', 'L', 'F', '\n', 'x'}, ""},
        {"empty file", {}, ""},
        {"three bytes of the signature", {0x7F, 'E', 'L'}, ""},
        {"64-bit class", with(EI_CLASS, ELFCLASS64), unsupported},
        {"big endian", with(EI_DATA, ELFDATA2MSB), unsupported},
        {"signature only", {0x7F, 'E', 'L', 'F'}, unsupported},
        {"header cut short", std::vector<char>(valid.begin(), valid.begin() + 51), unsupported},
    };
    // The constructor reports the path, known only once the scratch file exists, and fromImage
    // reports the name passed in, so the text for an empty message is built here. The 51-byte case
    // is one byte short of the 52-byte ELF header.
    for (const auto& c : cases) {
        const ScratchFile file(c.content);
        const auto expected = c.message.empty()
                                  ? "ELF Exception: '" + file.path() + "' is not a valid ELF file"
                                  : c.message;
        EXPECT_EQ(messageOf([&] { ElfReader reader(file.path()); }), expected) << c.label;
        EXPECT_EQ(messageOf([&] { ElfReader::fromImage(c.content, "mem"); }),
                  c.message.empty() ? "ELF Exception: 'mem' is not a valid ELF file" : c.message)
            << c.label;
    }
    EXPECT_FALSE(ElfReader::isElfFile("/nonexistent/file.elf"));
    EXPECT_EQ(messageOf([] { ElfReader reader("/nonexistent/file.elf"); }),
              "ELF Exception: '/nonexistent/file.elf' is not a valid ELF file");
}

TEST(ElfReader, WaveformSections) {
    ElfWriter writer(2);
    writer.addData("ab", 2, ".w");  // too short to count
    // With padding 0 there is no .dd_ section and the segment starts at the waveform itself, hence
    // address 0x100. The later .wf_third is passed over.
    addPaddedSegment(writer, "second", 0x100, 64, 0, wordBytes({0x1234, 0xABCD}));
    addPaddedSegment(writer, "third", 0x200, 64, 0, wordBytes({7}));
    auto reader = ElfReader::fromImage(imageBytes(writer));
    EXPECT_EQ(reader.getWaveform(),
              (std::pair<std::uint32_t, std::vector<std::uint16_t>>{0x100, {0x1234, 0xABCD}}));

    // Any name beginning ".wf" counts, with or without the underscore.
    ElfWriter bare(3);
    // Three bytes make one 16-bit word, 01 02 read as 0x0201, and the odd third byte is left out.
    // addData gives no address, so 0 is expected.
    bare.addData("\x01\x02\x03", 3, ".wf");
    bare.addData("zz", 2, ".wf_later");
    EXPECT_EQ(ElfReader::fromImage(imageBytes(bare)).getWaveform(),
              (std::pair<std::uint32_t, std::vector<std::uint16_t>>{0, {0x0201}}));

    EXPECT_EQ(ElfReader::fromImage(imageBytes(testing::sampleCacheWriter())).getWaveform(),
              (std::pair<std::uint32_t, std::vector<std::uint16_t>>{0, {}}));
}

TEST(ElfReader, Code) {
    EXPECT_EQ(ElfReader::fromImage(imageBytes(testing::sampleCacheWriter())).getCode(),
              (std::pair<std::uint32_t, std::vector<std::uint32_t>>{0, {}}));

    // A trailing 1 to 3 bytes are ignored; the last ".text" is the code,
    // while getSection finds the first.
    ElfWriter writer(3);
    // The code comes from the second section, whose first eight bytes give 0x04030201 and
    // 0x08070605 while 09 and 0A are dropped. The size 5 checked at the end shows that the lookup
    // by name took this one.
    writer.addData("\x01\x00\x00\x00\x02", 5, ".text");
    writer.addData("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10, ".text");
    const auto reader = ElfReader::fromImage(imageBytes(writer));
    EXPECT_EQ(reader.getCode(),
              (std::pair<std::uint32_t, std::vector<std::uint32_t>>{0, {0x04030201, 0x08070605}}));
    EXPECT_EQ(reader.getSection(".text").size, 5u);
}

TEST(ElfReader, LineMap) {
    const auto reader = ElfReader::fromImage(imageBytes(testing::sampleProgramWriter()));
    const std::vector<ElfReader::Line> expected = {{0, 10, 100}, {1, 11, 101}, {2, 12, 102}};
    EXPECT_EQ(reader.getLineMap(), expected);

    // Fills the section with words equal to minus their byte offset, so a value tells where it was
    // read. For 36 bytes the records start at 0 and 16: the first yields -4, -8, -12, the second
    // -20, -24, -28, and the four bytes at 32 form no whole record. The size must be a multiple of
    // 4, or the last store would run past the buffer.
    const auto lineMapOf = [](std::size_t size) {
        std::vector<char> bytes(size);
        for (std::size_t i = 0; i < size; i += 4) {
            storeLittleEndian<std::int32_t>(bytes.data() + i, -static_cast<std::int32_t>(i));
        }
        ElfWriter writer(2);
        writer.addData(bytes.data(), bytes.size(), ".linenr");
        return ElfReader::fromImage(imageBytes(writer)).getLineMap();
    };
    EXPECT_EQ(lineMapOf(36), (std::vector<ElfReader::Line>{{-4, -8, -12}, {-20, -24, -28}}));
    EXPECT_TRUE(lineMapOf(12).empty());
    EXPECT_TRUE(lineMapOf(0).empty());

    const auto noMap = ElfReader::fromImage(imageBytes(testing::sampleCacheWriter()));
    EXPECT_EQ(messageOf([&] { noMap.getLineMap(); }), "ELF Exception: section '.linenr' not found");
}

// Field positions in the cache sample: header fields, and the section headers
// of ".shstrtab" (1), ".data" (4) and ".marker" (5, the last name).
constexpr std::size_t kShoff = 32, kShentsize = 46, kShnum = 48, kShstrndx = 50;
// Offsets within one 40-byte section header; they mean a place in the file only after field() has
// added the header's own position.
constexpr std::size_t kName = 0, kType = 4, kOffset = 16, kSize = 20;

TEST(ElfReader, DamagedTablesLeaveSectionsMissing) {
    const auto valid = imageBytes(testing::sampleCacheWriter());
    const auto shoff = loadLittleEndian<std::uint32_t>(valid.data() + kShoff);
    const auto field = [&](std::size_t section, std::size_t at) {
        return shoff + 40 * section + at;
    };
    const auto namesSize = loadLittleEndian<std::uint32_t>(valid.data() + field(1, kSize));
    struct Patch {
        std::size_t at;
        std::uint32_t value;
        int width;
    };
    struct Case {
        const char* label;
        std::vector<Patch> patches;
        bool dataFound;
        bool markerFound;
        std::size_t cut = 0;  // bytes cut off the end
    };
    const std::uint32_t fileSize = static_cast<std::uint32_t>(valid.size());
    // Damage to one section's header hides that section alone, while a broken section table or
    // name table hides both, except when the name table loses just its last byte: that is the
    // terminator of .marker, and .data stays readable. An offset and a size of 0x80000000 add up
    // to 2^32, which is 0 in 32 bits, so a bounds check in that width would let them through.
    const Case cases[] = {
        {"untouched", {}, true, true},
        {"section header size 41", {{kShentsize, 41, 2}}, false, false},
        {"section table past the end", {{kShoff, fileSize - 10, 4}}, false, false},
        {"section table offset near 4 GiB", {{kShoff, 0xFFFFFFF0, 4}}, false, false},
        {"65535 sections", {{kShnum, 0xFFFF, 2}}, false, false},
        {"no sections", {{kShnum, 0, 2}}, false, false},
        {"name table index out of range", {{kShstrndx, 77, 2}}, false, false},
        {"name table index on a data section", {{kShstrndx, 4, 2}}, false, false},
        {"name table offset past the end", {{field(1, kOffset), 0xFFFFFFFF, 4}}, false, false},
        {"name table larger than the file", {{field(1, kSize), 0xFFFFFF00, 4}}, false, false},
        {"name table of type NOBITS", {{field(1, kType), SHT_NOBITS, 4}}, false, false},
        {"name offset past the table", {{field(4, kName), 0xFFFFFFFF, 4}}, false, true},
        {"name offset at the table end", {{field(4, kName), namesSize, 4}}, false, true},
        {"last name without its zero byte", {{field(1, kSize), namesSize - 1, 4}}, true, false},
        {"data past the end", {{field(4, kOffset), fileSize - 8, 4}}, false, true},
        {"data size near 4 GiB", {{field(4, kSize), 0xFFFFFFFF, 4}}, false, true},
        {"data offset and size wrap 32 bits",
         {{field(4, kOffset), 0x80000000, 4}, {field(4, kSize), 0x80000000, 4}},
         false,
         true},
        {"truncated inside the section table", {}, false, false, 20},
        {"truncated before the section table", {}, false, false, 200},
    };
    for (const auto& c : cases) {
        auto bytes = valid;
        for (const auto& p : c.patches) {
            // The width has to match the field: a 4-byte store at kShentsize, 46, would also
            // overwrite the section count at 48.
            if (p.width == 2) {
                storeLittleEndian(bytes.data() + p.at, static_cast<std::uint16_t>(p.value));
            } else {
                storeLittleEndian(bytes.data() + p.at, p.value);
            }
        }
        // The cut stops at 52 bytes so that the header stays complete; a shorter image would be
        // refused by fromImage before a section could be looked up.
        bytes.resize(bytes.size() - std::min(c.cut, bytes.size() - 52));
        const auto reader = ElfReader::fromImage(std::move(bytes));
        if (c.dataFound) {
            EXPECT_EQ(reader.getSection(".data").size, 32u) << c.label;
        } else {
            EXPECT_EQ(messageOf([&] { reader.getSection(".data"); }),
                      "ELF Exception: section '.data' not found")
                << c.label;
        }
        EXPECT_EQ(messageOf([&] { reader.getSection(".marker"); }),
                  c.markerFound ? "(nothing thrown)" : "ELF Exception: section '.marker' not found")
            << c.label;
    }
}

TEST(ElfReader, NobitsSectionHasNoBytesWhateverItsSize) {
    auto bytes = imageBytes(testing::sampleCacheWriter());
    const auto shoff = loadLittleEndian<std::uint32_t>(bytes.data() + kShoff);
    // Section 4 is .data. With type NOBITS the size no longer has to fit in the file, so even
    // 0xFFFFFFFF is reported as it stands.
    storeLittleEndian<std::uint32_t>(bytes.data() + shoff + 40 * 4 + kType, SHT_NOBITS);
    storeLittleEndian<std::uint32_t>(bytes.data() + shoff + 40 * 4 + kSize, 0xFFFFFFFF);
    const auto reader = ElfReader::fromImage(std::move(bytes));
    EXPECT_EQ(reader.getSection(".data").size, 0xFFFFFFFFu);
    EXPECT_TRUE(reader.getSection(".data").data.empty());
}

// Every accessor on a damaged image either answers or throws ElfException; the
// sanitizer build catches any read outside the image.
std::uint64_t exercise(const std::vector<char>& image) {
    std::uint64_t sum = 0;
    try {
        const auto reader = ElfReader::fromImage(image);
        for (const auto& section : reader.sections()) {
            for (char c : section.data) {
                sum += static_cast<unsigned char>(c);
            }
        }
        for (const char* name : {".text", ".linenr", ".data", ".wf_first", ".marker", ""}) {
            // Caught per name, so one missing section does not keep the remaining accessors from
            // running.
            try {
                sum += reader.getSection(name).data.size();
            } catch (const ElfException&) {
            }
        }
        sum += reader.getCode().second.size() + reader.getWaveform().second.size();
        try {
            sum += reader.getLineMap().size();
        } catch (const ElfException&) {
        }
    } catch (const ElfException&) {
    }
    return sum;
}

TEST(ElfReader, SurvivesRandomFlipsAndCuts) {
    const std::vector<std::vector<char>> originals = {imageBytes(testing::sampleProgramWriter()),
                                                      imageBytes(testing::sampleCacheWriter())};
    // A fixed seed and plain remainders give the same sequence on each run, so a failure can be
    // repeated; the library's distributions may differ between implementations.
    std::mt19937 random(20240611);
    std::uint64_t read = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        const auto& original = originals[iteration % originals.size()];
        auto image = original;
        const auto shoff = loadLittleEndian<std::uint32_t>(original.data() + kShoff);
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f) {
            // Half of the flips hit the headers and tables, where a wrong value
            // sends a reader astray.
            std::size_t at;
            switch (random() % 4) {
                case 0:
                    at = random() % 52;
                    break;
                case 1:
                    at = shoff + random() % (image.size() - shoff);
                    break;
                default:
                    at = random() % image.size();
            }
            image[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
        }
        if (random() % 3 == 0) {
            // The new length runs from 0 to the full size, so the header itself may be cut, in
            // which case fromImage throws and exercise returns 0.
            image.resize(random() % (image.size() + 1));
        }
        read += exercise(image);
    }
    // Without this the loop would pass even if the reader refused each image outright.
    EXPECT_GT(read, 0u) << "some damaged images must still be readable in part";
}

}  // namespace
}  // namespace tarvek
