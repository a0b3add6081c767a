/*
 * Runs the loader on real files in a scratch directory and checks the names it registers, the
 * signals it decodes and the warnings it writes. The load helper gives each call a fresh table, so
 * results do not mix between calls. The cases cover the directory walk, binary decoding, missing
 * paths, a pipe, the cache directory and cancellation.
 */
#include "compiler/waveform_file_loading.hpp"

#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "device/device_constants.hpp"
#include "foundation/exception.hpp"
#include "waveform/files/scratch_directory.hpp"

namespace tarvek {
namespace {

namespace fs = boost::filesystem;

struct Loaded {
    std::shared_ptr<WavetableFront> table;
    std::string warnings;
};

Loaded load(const std::vector<std::string>& paths, const fs::path& cacheDirectory = {},
            const std::weak_ptr<CancelCallback>& cancel = {}) {
    // Static, so the constants outlive every table returned from here.
    static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::vardel_sg);
    Loaded result{
        std::make_shared<WavetableFront>(constants, Address32(0), std::size_t{0}, fs::path()), ""};
    std::ostringstream warnings;
    loadWaveformFiles(paths, *result.table, cacheDirectory, cancel, warnings);
    result.warnings = warnings.str();
    return result;
}

// Sorted, because a directory walk gives entries in no fixed order.
std::vector<std::string> namesOf(const WavetableFront& table) {
    std::vector<std::string> names;
    for (const auto& wave : table) {
        names.push_back(wave->name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WaveformFileLoading, DirectoriesAreWalkedAndFilesKeptByExtension) {
    const testing::ScratchDirectory scratch;
    const std::string dir = scratch.path().string();
    scratch.write("text.csv", "0.5\n");
    scratch.write("plain.txt", "0.25\n");
    fs::create_directories(scratch.path() / "sub" / "deeper");
    scratch.write("sub/deeper/raw.wave", std::string("\xff\x7f", 2));
    // The length is passed explicitly, since the zero bytes would otherwise end the literal at
    // once.
    scratch.write("sub/two.dots.bin", std::string("\x00\x00", 2));
    scratch.write("upper.CSV", "1\n");
    scratch.write("notes.md", "hello\n");
    // A recognised extension without a reader: it is logged and must not appear among the names.
    scratch.write("tavik.wave16", "\x01\x02");
    scratch.write("tavik.bin16", "\x01\x02");
    // Links to directories are not followed.
    fs::create_symlink(scratch.path() / "sub", scratch.path() / "loop");

    const Loaded loaded = load({dir});
    // "upper.CSV" is absent because extensions are compared with their case, and "notes.md"
    // because its kind is unknown.
    EXPECT_EQ(namesOf(*loaded.table),
              (std::vector<std::string>{"plain", "raw", "text", "two.dots"}));
    // The message about the 16-bit extensions goes to the log, so this stream stays empty.
    EXPECT_EQ(loaded.warnings, "");
    const auto text = loaded.table->getWaveformByName("text");
    EXPECT_EQ(text->type, Waveform::File::Type::csv);
    EXPECT_EQ(text->file->path, dir + "/text.csv");
    EXPECT_TRUE(text->signal.samples.empty());  // read on first use
    const auto raw = loaded.table->getWaveformByName("raw");
    EXPECT_EQ(raw->type, Waveform::File::Type::raw);
    // Two bytes make one word, already decoded, unlike the CSV entry above.
    EXPECT_EQ(raw->signal.length, 1U);
}

TEST(WaveformFileLoading, BinaryFilesAreDeviceWords) {
    const testing::ScratchDirectory scratch;
    // 0x7FFF: 32764 / 32767 with markers 3; 0x8001: -32768 / 32767 with
    // marker 1; an odd last byte is ignored.
    const std::string five = scratch.write("five.bin", std::string("\xff\x7f\x01\x80\x42", 5));
    // One byte is less than a word, so the waveform is registered with length 0 and no error.
    const std::string one = scratch.write("one.bin", std::string("\x42", 1));
    const std::string empty = scratch.write("empty.wave", "");
    const Loaded loaded = load({five, one, empty});
    const Signal& s = loaded.table->getWaveformByName("five")->signal;
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.length, 2U);
    // The marker bits are not part of the value: 0x7FFF is 32767, and clearing its two low bits
    // leaves 32764.
    EXPECT_EQ(s.samples, (std::vector<double>{32764 / 32767.0, -32768 / 32767.0}));
    EXPECT_EQ(s.marker, (std::vector<std::uint8_t>{3, 1}));
    // The union of the markers 3 and 1.
    EXPECT_EQ(s.markerBits[0], 3);
    for (const char* name : {"one", "empty"}) {
        EXPECT_EQ(loaded.table->getWaveformByName(name)->signal.length, 0U) << name;
    }
}

TEST(WaveformFileLoading, MissingPathsWarnAndOthersLoad) {
    const testing::ScratchDirectory scratch;
    const std::string present = scratch.write("present.csv", "1\n");
    const std::string missing = (scratch.path() / "missing.csv").string();
    // The link exists but its target does not; the loader follows links, so this counts as
    // missing.
    fs::create_symlink(scratch.path() / "nowhere", scratch.path() / "dangling.bin");
    const std::string dangling = (scratch.path() / "dangling.bin").string();
    const Loaded loaded = load({missing, present, dangling});
    // The missing path comes first in the list, which shows that the inputs after it are still
    // handled.
    EXPECT_EQ(namesOf(*loaded.table), std::vector<std::string>{"present"});
    EXPECT_EQ(loaded.warnings, "Warning: waveform '" + missing +
                                   "' does not exist\nWarning: waveform '" + dangling +
                                   "' does not exist\n");
}

// The pipe exists, so collecting accepts it without a warning, and the binary reader then refuses
// it. The check must come before opening, as opening a pipe for reading waits for a writer.
TEST(WaveformFileLoading, BinaryPathThatIsNoFileIsAnError) {
    const testing::ScratchDirectory scratch;
    const std::string fifo = (scratch.path() / "pipe.bin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        load({fifo});
        FAIL() << "a pipe was read";
    } catch (const RIZUZCompilerException& e) {
        EXPECT_EQ(std::string(e.what()), "waveform '" + fifo + "' does not exist");
    }
}

TEST(WaveformFileLoading, TheCacheDirectoryIsSkipped) {
    const testing::ScratchDirectory scratch;
    fs::create_directories(scratch.path() / "cache");
    scratch.write("cache/cached.csv", "1\n");
    scratch.write("kept.csv", "1\n");
    // The directory walked contains the cache directory, so the cached file is met and has to be
    // dropped.
    EXPECT_EQ(namesOf(*load({scratch.path().string()}, scratch.path() / "cache").table),
              std::vector<std::string>{"kept"});
    // A cache directory that does not exist matches nothing.
    EXPECT_EQ(namesOf(*load({scratch.path().string()}, scratch.path() / "gone").table),
              (std::vector<std::string>{"cached", "kept"}));
}

// Answers false to the first `answers` queries and true from then on. The loader asks once before
// each file, so the number equals the files that get registered.
class CancelAfter : public CancelCallback {
  public:
    explicit CancelAfter(int answers) : answers_(answers) {}
    bool shouldCancel() override { return answers_-- <= 0; }

  private:
    int answers_;
};

TEST(WaveformFileLoading, CancellationStopsBetweenFiles) {
    const testing::ScratchDirectory scratch;
    const std::string a = scratch.write("a.csv", "1\n");
    const std::string b = scratch.write("b.csv", "1\n");
    // With 0 the very first query cancels, before any file is registered.
    const auto never = std::make_shared<CancelAfter>(0);
    EXPECT_TRUE(namesOf(*load({a, b}, {}, never).table).empty());
    const auto afterOne = std::make_shared<CancelAfter>(1);
    EXPECT_EQ(namesOf(*load({a, b}, {}, afterOne).table), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace tarvek
