// Several waveform file caches sharing one directory at once, on threads of
// one process and in separate processes: no entry is lost and the size limit
// holds for what is on disk.

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "device/device_constants.hpp"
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

constexpr int kRows = 200;                     // two channels: 400 entries
constexpr std::uint64_t kEntrySize = 2 * 400;  // the cache counts 2 per entry

// `count` CSV files with distinct content; returns their paths.
std::vector<std::string> writeFiles(const testing::ScratchDirectory& scratch, int count) {
    std::vector<std::string> paths;
    char line[64];
    for (int f = 0; f < count; ++f) {
        std::string text;
        for (int i = 0; i < kRows; ++i) {
            std::snprintf(line, sizeof line, "%.6f,%.6f\n", std::sin(i + 100.0 * f),
                          std::cos(i * (f + 1.0)));
            text += line;
        }
        paths.push_back(
            scratch.write(std::string("w").append(std::to_string(f)).append(".csv"), text));
    }
    return paths;
}

// One compilation's reader: reads every file of `paths` through its cache.
void readAll(const fs::path& cacheDir, std::uint64_t limit, const std::vector<std::string>& paths) {
    static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    CsvParser parser(limit, cacheDir);
    for (const std::string& path : paths) {
        auto wave = std::make_shared<WaveformFront>(Waveform(
            "w", Waveform::File::Type::csv, std::make_shared<Waveform::File>(path), constants));
        parser.csvFileToWaveform(wave, AwgDeviceType::quensa);
        if (wave->signal.length != kRows) {
            throw std::runtime_error("short read of " + path);
        }
    }
}

struct DiskState {
    CachedParser::Entries index;
    std::set<std::string> cacheFiles;
    std::uint64_t indexedSize = 0;
};

DiskState diskState(const fs::path& dir) {
    DiskState state;
    csv::FileText text;
    if (text.read((dir / "index").string())) {
        cache_index::read(std::string(text.view()), state.index);
    }
    for (const auto& [key, entry] : state.index) {
        state.indexedSize += entry.size;
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("csv") && name.ends_with(".wave")) {
            state.cacheFiles.insert(name);
        }
    }
    return state;
}

std::set<std::string> namesOf(const CachedParser::Entries& index) {
    std::set<std::string> names;
    for (const auto& [key, entry] : index) {
        names.insert(std::string("csv").append(util::wave::hash2str(key)).append(".wave"));
    }
    return names;
}

// Splits `paths` into `parts` interleaved shares that overlap by a few files,
// so that readers also meet each other's entries.
std::vector<std::vector<std::string>> shares(const std::vector<std::string>& paths, int parts) {
    std::vector<std::vector<std::string>> result(parts);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        result[i % parts].push_back(paths[i]);
        if (i % 5 == 0) {
            result[(i + 1) % parts].push_back(paths[i]);
        }
    }
    return result;
}

// Runs each share in a process of its own; true when all of them succeeded.
bool inProcesses(const fs::path& cacheDir, std::uint64_t limit,
                 const std::vector<std::vector<std::string>>& work) {
    std::vector<pid_t> children;
    for (const auto& share : work) {
        const pid_t pid = fork();
        if (pid == 0) {
            int status = 0;
            try {
                readAll(cacheDir, limit, share);
            } catch (...) {
                status = 1;
            }
            _exit(status);
        }
        if (pid < 0) {
            return false;
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (const pid_t pid : children) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

void inThreads(const fs::path& cacheDir, std::uint64_t limit,
               const std::vector<std::vector<std::string>>& work) {
    std::vector<std::thread> threads;
    std::vector<std::string> failures(work.size());
    for (std::size_t t = 0; t < work.size(); ++t) {
        threads.emplace_back([&, t] {
            try {
                readAll(cacheDir, limit, work[t]);
            } catch (const std::exception& e) {
                failures[t] = e.what();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const std::string& failure : failures) {
        EXPECT_EQ(failure, "");
    }
}

struct Runner {
    const char* name;
    bool (*run)(const fs::path&, std::uint64_t, const std::vector<std::vector<std::string>>&);
};

const Runner kRunners[] = {
    {"processes", inProcesses},
    {"threads",
     [](const fs::path& dir, std::uint64_t limit, const std::vector<std::vector<std::string>>& w) {
         inThreads(dir, limit, w);
         return true;
     }},
};

TEST(CacheSharing, ConcurrentReadersLoseNoEntry) {
    for (const Runner& runner : kRunners) {
        SCOPED_TRACE(runner.name);
        const testing::ScratchDirectory scratch;
        const fs::path dir = scratch.path() / "cache";
        const std::vector<std::string> paths = writeFiles(scratch, 40);
        ASSERT_TRUE(runner.run(dir, 1000 * kEntrySize, shares(paths, 4)));

        const DiskState state = diskState(dir);
        EXPECT_EQ(state.index.size(), paths.size());
        EXPECT_EQ(state.indexedSize, paths.size() * kEntrySize);
        EXPECT_EQ(state.cacheFiles, namesOf(state.index));
        // A later compilation finds every file in the cache.
        const CachedParser later(1000 * kEntrySize, dir);
        EXPECT_EQ(later.entries().size(), paths.size());
    }
}

TEST(CacheSharing, ConcurrentReadersNeverExceedTheLimit) {
    for (const Runner& runner : kRunners) {
        SCOPED_TRACE(runner.name);
        const testing::ScratchDirectory scratch;
        const fs::path dir = scratch.path() / "cache";
        const std::vector<std::string> paths = writeFiles(scratch, 40);
        const std::uint64_t limit = 12 * kEntrySize;
        ASSERT_TRUE(runner.run(dir, limit, shares(paths, 4)));

        const DiskState state = diskState(dir);
        EXPECT_FALSE(state.index.empty());
        EXPECT_LE(state.indexedSize, limit);
        // Every cache file on disk is one the index counts: nothing orphaned
        // adds to the directory's size behind the limit's back.
        EXPECT_EQ(state.cacheFiles, namesOf(state.index));
    }
}

// A lock file that cannot be used turns the cache off; the file is still
// read, and a link planted as the lock file is never followed.
TEST(CacheSharing, UnusableLockTurnsTheCacheOff) {
    struct Case {
        const char* name;
        void (*plant)(const fs::path& lockFile, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"directory", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
        {"link", [](const fs::path& lock, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere / "target", lock);
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ScratchDirectory scratch;
        const fs::path dir = scratch.path() / "cache";
        fs::create_directory(dir);
        c.plant(dir / "index.lock", scratch.path());
        const std::vector<std::string> paths = writeFiles(scratch, 2);
        readAll(dir, 1000 * kEntrySize, paths);
        EXPECT_TRUE(diskState(dir).index.empty());
        EXPECT_TRUE(diskState(dir).cacheFiles.empty());
        EXPECT_FALSE(fs::exists(scratch.path() / "target"));
        EXPECT_FALSE(CachedParser(1000 * kEntrySize, dir).isEnabled());
    }
}

}  // namespace
}  // namespace tarvek
