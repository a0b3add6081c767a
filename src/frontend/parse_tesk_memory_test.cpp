// Parsing when an allocation fails: this test binary replaces the global
// allocation functions so that one chosen allocation of the current thread
// can be made to fail.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_parser_context.hpp"

namespace {

// Allocations still to succeed before one fails; negative: none fails.
thread_local long allocationsBeforeFailure = -1;
thread_local bool allocationFailed = false;

void* allocate(std::size_t size) {
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        allocationFailed = true;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace tarvek {
namespace {

using Messages = std::vector<std::pair<int, std::string>>;

// Every allocation of a failing parse is made to fail in turn. A failure
// leaves the parser as the platform's out-of-memory exception, or, when it
// hits the building of the error message, ends the parse with "syntax error",
// "memory exhausted" and result 2; no node is left behind either way.
TEST(TeskParserMemory, EachFailedAllocationEndsTheParseCleanly) {
    const std::string text = "var a = f(1, 2);\nx = 1 y";
    int exhausted = 0;
    for (long failAt = 0;; ++failAt) {
        TeskParserContext context;
        Messages messages;
        messages.reserve(4);
        context.setErrorCallback([&messages](int line, const std::string& message) {
            messages.emplace_back(line, message);
        });
        allocationFailed = false;
        allocationsBeforeFailure = failAt;
        int status = -1;
        try {
            status = parseTesk(context, text).status;
        } catch (const std::bad_alloc&) {
        }
        allocationsBeforeFailure = -1;
        EXPECT_EQ(context.pendingNodeCount(), 0u) << failAt;
        if (!allocationFailed) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(messages,
                      (Messages{{2, "syntax error, unexpected IDENTIFIER, expecting ';'"}}));
            break;
        }
        if (status == 2) {
            EXPECT_EQ(messages, (Messages{{2, "syntax error"}, {2, "memory exhausted"}})) << failAt;
            ++exhausted;
        } else if (status != -1) {
            // A release that ran short of memory for its own bookkeeping.
            EXPECT_EQ(status, 1) << failAt;
            EXPECT_EQ(messages.size(), 1u) << failAt;
        }
        ASSERT_LT(failAt, 100000);
    }
    EXPECT_GT(exhausted, 0);
}

}  // namespace
}  // namespace tarvek
