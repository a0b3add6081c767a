#include "foundation/page_mapping.hpp"

#include <sys/mman.h>

#include <unistd.h>

#include <cstdint>

#include "foundation/memory_poison.hpp"

namespace tarvek::detail {

std::size_t pageBytes() noexcept {
    static const std::size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return bytes;
}

std::size_t wholePages(std::size_t bytes) noexcept {
    const std::size_t page = pageBytes();
    if (bytes > SIZE_MAX - (page - 1)) {
        return 0;
    }
    return (bytes + page - 1) / page * page;
}

void* mapPlainPages(std::size_t bytes) noexcept {
    const std::size_t length = wholePages(bytes);
    if (length == 0) {
        return nullptr;
    }
    void* const start =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
}

void* mapHugePages(std::size_t bytes) noexcept {
    if (bytes == 0 || bytes % kHugePageBytes != 0 || bytes > SIZE_MAX - kHugePageBytes) {
        return nullptr;
    }
    // Map one huge page more than asked and cut the unaligned ends off, so
    // that the part kept starts on a huge-page boundary.
    const std::size_t reserved = bytes + kHugePageBytes;
    void* const mapped =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (first + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::size_t head = start - first;
    const std::size_t tail = reserved - head - bytes;
    if (head != 0) {
        munmap(mapped, head);
    }
    if (tail != 0) {
        munmap(reinterpret_cast<void*>(start + bytes), tail);
    }
    // Refused advice (a kernel without huge pages) leaves plain pages.
    (void)madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void adviseHugePages(void* start, std::size_t bytes, bool huge) noexcept {
    (void)madvise(start, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

void unmapPages(void* start, std::size_t bytes) noexcept {
    // The sanitizer's view of the range must be clean before it goes: a later
    // mapping at the same address starts unpoisoned.
    unpoisonMemory(start, bytes);
    munmap(start, bytes);
}

void releasePages(void* start, std::size_t bytes) noexcept {
    unpoisonMemory(start, bytes);
    // Refused (it never is for a private anonymous mapping): the pages stay
    // resident until the mapping goes.
    (void)madvise(start, bytes, MADV_DONTNEED);
}

void prepareForWriting(void* start, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    // Linux 5.14 and later; an older kernel answers EINVAL.
    constexpr int kPopulateWrite = 23;
#endif
    if (start == nullptr) {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(pageBytes());
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    if (bytes > UINTPTR_MAX - first) {
        return;
    }
    const std::uintptr_t end = first + bytes;
    const std::uintptr_t from = (first + page - 1) & ~(page - 1);
    const std::uintptr_t to = end & ~(page - 1);
    if (from >= to) {
        return;
    }
    if (bytes >= kPreparedHugeBytes) {
        const std::uintptr_t hugeFrom = (first + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
        const std::uintptr_t hugeTo = end & ~(kHugePageBytes - 1);
        if (hugeFrom < hugeTo) {
            (void)madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
        }
    }
    (void)madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
}

}  // namespace tarvek::detail
