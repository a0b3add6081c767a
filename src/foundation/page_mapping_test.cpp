#include "foundation/page_mapping.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek::detail {
namespace {

// How many pages of [at, at + bytes) (page-aligned) are resident.
std::size_t residentPages(const void* at, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(at), bytes, pages.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        return 0;
    }
    std::size_t resident = 0;
    for (const unsigned char p : pages) {
        resident += p & 1;
    }
    return resident;
}

TEST(PrepareForWriting, FaultsInTheWholePagesAndKeepsTheContents) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Small (plain pages only) and large (with an aligned huge page inside).
    for (const std::size_t pages : {std::size_t{5}, 3 * kHugePageBytes / page}) {
        const std::size_t bytes = pages * page;
        void* const mapped =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        auto* const base = static_cast<unsigned char*>(mapped);
        // A buffer that starts and ends inside a page, with bytes written at
        // both ends and in the middle before it is prepared.
        unsigned char* const buffer = base + 100;
        const std::size_t length = bytes - 300;
        buffer[0] = 0x5a;
        buffer[length / 2] = 0xa5;
        buffer[length - 1] = 0x3c;
        EXPECT_LT(residentPages(base, bytes), pages) << pages;

        prepareForWriting(buffer, length);

        // Every whole page inside the buffer is resident (the kernel
        // supports the populate advice from 5.14 on).
        EXPECT_GE(residentPages(base + page, bytes - 2 * page), pages - 2) << pages;
        std::size_t changed = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char expected = i == 0                ? 0x5a
                                           : i == length / 2     ? 0xa5
                                           : i == length - 1     ? 0x3c
                                                                 : 0;
            changed += buffer[i] != expected;
        }
        EXPECT_EQ(changed, 0u) << pages;
        munmap(mapped, bytes);
    }
}

TEST(PrepareForWriting, EmptyNullAndSubPageBuffersAreLeftAlone) {
    prepareForWriting(nullptr, 1 << 20);
    std::vector<unsigned char> heap(3000, 7);
    prepareForWriting(heap.data(), 0);
    prepareForWriting(heap.data() + 1, 10);
    prepareForWriting(heap.data(), heap.size());
    for (const unsigned char byte : heap) {
        ASSERT_EQ(byte, 7);
    }
    // A range that would wrap around the address space.
    prepareForWriting(heap.data(), SIZE_MAX);
}

}  // namespace
}  // namespace tarvek::detail
