/*
 * Answers whether paths can be written, creates directories and opens a folder in the desktop's
 * file browser. Writability is mostly found by trying: a probe file is created under a name that
 * must be new, closed and removed. Existing files are only asked for their access rights.
 * makeDirectories relies on the directory probe after creating the path.
 */
#include "foundation/userdata/file_system.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "foundation/exception.hpp"

// POSIX leaves it to the program to declare this variable; it passes the current environment to
// the opener.
extern char** environ;

namespace tarvek {

namespace fs = boost::filesystem;

namespace {

bool existingIsWritable(const fs::path& file) {
    struct stat info {};
    // access() would also approve a writable directory, so directories are ruled out first,
    // including those reached through a link.
    if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return false;
    }
    return ::access(file.c_str(), W_OK) == 0;
}

std::string quoted(const fs::path& path) {
    std::ostringstream out;
    out << path;
    return out.str();
}

}  // namespace

bool canCreateFileForWriting(const fs::path& file) {
    struct stat info {};
    // lstat also sees a dangling link; access() then follows it and fails, giving false.
    if (::lstat(file.c_str(), &info) == 0) {
        return existingIsWritable(file);
    }
    if (errno != ENOENT) {
        return false;
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        // Another process may have created the file since the lstat; it is then judged as an
        // existing one and not removed.
        return errno == EEXIST && existingIsWritable(file);
    }
    ::close(fd);
    fs::remove(file);
    return true;
}

bool isDirectoryWriteable(const fs::path& dir) {
    // mkostemp writes the chosen name over the X characters, so probe names the real file when it
    // is removed.
    std::string probe = (dir / ".write-probe-XXXXXX").string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    fs::remove(probe);
    return true;
}

bool makeDirectories(const fs::path& dir) {
    try {
        fs::create_directories(dir);
    } catch (const fs::filesystem_error& e) {
        BOOST_THROW_EXCEPTION(Exception(
            KQ_ERROR_FILE, "Could not create directory '" + quoted(dir) + "'. " + e.what()));
    }
    if (!isDirectoryWriteable(dir)) {
        BOOST_THROW_EXCEPTION(
            Exception(KQ_ERROR_FILE, "Could not access directory '" + quoted(dir) + "'."));
    }
    return true;
}

bool hasMediaDevNode(const std::string&) {
    return false;
}
bool isMountPoint(const std::string&) {
    return false;
}
void initBoostFilesystemForUnicode() {}
void markFileHidden(const fs::path&) {}

bool browseTo(std::string path) {
    if (path.empty()) {
        return false;
    }
    fs::path dir(std::move(path));
    // With only /a existing, /a/b/c.txt climbs to /a/b and then to /a.
    while (dir.has_parent_path() && fs::status(dir).type() == fs::file_not_found) {
        dir = dir.parent_path();
    }
    const fs::file_status status = fs::status(dir);
    if (!fs::exists(status)) {
        return false;
    }
    if (!fs::is_directory(status)) {
        dir = dir.parent_path();
    }
    // An absolute argument never starts with '-', so the opener cannot take
    // it for an option.
    std::string argument = (dir.empty() ? fs::current_path() : fs::absolute(dir)).string();
    char program[] = "xdg-open";
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int exitStatus = 0;
    // Waiting reaps the child; its exit status is not used, so true means started, not shown.
    while (::waitpid(pid, &exitStatus, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace tarvek
