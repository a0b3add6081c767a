#include "compiler/own_mapping_allocator.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/block_source.hpp"

namespace tarvek {
namespace {

using Text = std::basic_string<char, std::char_traits<char>, OwnMappingAllocator<char>>;
constexpr std::size_t kOwn = OwnMappingAllocator<char>::kOwnMappingBytes;

// A text of `bytes` grown line by line (so it moves between buffers of both
// kinds), with the line number in every line.
Text grownText(std::size_t bytes) {
    Text text;
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        text += std::to_string(line);
        text += '\n';
    }
    text.resize(bytes);
    return text;
}

bool pageAligned(const void* start) {
    return reinterpret_cast<std::uintptr_t>(start) % static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) == 0;
}

// Each size inside and outside a compilation's block source (one that takes
// huge pages, so that every buffer below the own mapping comes from it): the
// text survives growth, copy and move across the boundary, and a buffer from
// kOwnMappingBytes on is a mapping of its own. ASan checks that every buffer
// goes back the way it came.
TEST(OwnMappingAllocator, TextsAcrossTheBoundaryInAndOutOfACompilation) {
    for (const bool inCompilation : {false, true}) {
        auto source = std::make_shared<BlockSource>();
        source->preferHugePages();
        std::unique_ptr<BlockSourceScope> scope;
        if (inCompilation) {
            scope = std::make_unique<BlockSourceScope>(source);
        }
        for (const std::size_t bytes : std::vector<std::size_t>{
                 100, std::size_t{100} << 10, kOwn - 1, kOwn, std::size_t{3} << 20}) {
            SCOPED_TRACE(testing::Message() << "bytes " << bytes << " in compilation "
                                            << inCompilation);
            const Text text = grownText(bytes);
            ASSERT_EQ(text.size(), bytes);
            const std::string expected(text.begin(), text.end());
            EXPECT_EQ(std::string(grownText(bytes)), expected);
            Text copy = text;
            EXPECT_EQ(std::string_view(copy), expected);
            const Text moved = std::move(copy);
            EXPECT_EQ(std::string_view(moved), expected);
            if (text.capacity() + 1 >= kOwn) {
                EXPECT_TRUE(pageAligned(text.data()));
            }
        }
    }
}

TEST(OwnMappingAllocator, RefusesCountsBeyondTheAddressSpace) {
    OwnMappingAllocator<std::uint64_t> allocator;
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 4)), std::bad_array_new_length);
    OwnMappingAllocator<char> bytes;
    EXPECT_THROW(static_cast<void>(bytes.allocate(SIZE_MAX - 8)), std::bad_alloc);
}

}  // namespace
}  // namespace tarvek
