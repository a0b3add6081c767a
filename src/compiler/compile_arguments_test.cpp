/*
 * Checks readCompileArguments from outside, with tables of model names and keyword texts against
 * the expected configuration, file list or exception. Every test first creates a TemporaryHome,
 * because each call resolves the default waveform directory and the expected paths are built below
 * that scratch HOME. SCOPED_TRACE names the table row in a failure, since the rows of a table
 * share the same checks.
 */
#include "compiler/compile_arguments.hpp"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>
#include <gsl/narrow>

#include "compiler/waveform_file_list.hpp"
#include "foundation/exception.hpp"
#include "waveform/files/scratch_directory.hpp"

namespace tarvek {
namespace {

namespace fs = boost::filesystem;

// Points HOME at a scratch directory for the life of the object.
class TemporaryHome {
  public:
    TemporaryHome() {
        if (const char* home = std::getenv("HOME")) {
            // Copied into a string at once, because the setenv below may invalidate the pointer
            // that getenv returned.
            saved_ = home;
        }
        ::setenv("HOME", scratch_.path().c_str(), 1);
    }
    // The body runs before the members are destroyed, so HOME is put back while the scratch
    // directory still exists. A HOME that was not set before is removed again, not left empty.
    ~TemporaryHome() {
        if (saved_) {
            ::setenv("HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    const fs::path& path() const { return scratch_.path(); }
    // Spells the path out instead of asking getDefaultWaveformDirectory, so a change of that
    // function shows up as a failing test.
    std::string waveDirectory() const {
        return (path() / "Morvane" / "Pendra" / "WebServer" / "awg" / "waves").string();
    }

  private:
    testing::ScratchDirectory scratch_;
    std::optional<std::string> saved_;
};

// What the compile entry fills besides the keywords, per model.
TEST(CompileArguments, ConfigurationOfEachKind) {
    const TemporaryHome home;
    struct Case {
        const char* model;
        const char* kwargs;
        AwgDeviceType kind;
        std::uint32_t memoryOffset;
        bool fifoPlayMode;
    };
    // The rows mix upper and lower case in models and sequencer names. KELONO appears with two
    // sequencer choices that must give two kinds, and the last row carries an unknown member that
    // must be ignored.
    const Case cases[] = {
        {"DORVKA", "{}", AwgDeviceType::baltor, 0xD0000000, false},
        {"tavik8", R"({"samplerate": 2.4e9})", AwgDeviceType::quensa, 0x80000000, true},
        {"DORVRE", "{}", AwgDeviceType::fendral, 0xD0000000, false},
        {"KELORE4", "{}", AwgDeviceType::vardel_qa, 0, false},
        {"KELOVI8", "{}", AwgDeviceType::vardel_sg, 0, false},
        {"KELONO", R"({"sequencer": "Sg"})", AwgDeviceType::vardel_qc_sg, 0, false},
        {"KELONO", R"({"sequencer": "qa"})", AwgDeviceType::vardel_qa, 0, false},
        {"KELOKA", "{}", AwgDeviceType::vardel_li, 0, false},
        {"JARNKA", "{}", AwgDeviceType::palmevo, 0, false},
        {"PIRELKA", R"({"sequencer": "sg", "other": [1]})", AwgDeviceType::duvrik, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.kwargs);
        // Index 3 differs from the fixed device index 0 and device count 1, so a mix-up of these
        // fields would be noticed.
        const CompileArguments a = readCompileArguments(c.model, "", 3, c.kwargs);
        const AWGCompilerConfig& config = a.config;
        EXPECT_EQ(config.deviceType, c.kind);
        EXPECT_EQ(a.props.type, c.kind);
        EXPECT_EQ(config.sampleFormat, a.props.sampleFormat);
        EXPECT_EQ(config.memoryOffset, c.memoryOffset);
        EXPECT_EQ(config.fifoAllocation, a.props.fifoAllocation);
        EXPECT_EQ(config.fifoPlayMode, c.fifoPlayMode);
        // For the other kinds the rate is NaN, which never equals 2.4e9, so both sides are false.
        EXPECT_EQ(config.sampleRate == 2.4e9, c.kind == AwgDeviceType::quensa);
        EXPECT_EQ(std::isnan(config.sampleRate), c.kind != AwgDeviceType::quensa);
        EXPECT_EQ(config.channelsPerDevice, (std::array<std::uint16_t, 2>{2, 4}));
        EXPECT_EQ(config.deviceCount, 1);
        EXPECT_EQ(config.deviceIndex, 0);
        EXPECT_EQ(config.awgIndex, 3);
        EXPECT_FALSE(config.roundTripTest);
        EXPECT_FALSE(config.asmListDumpPath || config.wavetableDumpPath);
        EXPECT_EQ(config.optimizationFlags, 255U);
        EXPECT_EQ(config.debugPrintFlags, 0U);
        EXPECT_EQ(config.maxLoopIterations, 131072);
        EXPECT_FALSE(config.sourceLineComments || config.compressSources || config.pipeliner);
        EXPECT_EQ(config.waveCacheSize, 0);
        EXPECT_TRUE(config.waveCacheDirectory.empty());
        EXPECT_EQ(a.filename, "output");
        EXPECT_TRUE(a.waveforms.empty());
    }
}

TEST(CompileArguments, OptionsAreUpperCasedAndSplit) {
    const TemporaryHome home;
    const CompileArguments a =
        readCompileArguments("Tavik8", "me\nPc\n", 0, R"({"samplerate": 1.0, "pipeliner": true})");
    // The newline at the end of the options must not produce an empty third entry.
    EXPECT_EQ(a.config.deviceOptions, (std::vector<std::string>{"ME", "PC"}));
    EXPECT_EQ(a.props.maxElfSize, 2147483648U);
    EXPECT_TRUE(a.config.pipeliner);
    // Without the two options the size limit is 268435456, an eighth of the value above. The null
    // "pipeliner" must be accepted here.
    EXPECT_EQ(readCompileArguments("TAVIK8", "", 0, R"({"samplerate": 1.0, "pipeliner": null})")
                  .props.maxElfSize,
              268435456U);
}

TEST(CompileArguments, IndexIsNarrowedAfterTheKeywords) {
    const TemporaryHome home;
    // 2147483647 is the largest 32-bit signed value and must pass; one more must fail.
    EXPECT_EQ(readCompileArguments("KELOVI4", "", 2147483647, "{}").config.awgIndex, 2147483647);
    EXPECT_THROW(readCompileArguments("KELOVI4", "", 2147483648U, "{}"), gsl::narrowing_error);
    // A keyword fault is reported first.
    try {
        readCompileArguments("KELOVI4", "", 2147483648U, R"({"pipeliner": 1})");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "'pipeliner' must be a boolean.");
        EXPECT_EQ(e.code().value(), 0x801F);
    }
}

TEST(CompileArguments, WaveformFileLists) {
    const TemporaryHome home;
    const std::string dflt = home.waveDirectory();
    struct Case {
        const char* kwargs;
        std::vector<std::string> files;
    };
    // The rows fix how a directory and an entry are joined. A slash is put between them only if
    // neither side has one, so "/w/" with "/b.csv" keeps both slashes. An entry with a leading
    // slash still lands below the directory, and an empty entry counts as a name. A given
    // "wavepath" is returned for null even though "/nowhere" was never created.
    const std::vector<Case> cases = {
        {"{}", {}},
        {R"({"waveforms": ""})", {}},
        {R"({"waveforms": "a.csv"})", {dflt + "/a.csv"}},
        {R"({"waveforms": "a.csv;;/b.wave"})", {dflt + "/a.csv", dflt + "/", dflt + "/b.wave"}},
        {R"({"wavepath": "/w", "waveforms": "a.csv;sub/b.csv"})", {"/w/a.csv", "/w/sub/b.csv"}},
        {R"({"wavepath": "/w/", "waveforms": "a.csv;/b.csv"})", {"/w/a.csv", "/w//b.csv"}},
        {R"({"wavepath": "", "waveforms": "a.csv;"})", {"a.csv", ""}},
        {R"({"wavepath": "/nowhere", "waveforms": null})", {"/nowhere"}},
        {R"({"waveforms": null})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kwargs);
        EXPECT_EQ(readCompileArguments("KELOVI4", "", 0, c.kwargs).waveforms, c.files);
    }
    // Null takes the default directory once something exists there.
    fs::create_directories(fs::path(dflt).parent_path());
    // The temporary stream is closed at the end of this statement, so the file exists when the
    // next call looks for it.
    std::ofstream(dflt) << "not even a directory";
    EXPECT_EQ(readCompileArguments("KELOVI4", "", 0, R"({"waveforms": null})").waveforms,
              std::vector<std::string>{dflt});
}

}  // namespace
}  // namespace tarvek
