// Parsing when an allocation fails, and the memory a parse holds at its
// peak: this test binary replaces the global allocation functions so that
// one chosen allocation of the current thread can be made to fail, and counts
// the bytes the thread holds.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "frontend/tesk_parser_context.hpp"

namespace {

// Allocations still to succeed before one fails; negative: none fails.
thread_local long allocationsBeforeFailure = -1;
thread_local bool allocationFailed = false;
// Bytes of the blocks this thread holds now, and the most it has held since
// the count was last started.
thread_local std::size_t liveBytes = 0;
thread_local std::size_t peakBytes = 0;

void release(void* block) noexcept {
    if (block != nullptr) {
        const std::size_t size = malloc_usable_size(block);
        liveBytes -= std::min(liveBytes, size);
        std::free(block);
    }
}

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
        liveBytes += malloc_usable_size(block);
        peakBytes = std::max(peakBytes, liveBytes);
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
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}

namespace tarvek {
namespace {

using Messages = std::vector<std::pair<int, std::string>>;

// One parse of `text` by `parse` (parseTesk or parseTeskToAst) with the
// allocation numbered `failAt` made to fail.
struct FailedParse {
    // The parse's result, or -1 when the out-of-memory exception left it.
    int status = -1;
    Messages messages;
    // Whether an allocation failed at all (false: the parse needed fewer).
    bool failed = false;
    std::size_t pendingNodes = 0;
};

template <class Parse>
FailedParse parseFailingAt(long failAt, const std::string& text, Parse parse) {
    FailedParse out;
    TeskParserContext context;
    out.messages.reserve(4);
    context.setErrorCallback([&out](int line, const std::string& message) {
        out.messages.emplace_back(line, message);
    });
    allocationFailed = false;
    allocationsBeforeFailure = failAt;
    try {
        out.status = parse(context, text).status;
    } catch (const std::bad_alloc&) {
    }
    allocationsBeforeFailure = -1;
    out.failed = allocationFailed;
    out.pendingNodes = context.pendingNodeCount();
    return out;
}

// Every allocation of a failing parse is made to fail in turn. A failure
// leaves the parser as the platform's out-of-memory exception, or, when it
// hits the building of the error message, ends the parse with "syntax error",
// "memory exhausted" and result 2; no node is left behind either way.
TEST(TeskParserMemory, EachFailedAllocationEndsTheParseCleanly) {
    const std::string text = "var a = f(1, 2);\nx = 1 y";
    int exhausted = 0;
    for (long failAt = 0;; ++failAt) {
        const FailedParse run = parseFailingAt(
            failAt, text, [](TeskParserContext& c, const std::string& t) { return parseTesk(c, t); });
        EXPECT_EQ(run.pendingNodes, 0u) << failAt;
        if (!run.failed) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.messages,
                      (Messages{{2, "syntax error, unexpected IDENTIFIER, expecting ';'"}}));
            break;
        }
        if (run.status == 2) {
            EXPECT_EQ(run.messages, (Messages{{2, "syntax error"}, {2, "memory exhausted"}}))
                << failAt;
            ++exhausted;
        } else if (run.status != -1) {
            // A release that ran short of memory for its own bookkeeping.
            EXPECT_EQ(run.status, 1) << failAt;
            EXPECT_EQ(run.messages.size(), 1u) << failAt;
        }
        ASSERT_LT(failAt, 100000);
    }
    EXPECT_GT(exhausted, 0);
}

// The same loop for the syntax tree built while parsing: the partly built
// tree goes as cleanly as the parse nodes.
TEST(TeskParserMemory, EachFailedAllocationEndsTheParseToTheSyntaxTreeCleanly) {
    const std::string text = "{ a = 1; b = 2; }\nc = 3;\nvar d;\nvoid f(var a) { a += 1; }\nx = 1 y";
    for (long failAt = 0;; ++failAt) {
        const FailedParse run = parseFailingAt(failAt, text, [](TeskParserContext& c, const std::string& t) {
            return parseTeskToAst(c, t);
        });
        EXPECT_EQ(run.pendingNodes, 0u) << failAt;
        if (!run.failed) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.messages,
                      (Messages{{5, "syntax error, unexpected IDENTIFIER, expecting ';'"}}));
            break;
        }
        ASSERT_LT(failAt, 100000);
    }
}

// Most of a program's memory at the end of its parse was its parse tree,
// whose nodes are about twice the size of the syntax tree's: built while
// parsing, the syntax tree is all that grows with the program.
TEST(TeskParserMemory, TheSyntaxTreeIsBuiltWithoutTheWholeParseTree) {
    std::string text = "var c = 5;\nvar d = 0;\n";
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        text += "if (c == " + n + ") {\n  d = d + " + n + ";\n} else {\n  c = c + 1;\n}\n";
        text += "while (c > " + n + ") { c = c - 1; }\n";
    }
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        text += "const c" + n + " = (c * 3 + " + n + ") % 1000;\nd = d | " + n + ";\n";
    }
    TeskParserContext context;
    // The held bytes above those before, at the peak of `run`.
    const auto peakOf = [](auto&& run) {
        const std::size_t before = liveBytes;
        peakBytes = liveBytes;
        run();
        return peakBytes - before;
    };
    // The context keeps its copy of the text from one parse to the next.
    ASSERT_EQ(parseTesk(context, text).status, 0);
    const std::size_t whole = peakOf([&] {
        TeskAstNodePtr tree = toTeskAstReleasing(parseTesk(context, text).root);
        ASSERT_NE(tree, nullptr);
    });
    const std::size_t whileParsing = peakOf([&] {
        TeskAstParseResult parsed = parseTeskToAst(context, text);
        ASSERT_NE(parsed.root, nullptr);
    });
    EXPECT_LT(whileParsing, whole / 5 * 3) << whileParsing << " of " << whole;
}

}  // namespace
}  // namespace tarvek
