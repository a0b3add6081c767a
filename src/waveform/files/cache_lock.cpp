#include "waveform/files/cache_lock.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "foundation/logging.hpp"

namespace tarvek {
namespace {

std::mutex& threadsOfThisProcess() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

CacheLock::CacheLock(const boost::filesystem::path& directory) : threads_(threadsOfThisProcess()) {
    const std::string path = (directory / kLockFileName).string();
    // Never follow a link planted in a shared directory; nothing is written.
    const auto openLockFile = [&path](int flags) {
        int fd;
        do {
            fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    int fd = openLockFile(O_RDWR | O_CREAT);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        // A cache someone else keeps, readable only: its lock file serves.
        fd = openLockFile(O_RDONLY);
    }
    if (fd < 0) {
        const std::error_code error(errno, std::generic_category());
        logging::detail::LogRecord(logging::Severity::warning)
            << "Couldn't open the waveform cache lock " << path << ": " << error.message();
        return;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const std::error_code error(errno, std::generic_category());
        logging::detail::LogRecord(logging::Severity::warning)
            << "Couldn't lock the waveform cache " << path << ": " << error.message();
        ::close(fd);
        return;
    }
    fd_ = fd;
}

CacheLock::~CacheLock() {
    if (fd_ >= 0) {
        // Closing the only descriptor of this open file releases the lock.
        ::close(fd_);
    }
}

}  // namespace tarvek
