#include "waveform/files/file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace tarvek::csv {
namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

bool FileText::read(const std::string& path) {
    data_.reset();
    size_ = 0;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return false;
    }
    struct stat status {};
    std::size_t capacity = 1 << 16;
    if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0) {
        // One byte more than the size, so a file that has not grown is read
        // to its end without a second buffer.
        capacity = static_cast<std::size_t>(status.st_size) + 1;
    }
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == capacity) {
            // The file is longer than it was said to be (or has no size): grow.
            const std::size_t grown = capacity * 2;
            auto larger = std::make_unique_for_overwrite<char[]>(grown);
            std::memcpy(larger.get(), buffer.get(), used);
            buffer = std::move(larger);
            capacity = grown;
        }
        const ssize_t got = ::read(file.get(), buffer.get() + used, capacity - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    data_ = std::move(buffer);
    size_ = used;
    return true;
}

}  // namespace tarvek::csv
