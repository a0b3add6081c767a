// The CSV reader with its waveform file cache switched on.

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "device/device_constants.hpp"
#include "elf/elf_reader.hpp"
#include "elf/elf_writer.hpp"
#include "waveform/files/cache_index.hpp"
#include "waveform/files/csv_parser.hpp"
#include "waveform/files/file_hash.hpp"
#include "waveform/files/file_text.hpp"
#include "waveform/files/scratch_directory.hpp"
#include "waveform/waveform_front.hpp"

namespace tarvek {
namespace {

namespace fs = boost::filesystem;
using Key = std::vector<std::uint32_t>;

// Built on the first call and shared by the tests after that, so a returned reference stays valid
// for the whole run.
const DeviceConstants& constants() {
    static const DeviceConstants c = getDeviceConstants(AwgDeviceType::quensa);
    return c;
}

// Each call makes a new file record, so no hash or setting carries over from an earlier read of
// the same path. A hit in the cache must therefore come from the file's content, unless the test
// sets the hash itself.
std::shared_ptr<WaveformFront> csvWave(const std::string& path) {
    return std::make_shared<WaveformFront>(Waveform(
        "w", Waveform::File::Type::csv, std::make_shared<Waveform::File>(path), constants()));
}

// `rows` lines of two float values; `seed` makes the content unique.
std::string floatTable(int rows, int seed) {
    // Six decimals put a point in each line, which makes the reader treat the table as floating
    // point and not as integer device words. That matters here because the integer-word test below
    // expects no cache file. With seed 1 the first line is 0.841471,1.000000.
    std::string text;
    char line[64];
    for (int i = 0; i < rows; ++i) {
        // The longest line is two values of nine characters, a comma and a newline, 20 in all, so
        // the buffer does not cut a line short.
        std::snprintf(line, sizeof line, "%.6f,%.6f\n", std::sin(i + seed), std::cos(i * seed));
        text += line;
    }
    return text;
}

// The same text form of the hash appears in the name of the cache file, so a test can find an
// entry from the content alone.
std::string contentKey(const std::string& text) {
    return util::wave::hash2str(util::wave::hashBytes(text));
}

// The name depends on the content and not on the source path. Two CSV files with equal bytes map
// to one cache file.
fs::path cachePath(const fs::path& dir, const std::string& text) {
    return dir / ("csv" + contentKey(text) + ".wave");
}

// Reads the index from disk, independent of what a live parser holds in memory. An index that
// cannot be read gives an empty map, so a size of 0 does not tell an absent index from an empty
// one.
CachedParser::Entries indexOf(const fs::path& dir) {
    csv::FileText text;
    CachedParser::Entries entries;
    if (text.read((dir / "index").string())) {
        cache_index::read(std::string(text.view()), entries);
    }
    return entries;
}

// Rewrites the whole index with one time changed. Call it between parsers: the next one must load
// the index after the change to see it. The content has to be indexed already, as at() throws
// otherwise.
void setLastUse(const fs::path& dir, const std::string& text, std::time_t lastUse) {
    CachedParser::Entries entries = indexOf(dir);
    entries.at(util::wave::hashBytes(text)).lastUse = lastUse;
    std::ofstream((dir / "index").string(), std::ios::binary) << cache_index::write(entries);
}

// The tests fill this by position, so the order of the members is part of its use. The defaults
// describe two channels, with one marker-bits byte for each; a readable entry also needs one
// marker for each sample.
struct CacheFileContent {
    std::string format = "3";
    std::string fileName;
    std::int32_t channels = 2;
    std::vector<std::uint8_t> markerBits = {0, 0};
    std::vector<double> data;
    std::vector<std::uint8_t> marker;
};

// Builds a cache file by hand with the same section names, in the same order, as the first test
// expects from the parser. The ASSERT returns only from this helper, so after a failed write the
// calling test still runs on.
void writeCacheFile(const fs::path& path, const CacheFileContent& c) {
    ElfWriter writer(3);
    writer.addData(c.format.data(), c.format.size(), ".format");
    writer.addData(c.fileName.data(), c.fileName.size(), ".file_name");
    // The count is stored as its four raw bytes, in the byte order of the machine.
    writer.addData(reinterpret_cast<const char*>(&c.channels), 4, ".channels");
    writer.addData(reinterpret_cast<const char*>(c.markerBits.data()), c.markerBits.size(),
                   ".marker_bits");
    // Sizes are in bytes: eight samples give a section of 64.
    writer.addData(reinterpret_cast<const char*>(c.data.data()), c.data.size() * 8, ".data");
    writer.addData(reinterpret_cast<const char*>(c.marker.data()), c.marker.size(), ".marker");
    writer.addData("0", 1, ".config");
    ASSERT_TRUE(writer.writeFile(path.string()));
}

// Gives the reference samples for the comparisons. A cache of size 0 is switched off, so the
// values come from the CSV text itself. They are copied out because the waveform ends with this
// call.
std::vector<double> parsedWithoutCache(const std::string& path) {
    CsvParser parser(0, {});
    const auto wave = csvWave(path);
    parser.csvFileToWaveform(wave, AwgDeviceType::quensa);
    const auto& samples = wave->signal.samples.view();
    return {samples.begin(), samples.end()};
}

// Uses an outside tool so that the section table is not judged by the project's own ELF reader. If
// the pipe cannot be opened the list is empty and the caller's comparison fails. The -W option
// keeps each section on one line, which the parsing below needs.
std::vector<std::string> sectionNamesByReadelf(const fs::path& file) {
    std::vector<std::string> names;
    const std::string command = "readelf -S -W '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return names;
    }
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe.get())) {
        const std::string text(line.data());
        // The name starts two characters after the bracket: in "  [ 1] .format" the bracket is at
        // 5 and the name at 7. Searching for the bracket, not a fixed column, allows for wider
        // section numbers.
        const auto open = text.find("] ");
        if (text.find("  [") == 0 && open != std::string::npos &&
            text.find("Name") == std::string::npos) {
            // Section 0 has no name, only padding, so its first space is at 0 and it is listed as
            // an empty string.
            const std::string rest = text.substr(open + 2);
            names.push_back(rest.substr(0, rest.find(' ')));
        }
    }
    return names;
}

TEST(CsvCache, MissWritesAnEntryThatTheNextCompilationFinds) {
    const testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path() / "cache";
    const std::string text = floatTable(1000, 1);
    const std::string path = scratch.write("a.csv", text);
    {
        // The inner scope ends this parser before the checks below, so the second parser has only
        // the files on disk to work from.
        CsvParser parser(100000, dir);
        const auto wave = csvWave(path);
        // An unusual value, so that finding it in the .config section shows that it came from this
        // waveform.
        wave->playConfig = -7;
        parser.csvFileToWaveform(wave, AwgDeviceType::quensa);
        EXPECT_EQ(wave->signal.length, 1000U);
        EXPECT_EQ(wave->file->hash, util::wave::hashBytes(text));
        // The cache counts two units per sample: 1000 rows of 2 channels make 2000 samples and
        // 4000 units. This is not the size of the file, whose .data section alone takes 16000
        // bytes.
        EXPECT_EQ(parser.cache().usedSize(), 4000U);  // 2000 entries
    }
    const fs::path cacheFile = cachePath(dir, text);
    ASSERT_TRUE(fs::exists(cacheFile));
    // The leading empty name is the null section that opens an ELF section table.
    EXPECT_EQ(sectionNamesByReadelf(cacheFile),
              (std::vector<std::string>{"", ".shstrtab", ".format", ".file_name", ".channels",
                                        ".marker_bits", ".data", ".marker", ".config"}));
    const ElfReader reader(cacheFile.string());
    // Type 3 is ET_DYN in the ELF standard.
    EXPECT_EQ(reader.header().e_type, 3);
    const auto bytes = [&reader](const char* name) {
        const auto& data = reader.getSection(name).data;
        return std::string(data.begin(), data.end());
    };
    EXPECT_EQ(bytes(".format"), "3");
    EXPECT_EQ(bytes(".file_name"), path);
    // The explicit length keeps the zero bytes; without it the string would end after the first
    // byte.
    EXPECT_EQ(bytes(".channels"), std::string("\x02\0\0\0", 4));
    // The play configuration is stored as decimal text, unlike the channel count.
    EXPECT_EQ(bytes(".config"), "-7");
    EXPECT_EQ(bytes(".data").size(), 2000U * 8);

    const CachedParser::Entries index = indexOf(dir);
    ASSERT_EQ(index.size(), 1U);
    EXPECT_EQ(index.begin()->second.sourceFile, path);
    EXPECT_EQ(index.begin()->second.size, 4000U);
    // Written by rename: no temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }

    // A record that already knows the content's hash is served from the
    // cache without reading the file, and its settings are not touched.
    CsvParser parser(100000, dir);
    // This path is never written, so a read that succeeds cannot have used it. The entry itself
    // still names a.csv as its source, and that file exists, which keeps the entry current.
    const auto fromCache = csvWave((scratch.path() / "gone.csv").string());
    // The hash has to be set here because there is no file to compute it from.
    fromCache->file->hash = util::wave::hashBytes(text);
    fromCache->file->integerWords = 7;
    parser.csvFileToWaveform(fromCache, AwgDeviceType::quensa);
    EXPECT_EQ(fromCache->signal.samples, parsedWithoutCache(path));
    EXPECT_EQ(fromCache->signal.channels, 2);
    EXPECT_EQ(fromCache->signal.length, 1000U);
    EXPECT_EQ(fromCache->file->integerWords, 7);
    // Serving an entry marks it in use in this parser, which later shields it from eviction.
    EXPECT_TRUE(parser.cache().entries().begin()->second.inUse);
}

TEST(CsvCache, FilesWithTheSameContentShareOneEntry) {
    const testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path() / "cache";
    const std::string text = floatTable(10, 2);
    const std::string first = scratch.write("first.csv", text);
    const std::string second = scratch.write("second.csv", text);
    CsvParser parser(100000, dir);
    // This parse creates the entry and records first.csv as its source. The second parse finds it
    // by hash.
    parser.csvFileToWaveform(csvWave(first), AwgDeviceType::quensa);
    const auto wave = csvWave(second);
    parser.csvFileToWaveform(wave, AwgDeviceType::quensa);
    EXPECT_EQ(wave->signal.samples, parsedWithoutCache(second));
    ASSERT_EQ(parser.cache().entries().size(), 1U);
    const ElfReader reader(cachePath(dir, text).string());
    const auto& name = reader.getSection(".file_name").data;
    // The recorded source is still the first path, which shows that the second read did not write
    // the entry again.
    EXPECT_EQ(std::string(name.begin(), name.end()), first);
}

// Each row puts a stored cache file in place of the one a parse wrote, then
// reads the CSV file again: an entry that is current is used as it stands
// (its samples are not the file's), anything else is parsed again.
TEST(CsvCache, OutdatedOrDamagedEntriesAreParsedAgain) {
    const std::string text = floatTable(4, 3);
    struct Case {
        const char* name;
        bool used;
        // Runs between two parses, when the index already lists the entry, so the second parser
        // finds the record and has to judge the file behind it.
        std::function<void(const fs::path& cacheFile, const std::string& source)> tamper;
    };
    // The CSV values are sines and cosines between -1 and 1, so a 9 can only come from the planted
    // cache file. Eight samples match the four rows of two channels.
    const std::vector<double> planted = {9, 9, 9, 9, 9, 9, 9, 9};
    const std::vector<std::uint8_t> noMarkers(8, 0);
    const Case cases[] = {
        {"current entry", true,
         [&](const fs::path& file, const std::string& source) {
             writeCacheFile(file, {"3", source, 2, {0, 0}, planted, noMarkers});
         }},
        {"source newer than the entry", false,
         [&](const fs::path& file, const std::string& source) {
             writeCacheFile(file, {"3", source, 2, {0, 0}, planted, noMarkers});
             // Ten seconds past the cache file's own time makes the source newer, even where the
             // file system keeps whole seconds. This overrides the earlier ageing of the source.
             fs::last_write_time(source, fs::last_write_time(file) + 10);
         }},
        {"other format", false,
         [&](const fs::path& file, const std::string& source) {
             writeCacheFile(file, {"2", source, 2, {0, 0}, planted, noMarkers});
         }},
        {"source gone", false,
         [&](const fs::path& file, const std::string& source) {
             // The content is intact, but the recorded source does not exist, so there is no time
             // to compare the entry with.
             writeCacheFile(file, {"3", source + ".gone", 2, {0, 0}, planted, noMarkers});
         }},
        {"not an ELF file", false,
         [&](const fs::path& file, const std::string&) {
             // These letters lack the 0x7F byte that opens the ELF signature.
             std::ofstream(file.string(), std::ios::binary) << "ELF? no";
         }},
        {"ELF file cut short", false,
         [&](const fs::path& file, const std::string& source) {
             writeCacheFile(file, {"3", source, 2, {0, 0}, planted, noMarkers});
             // Twenty bytes keep the signature but end inside the ELF header, so a check of the
             // first bytes alone would still accept the file.
             fs::resize_file(file, 20);
         }},
        {"ELF file without sections", false,
         [&](const fs::path& file, const std::string&) {
             // The header is written but none of the sections an entry needs is added, so the
             // failure comes at the section lookup and not at the signature.
             ElfWriter writer(ET_CORE);
             writer.prepareHeader(ET_CORE);
             std::ofstream out(file.string(), std::ios::binary);
             writer.writeFile(out);
         }},
        {"file missing", false,
         [&](const fs::path& file, const std::string&) { fs::remove(file); }},
        {"no marker bits", false,
         [&](const fs::path& file, const std::string& source) {
             // Two channels need two marker-bits bytes, and here there are none.
             writeCacheFile(file, {"3", source, 2, {}, planted, noMarkers});
         }},
        {"fewer markers than samples", false,
         [&](const fs::path& file, const std::string& source) {
             // Three markers stand against eight samples.
             writeCacheFile(file, {"3", source, 2, {0, 0}, planted, {0, 0, 0}});
         }},
        {"samples not whole frames", false,
         [&](const fs::path& file, const std::string& source) {
             // Eight samples do not divide into frames of three channels; two would be left over.
             writeCacheFile(file, {"3", source, 3, {0, 0, 0}, planted, noMarkers});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ScratchDirectory scratch;
        const fs::path dir = scratch.path() / "cache";
        const std::string path = scratch.write("w.csv", text);
        // Creates both the cache file and its index record. The parser is a temporary, so the one
        // below starts from what is on disk.
        CsvParser(100000, dir).csvFileToWaveform(csvWave(path), AwgDeviceType::quensa);
        // The source is older than any cache file written from here on.
        fs::last_write_time(path, fs::last_write_time(path) - 100);
        // Must come after the source has been aged: the first case counts as current only because
        // its source is older than the planted file.
        c.tamper(cachePath(dir, text), path);

        CsvParser parser(100000, dir);
        const auto wave = csvWave(path);
        parser.csvFileToWaveform(wave, AwgDeviceType::quensa);
        // The samples tell the two paths apart: nines mean the entry was used, the table's own
        // values mean the CSV text was parsed.
        EXPECT_EQ(wave->signal.samples, c.used ? planted : parsedWithoutCache(path));
        EXPECT_EQ(wave->signal.length, 4U);
        // A repeated parse replaces the record under the same hash and does not add a second one.
        ASSERT_EQ(parser.cache().entries().size(), 1U);
        EXPECT_TRUE(ElfReader::isElfFile(cachePath(dir, text).string()));
        if (!c.used) {
            // Parsed again and cached again: the entry is whole.
            const ElfReader reader(cachePath(dir, text).string());
            EXPECT_EQ(reader.getSection(".data").data.size(), 8U * 8);
            EXPECT_EQ(reader.getSection(".marker").data.size(), 8U);
        }
    }
}

TEST(CsvCache, EvictsTheLeastRecentlyUsedEntryFirst) {
    const testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path() / "cache";
    const std::string a = floatTable(1000, 10), b = floatTable(1000, 11), c = floatTable(1000, 12);
    const std::string pathA = scratch.write("a.csv", a), pathB = scratch.write("b.csv", b),
                      pathC = scratch.write("c.csv", c);
    {
        // Each table takes 4000 units, so two fit within 10000 and a third would bring the total
        // to 12000.
        CsvParser parser(10000, dir);
        parser.csvFileToWaveform(csvWave(pathA), AwgDeviceType::quensa);
        parser.csvFileToWaveform(csvWave(pathB), AwgDeviceType::quensa);
    }
    // Both parses can fall in the same second, which would leave their order open. Fixed times
    // make A the older one.
    setLastUse(dir, a, 100);
    setLastUse(dir, b, 200);

    CsvParser parser(10000, dir);
    // The new parser takes over the 8000 units recorded by the one before it.
    EXPECT_EQ(parser.cache().usedSize(), 8000U);
    parser.csvFileToWaveform(csvWave(pathC), AwgDeviceType::quensa);
    // Dropping A leaves 4000, and adding C brings the total back to 8000. B stays because one
    // eviction is enough.
    EXPECT_EQ(parser.cache().usedSize(), 8000U);
    EXPECT_FALSE(fs::exists(cachePath(dir, a)));
    EXPECT_TRUE(fs::exists(cachePath(dir, b)));
    EXPECT_TRUE(fs::exists(cachePath(dir, c)));
    const CachedParser::Entries index = indexOf(dir);
    EXPECT_EQ(index.size(), 2U);
    EXPECT_EQ(index.count(util::wave::hashBytes(b)), 1U);
    EXPECT_EQ(index.count(util::wave::hashBytes(c)), 1U);
}

TEST(CsvCache, AnEntryInUseStopsEviction) {
    const testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path() / "cache";
    const std::string a = floatTable(1000, 20), b = floatTable(1000, 21), c = floatTable(1000, 22);
    const std::string pathA = scratch.write("a.csv", a), pathB = scratch.write("b.csv", b),
                      pathC = scratch.write("c.csv", c);
    {
        CsvParser parser(10000, dir);
        parser.csvFileToWaveform(csvWave(pathA), AwgDeviceType::quensa);
        parser.csvFileToWaveform(csvWave(pathB), AwgDeviceType::quensa);
    }
    // An hour ahead keeps B newer than A, even after A is read again below.
    setLastUse(dir, b, std::time(nullptr) + 3600);

    CsvParser parser(10000, dir);
    // Reading A marks it in use and makes it the oldest entry but B.
    parser.csvFileToWaveform(csvWave(pathA), AwgDeviceType::quensa);
    // C needs room, and the oldest candidate is A, which this parser has in use. Eviction stops
    // there and does not move on to B, so C is parsed but not stored.
    const auto wave = csvWave(pathC);
    parser.csvFileToWaveform(wave, AwgDeviceType::quensa);
    // Failing to store a waveform does not affect the result the caller gets.
    EXPECT_EQ(wave->signal.samples, parsedWithoutCache(pathC));
    EXPECT_EQ(parser.cache().usedSize(), 8000U);
    EXPECT_TRUE(fs::exists(cachePath(dir, a)));
    EXPECT_TRUE(fs::exists(cachePath(dir, b)));
    EXPECT_FALSE(fs::exists(cachePath(dir, c)));
    EXPECT_EQ(parser.cache().entries().count(util::wave::hashBytes(c)), 0U);
}

TEST(CsvCache, AFileLargerThanTheWholeCacheIsNotCached) {
    const testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path() / "cache";
    // The big table needs 3000 x 2 x 2 = 12000 units, more than the limit of 10000 even with the
    // cache empty.
    const std::string a = floatTable(1000, 30), b = floatTable(1000, 31),
                      big = floatTable(3000, 32);
    const std::string pathA = scratch.write("a.csv", a), pathB = scratch.write("b.csv", b),
                      pathBig = scratch.write("big.csv", big);
    {
        CsvParser parser(10000, dir);
        parser.csvFileToWaveform(csvWave(pathA), AwgDeviceType::quensa);
        parser.csvFileToWaveform(csvWave(pathB), AwgDeviceType::quensa);
    }
    setLastUse(dir, a, 100);
    setLastUse(dir, b, 200);
    // A new parser has neither A nor B in use, so both can be evicted. Reusing the earlier one
    // would bring in the rule of the test before.
    CsvParser parser(10000, dir);
    const auto wave = csvWave(pathBig);
    parser.csvFileToWaveform(wave, AwgDeviceType::quensa);
    EXPECT_EQ(wave->signal.length, 3000U);
    // Both old entries go although the big file is not stored either, so an oversized file leaves
    // the cache empty.
    EXPECT_EQ(parser.cache().usedSize(), 0U);
    EXPECT_TRUE(parser.cache().entries().empty());
    EXPECT_FALSE(fs::exists(cachePath(dir, a)));
    EXPECT_FALSE(fs::exists(cachePath(dir, b)));
    EXPECT_FALSE(fs::exists(cachePath(dir, big)));
}

TEST(CsvCache, SizeZeroTouchesNothing) {
    const testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path() / "cache";
    CsvParser parser(0, dir);
    const auto wave = csvWave(scratch.write("a.csv", floatTable(10, 4)));
    parser.csvFileToWaveform(wave, AwgDeviceType::quensa);
    EXPECT_EQ(wave->signal.length, 10U);
    // With the cache off the content is not hashed, and the record's hash stays empty.
    EXPECT_TRUE(wave->file->hash.empty());
    EXPECT_FALSE(fs::exists(dir));
    // The cache can also be called directly while it is off: a lookup gives an empty result, and
    // the store below creates no directory.
    EXPECT_TRUE(parser.cache().getCachedFile(util::wave::hashBytes("x")).data.empty());
    parser.cache().cacheFile("a.csv", util::wave::hashBytes("x"), 1, {0}, 0,
                             std::vector<double>{1.0}, std::vector<std::uint8_t>{0});
    EXPECT_FALSE(fs::exists(dir));
}

// Integer device words decode differently per kind: a parse for one kind is
// never served to another.
TEST(CsvCache, IntegerWordFilesAreNotServedAcrossKinds) {
    const testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path() / "cache";
    const std::string path = scratch.write("words.csv", "0x7FFF\n4\n");
    const auto baltor = csvWave(path);
    CsvParser(100000, dir).csvFileToWaveform(baltor, AwgDeviceType::baltor);
    // The first word, 0x7FFF, is 32767. Here it gives 32764, the same word with its two low bits
    // cleared.
    EXPECT_DOUBLE_EQ(baltor->signal.samples[0], 32764.0 / 32767.0);

    const auto quensa = csvWave(path);
    CsvParser(100000, dir).csvFileToWaveform(quensa, AwgDeviceType::quensa);
    // The same word now gives 8191, which is 32767 shifted right by two, and 4 gives 1. A cached
    // result of the first parse would show 32764 here.
    EXPECT_DOUBLE_EQ(quensa->signal.samples[0], 8191.0 / 32767.0);
    EXPECT_DOUBLE_EQ(quensa->signal.samples[1], 1.0 / 32767.0);
    // The file name holds only the content's hash and not the device kind, so no entry may exist
    // for such a file.
    EXPECT_FALSE(fs::exists(cachePath(dir, "0x7FFF\n4\n")));
}

// The entry is keyed by the hash of exactly the bytes that were parsed, also
// when the record still carries the hash of an earlier content.
TEST(CsvCache, EntryIsKeyedByTheBytesParsed) {
    const testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path() / "cache";
    const std::string text = floatTable(5, 5);
    const std::string path = scratch.write("w.csv", text);
    CsvParser parser(100000, dir);
    const auto wave = csvWave(path);
    // No entry has this hash, so the lookup misses and the file is read. The record's hash must
    // then be replaced, or the entry would be stored under the wrong key.
    wave->file->hash = util::wave::hashBytes("the file's earlier content");
    parser.csvFileToWaveform(wave, AwgDeviceType::quensa);
    EXPECT_EQ(wave->file->hash, util::wave::hashBytes(text));
    EXPECT_TRUE(fs::exists(cachePath(dir, text)));
    EXPECT_FALSE(fs::exists(cachePath(dir, "the file's earlier content")));
}

}  // namespace
}  // namespace tarvek
