#include "compiler/own_mapping_allocator.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace tarvek::detail {

namespace {

std::size_t pageBytes() noexcept {
    static const std::size_t bytes = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return bytes;
}

// `bytes` rounded up to whole pages; 0 when that does not fit.
std::size_t wholePages(std::size_t bytes) noexcept {
    const std::size_t page = pageBytes();
    if (bytes > std::numeric_limits<std::size_t>::max() - (page - 1)) {
        return 0;
    }
    return (bytes + page - 1) / page * page;
}

}  // namespace

void* mapOwnPages(std::size_t bytes) {
    const std::size_t length = wholePages(bytes);
    if (length == 0) {
        throw std::bad_alloc();
    }
    void* const start =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return start;
}

void unmapOwnPages(void* start, std::size_t bytes) noexcept {
    if (start != nullptr) {
        ::munmap(start, wholePages(bytes));
    }
}

}  // namespace tarvek::detail
