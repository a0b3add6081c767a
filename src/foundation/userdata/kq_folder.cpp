/*
 * Works out where the program keeps its files: the user's home, the installation directory, and
 * the product folders below a base. Home comes from the environment or else from the password
 * database, and it also stands in when the installation directory cannot be found. folderPath only
 * composes a path; nothing here creates a directory. The default waveform directory chains both
 * steps, home first and then the folders.
 */
#include "foundation/userdata/kq_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>

#include "foundation/exception.hpp"
#include "foundation/time_format.hpp"

namespace tarvek {

namespace {

// Large enough for any sane password-database entry; the lookup fails
// rather than growing the buffer beyond it.
constexpr std::size_t kMaxPasswdBuffer = std::size_t{1} << 20;

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME")) {
        return home;
    }
    // sysconf may give -1 when there is no fixed limit; the buffer then starts at 1024 bytes.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. From 1024 bytes, ten doublings reach the limit,
        // after which the same error falls through to the exception.
        if (rc == ERANGE && buffer.size() < kMaxPasswdBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == EINTR) {
            continue;
        }
        // A user without an entry gives rc 0 and a null result, so both have to be checked.
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) {
            BOOST_THROW_EXCEPTION(Exception(
                "Could not identify the user directory. Explicit definition of the paths is "
                "needed."));
        }
        return found->pw_dir;
    }
}

std::optional<boost::filesystem::path> executablePath() {
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        // readlink does not terminate the text; a full buffer may mean it was cut.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return boost::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
        }
        // Six doublings lead from 1024 to 65536 bytes; a target that still fills the buffer counts
        // as unknown.
        if (buffer.size() >= 65536) {
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

namespace detail {
boost::filesystem::path applicationDirectoryOf(const boost::filesystem::path& executable) {
    // Drops the file name and the directory holding it: /opt/x/bin/app gives /opt/x. For /app the
    // result is empty, and the caller falls back to home.
    return executable.parent_path().parent_path();
}

std::string sessionSaveDirectoryName(const boost::posix_time::ptime& now,
                                     const std::string& suffix) {
    // Pads a one-character suffix, so "7" ends the name as "07" while "12" stays as it is.
    return "session_" + formatTime(now, true) + "_" + (suffix.size() == 1 ? "0" : "") + suffix;
}
}  // namespace detail

std::string KqFolder::kqFolder(DirectoryType type) {
    switch (type) {
        case DirectoryType::Application:
            if (const auto exe = executablePath()) {
                // Links are resolved first, so the two levels are counted from the real location.
                const auto dir = detail::applicationDirectoryOf(boost::filesystem::canonical(*exe));
                if (!dir.empty()) {
                    return dir.string();
                }
            }
            return homeDirectory();
        case DirectoryType::Home:
        case DirectoryType::HomeAlternate:
            return homeDirectory();
    }
    BOOST_THROW_EXCEPTION(Exception("Unknown directory type."));
}

boost::filesystem::path KqFolder::folderPath(const std::string& base,
                                             const std::string& sub) const {
    boost::filesystem::path path(base.c_str());
    // These two bases skip one level: /data leads to /data/Pendra, but /home/u to
    // /home/u/Morvane/Pendra. The match is exact, so "/data/" does not count.
    if (base != "/data" && base != "/settings") {
        path /= "Morvane";
    }
    path /= "Pendra";
    path /= name;
    if (!sub.empty()) {
        path /= sub;
    }
    return path;
}

std::string KqFolder::sessionSaveDirectoryName(const std::string& suffix) {
    return detail::sessionSaveDirectoryName(boost::posix_time::second_clock::local_time(), suffix);
}

boost::filesystem::path getDefaultWaveformDirectory() {
    KqFolder folder("WebServer");
    const std::string base = folder.kqFolder(KqFolder::DirectoryType::Home);
    return folder.folderPath(base, "") / "awg" / "waves";
}

}  // namespace tarvek
