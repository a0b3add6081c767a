#include "foundation/stack_bound.hpp"

#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "foundation/stack_test_support.hpp"

namespace tarvek {
namespace {

constexpr std::size_t kKiB = 1024;

// Recurses until the bound says stop; gives the levels it went down.
[[gnu::noinline]] int descend(const StackBound& bound, int level) {
    volatile char frame[256] = {};
    if (bound.exhausted()) {
        return level;
    }
    const int deepest = descend(bound, level + 1);
    return deepest + frame[level % 256];
}

TEST(StackBound, RecursionStopsAtTheMarginOfTheThreadsStack) {
    // Thread stack, margin: the bound keeps the margin free on every size.
    const std::size_t cases[][2] = {
        {256 * kKiB, 64 * kKiB}, {1024 * kKiB, 64 * kKiB}, {1024 * kKiB, 512 * kKiB}};
    for (const auto& row : cases) {
        // Named copies: a lambda may not capture structured bindings on
        // every compiler.
        const std::size_t stack = row[0];
        const std::size_t margin = row[1];
        int levels = -1;
        std::uintptr_t lowest = 0;
        std::uintptr_t limit = 0;
        testing::runWithStack(stack, [&] {
            const StackBound bound = StackBound::ofCurrentThread(margin);
            limit = bound.limit();
            lowest = limit - margin;
            levels = descend(bound, 0);
        });
        // Each level takes more than 256 bytes, and the walk ends within the
        // stack less the margin.
        EXPECT_GT(levels, 0) << stack << " " << margin;
        EXPECT_LT(static_cast<std::size_t>(levels) * 256, stack - margin) << stack << " " << margin;
        EXPECT_GT(static_cast<std::size_t>(levels) * 256 * 4, stack - margin)
            << "stopped far too early: " << stack << " " << margin;
        EXPECT_NE(lowest, 0u);
    }
}

TEST(StackBound, AMarginBeyondTheStackIsExhaustedAtOnceAndNoBoundNever) {
    bool exhausted = false;
    testing::runWithStack(256 * kKiB,
                          [&] { exhausted = StackBound::ofCurrentThread(512 * kKiB).exhausted(); });
    EXPECT_TRUE(exhausted);
    EXPECT_FALSE(StackBound().exhausted());
    EXPECT_EQ(StackBound().limit(), 0u);
    EXPECT_EQ(StackBound::at(UINTPTR_MAX - 10, 100).limit(), UINTPTR_MAX);
}

TEST(StackBound, TheMainThreadsStackIsRead) {
    const StackBound bound = StackBound::ofCurrentThread(kStackMargin);
    ASSERT_NE(bound.limit(), 0u);
    EXPECT_FALSE(bound.exhausted());
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    EXPECT_LT(bound.limit(), here);
}

}  // namespace
}  // namespace tarvek
