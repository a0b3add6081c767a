/*
 * Runs the user data helpers against the real file system and environment: building folder paths,
 * finding the home, probing for write access, creating directories and opening one through
 * xdg-open. ScopedEnv swaps an environment variable and puts the old value back, TempHome uses it
 * to point HOME at a throwaway directory, and BrowseTo adds a PATH whose only opener records its
 * arguments. The fixtures build on each other, so the home exists before the opener is written
 * into it and PATH is restored before the home is deleted. Environment and current directory
 * belong to the whole process, so these tests must not run concurrently inside one process.
 */
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/filesystem/operations.hpp>

#include "foundation/exception.hpp"
#include "foundation/regex.hpp"
#include "foundation/userdata/file_system.hpp"
#include "foundation/userdata/kq_folder.hpp"

namespace tarvek {
namespace {

namespace fs = boost::filesystem;

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The text getenv points at may change once setenv runs, so it is copied into old_ first.
        // A variable that was not set leaves old_ empty, and the destructor then unsets it again.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    // Objects for the same variable may nest if they end in reverse order, as in OpenerMissing,
    // where the local PATH ends before the fixture's.
    ~ScopedEnv() { set(old_); }

  private:
    // No value removes the variable, while an empty string sets it to empty; the home lookup
    // treats the two differently.
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    // Just the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A fresh directory that serves as HOME during the test and holds a user's
// "Info.txt", which no helper may touch.
class TempHome : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvek-home-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer,
        // and pattern holds the real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Symbolic links in the temporary path are resolved here, so that later text comparisons
        // also match paths derived from the current directory.
        home_ = fs::canonical(pattern);
        env_.emplace("HOME", home_.string());
        writeFile(home_ / "Info.txt", kUserText);
    }

    void TearDown() override {
        env_.reset();
        fs::remove_all(home_);
    }

    static void writeFile(const fs::path& file, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // when the function returns.
        std::ofstream(file.string(), std::ios::binary) << text;
    }

    static std::string readFile(const fs::path& file) {
        std::ifstream in(file.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::set<std::string> entries(const fs::path& dir) {
        // A set makes two listings comparable, because directory iteration has no fixed order.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    void expectUserFileIntact() const { EXPECT_EQ(readFile(home_ / "Info.txt"), kUserText); }

    static constexpr const char* kUserText = "the user's own notes\n";
    fs::path home_;
    std::optional<ScopedEnv> env_;
};

TEST(KqFolder, FolderPath) {
    struct Case {
        std::string base;
        std::string sub;
        std::string expected;
    };
    // The base is compared as text, so "/data" drops Morvane while "/data/" and "/Settings" keep
    // it. The last base has 14 characters, 5 for "/data", one NUL and 8 for "/ignored": it differs
    // from "/data" and gets Morvane, yet the text after the NUL is missing from the result.
    const Case cases[] = {
        {"/Users/someone", "", "/Users/someone/Morvane/Pendra/WebServer"},
        {"/Users/someone", "awg", "/Users/someone/Morvane/Pendra/WebServer/awg"},
        {"/Users/someone/", "", "/Users/someone/Morvane/Pendra/WebServer"},
        {"", "", "Morvane/Pendra/WebServer"},
        {"/data", "", "/data/Pendra/WebServer"},
        {"/data/", "", "/data/Morvane/Pendra/WebServer"},
        {"/settings", "x", "/settings/Pendra/WebServer/x"},
        {"/Settings", "", "/Settings/Morvane/Pendra/WebServer"},
        {std::string("/data\0/ignored", 14), "", "/data/Morvane/Pendra/WebServer"},
    };
    const KqFolder folder("WebServer");
    for (const auto& c : cases) {
        EXPECT_EQ(folder.folderPath(c.base, c.sub).string(), c.expected)
            << testing::PrintToString(c.base) << " sub " << c.sub;
    }
}

TEST(KqFolder, UnknownDirectoryType) {
    KqFolder folder("WebServer");
    try {
        // 3 is one past the highest enumerator; the enum's fixed underlying type makes the cast
        // itself well defined.
        folder.kqFolder(static_cast<KqFolder::DirectoryType>(3));
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unknown directory type.");
        EXPECT_EQ(e.code().value(), KQ_ERROR_GENERAL);
    }
}

TEST(KqFolder, HomeFromEnvironmentOrPasswordDatabase) {
    KqFolder folder("WebServer");
    {
        const ScopedEnv home("HOME", std::string("/some/home"));
        EXPECT_EQ(folder.kqFolder(KqFolder::DirectoryType::Home), "/some/home");
        EXPECT_EQ(folder.kqFolder(KqFolder::DirectoryType::HomeAlternate), "/some/home");
        EXPECT_EQ(getDefaultWaveformDirectory().string(),
                  "/some/home/Morvane/Pendra/WebServer/awg/waves");
    }
    {
        // An empty HOME still counts as set: the password database is not consulted, and
        // folderPath turns the empty base into a relative path.
        const ScopedEnv home("HOME", std::string());
        EXPECT_EQ(folder.kqFolder(KqFolder::DirectoryType::Home), "");
        EXPECT_EQ(folder.folderPath("", "").string(), "Morvane/Pendra/WebServer");
    }
    {
        const ScopedEnv home("HOME", std::nullopt);
        const passwd* entry = ::getpwuid(::getuid());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(folder.kqFolder(KqFolder::DirectoryType::Home), entry->pw_dir);
    }
}

TEST(KqFolder, ApplicationDirectory) {
    const ScopedEnv home("HOME", std::string("/some/home"));
    KqFolder folder("WebServer");
    // The link leads to the running test binary; the two parent_path steps below drop its file
    // name and then its folder.
    const fs::path exe = fs::canonical("/proc/self/exe");
    EXPECT_EQ(folder.kqFolder(KqFolder::DirectoryType::Application),
              exe.parent_path().parent_path().string());
    // An executable directly in the root directory has no application
    // directory; kqFolder then falls back to the home directory.
    EXPECT_TRUE(detail::applicationDirectoryOf("/tool").empty());
    EXPECT_EQ(detail::applicationDirectoryOf("/opt/app/bin/tool").string(), "/opt/app");
}

TEST(KqFolder, SessionSaveDirectoryName) {
    const auto at = boost::posix_time::time_from_string("2024-03-05 14:07:09");
    // The padding depends on a length of exactly one: "7" becomes "07", "12" and "123" stay, and
    // an empty suffix leaves the name ending in an underscore.
    EXPECT_EQ(detail::sessionSaveDirectoryName(at, "7"), "session_20240305_140709_07");
    EXPECT_EQ(detail::sessionSaveDirectoryName(at, "12"), "session_20240305_140709_12");
    EXPECT_EQ(detail::sessionSaveDirectoryName(at, "123"), "session_20240305_140709_123");
    EXPECT_EQ(detail::sessionSaveDirectoryName(at, ""), "session_20240305_140709_");
    // The public function reads the clock, so the shape alone can be checked. The suffix "x" shows
    // that a letter is padded like a digit.
    const Regex now("session_[0-9]{8}_[0-9]{6}_0x");
    EXPECT_TRUE(now.matchesWhole(KqFolder::sessionSaveDirectoryName("x")));
}

TEST(FileSystemHelpers, PlatformNoOps) {
    EXPECT_FALSE(hasMediaDevNode("/"));
    EXPECT_FALSE(isMountPoint("/"));
    // These two calls have no result to compare; the test asks that they return without throwing,
    // even for a path that does not exist.
    initBoostFilesystemForUnicode();
    markFileHidden("/nonexistent");
}

TEST_F(TempHome, DirectoryProbeLeavesUserFilesAlone) {
    const auto before = entries(home_);
    EXPECT_TRUE(isDirectoryWriteable(home_));
    EXPECT_EQ(entries(home_), before) << "the probe file is removed";
    expectUserFileIntact();

    EXPECT_FALSE(isDirectoryWriteable(home_ / "missing"));
    EXPECT_FALSE(isDirectoryWriteable(home_ / "Info.txt"));
    // /proc takes no new files even from root, so the expected refusal does not depend on the user
    // running the test, as permission bits would.
    EXPECT_FALSE(isDirectoryWriteable("/proc"));
    expectUserFileIntact();
}

TEST_F(TempHome, FileProbeNeverTruncatesOrRemoves) {
    EXPECT_TRUE(canCreateFileForWriting(home_ / "Info.txt"));
    expectUserFileIntact();

    EXPECT_TRUE(canCreateFileForWriting(home_ / "new.txt"));
    EXPECT_FALSE(fs::exists(home_ / "new.txt")) << "a file the probe created is removed";

    EXPECT_FALSE(canCreateFileForWriting(home_)) << "a directory is no file";
    EXPECT_FALSE(canCreateFileForWriting(home_ / "missing" / "file.txt"));
    EXPECT_FALSE(canCreateFileForWriting(home_ / "Info.txt" / "below"));

    // A symbolic link whose target is missing stays as it is.
    fs::create_symlink(home_ / "target", home_ / "link");
    // Opening with creation would follow the link and make its target, so the link and the absent
    // target are both checked afterwards.
    EXPECT_FALSE(canCreateFileForWriting(home_ / "link"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(home_ / "link")));
    EXPECT_FALSE(fs::exists(home_ / "target"));
    expectUserFileIntact();
}

TEST_F(TempHome, MakeDirectories) {
    EXPECT_TRUE(makeDirectories(home_));
    expectUserFileIntact();
    // The listing shows that checking an existing directory leaves no probe file behind.
    EXPECT_EQ(entries(home_), std::set<std::string>({"Info.txt"}));

    // Five levels are missing below the home: Morvane, Pendra, WebServer, awg and waves.
    const fs::path deep = KqFolder("WebServer").folderPath(home_.string(), "awg") / "waves";
    EXPECT_TRUE(makeDirectories(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(fs::is_empty(deep));
    EXPECT_TRUE(makeDirectories(deep)) << "an existing directory is fine";
    expectUserFileIntact();
}

TEST_F(TempHome, MakeDirectoriesFailures) {
    const fs::path blocked = home_ / "Info.txt" / "sub";
    try {
        makeDirectories(blocked);
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        // The text after the prefix comes from the failing operation and may vary, so it is only
        // required to be there.
        const std::string prefix = "Could not create directory '\"" + blocked.string() + "\"'. ";
        EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix) << e.what();
        EXPECT_GT(std::string(e.what()).size(), prefix.size()) << "the cause follows";
        EXPECT_EQ(e.code().value(), KQ_ERROR_FILE);
    }
    try {
        // /proc already exists, so creation succeeds and the separate access check is what fails,
        // with a message that names no cause.
        makeDirectories("/proc");
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Could not access directory '\"/proc\"'.");
        EXPECT_EQ(e.code().value(), KQ_ERROR_FILE);
    }
    // Quotes and ampersands inside the path are escaped with an ampersand.
    const fs::path odd = home_ / "a\"b&c" / "d";
    fs::create_directories(home_ / "a\"b&c");
    writeFile(odd, "file, not a directory");
    try {
        makeDirectories(odd / "e");
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        const std::string expected =
            "Could not create directory '\"" + home_.string() + "/a&\"b&&c/d/e\"'. ";
        EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
    }
    expectUserFileIntact();
}

// browseTo starts "xdg-open" from PATH; a stand-in records its arguments.
class BrowseTo : public TempHome {
  protected:
    void SetUp() override {
        // The opener and the record lie below home_, which the base class has to create first.
        TempHome::SetUp();
        fs::create_directories(home_ / "bin");
        const fs::path opener = home_ / "bin" / "xdg-open";
        // The script appends one line per argument, so a split or additional argument would show
        // up as an additional line.
        writeFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                              record().string() + "'\n");
        fs::permissions(opener, fs::owner_all);
        path_.emplace("PATH", (home_ / "bin").string());
    }

    void TearDown() override {
        path_.reset();
        TempHome::TearDown();
    }

    fs::path record() const { return home_ / "opened.txt"; }
    // A missing record means that the opener never wrote anything, which reads as the empty
    // string.
    std::string opened() const { return fs::exists(record()) ? readFile(record()) : ""; }

    std::optional<ScopedEnv> path_;
};

TEST_F(BrowseTo, OpensTheNearestExistingDirectory) {
    EXPECT_TRUE(browseTo((home_ / "missing" / "deeper" / "file.txt").string()));
    // The record is read at once, so browseTo must not return before the opener has finished
    // writing.
    EXPECT_EQ(opened(), home_.string() + "\n");
    fs::remove(record());

    EXPECT_TRUE(browseTo((home_ / "Info.txt").string()));
    EXPECT_EQ(opened(), home_.string() + "\n");
    fs::remove(record());

    EXPECT_TRUE(browseTo((home_ / "bin").string()));
    EXPECT_EQ(opened(), (home_ / "bin").string() + "\n");
    fs::remove(record());
    expectUserFileIntact();
}

TEST_F(BrowseTo, NothingToOpen) {
    EXPECT_FALSE(browseTo(""));
    EXPECT_FALSE(browseTo("no-such-relative-name"));
    EXPECT_EQ(opened(), "");
}

TEST_F(BrowseTo, ArgumentsReachTheOpenerUnchangedAndAbsolute) {
    // A shell would split this name at the spaces and run the touch command; a single unchanged
    // line in the record shows that no shell interpreted it.
    const fs::path odd = home_ / "-x $(touch pwned); `id` 'q' \"d\"";
    fs::create_directories(odd);
    EXPECT_TRUE(browseTo(odd.string()));
    EXPECT_EQ(opened(), odd.string() + "\n");
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(home_ / "pwned"));
    fs::remove(record());

    fs::create_directories(home_ / "-dashed");
    const fs::path cwd = fs::current_path();
    fs::current_path(home_);
    // An opener could take a leading dash for an option, so the name has to arrive as an absolute
    // path.
    const bool dashed = browseTo("-dashed");
    const bool file = browseTo("Info.txt");
    const bool missing = browseTo("-missing/Info.txt");
    // The working directory is put back before the checks, which use the stored results.
    fs::current_path(cwd);
    EXPECT_TRUE(dashed);
    EXPECT_TRUE(file);
    EXPECT_FALSE(missing) << "the walk of a relative path ends at its first component";
    // Two lines for three calls: the missing path started no opener.
    EXPECT_EQ(opened(), (home_ / "-dashed").string() + "\n" + home_.string() + "\n");
}

TEST_F(BrowseTo, OpenerMissing) {
    const ScopedEnv path("PATH", (home_ / "nothing-here").string());
    EXPECT_FALSE(browseTo(home_.string()));
}

}  // namespace
}  // namespace tarvek
