// Deep programs compiled on threads with small stacks: each ends in a
// compiler error, never in a crash of the host process. Python worker
// threads and embedded interpreters give a compilation 256 KiB to 1 MiB.

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/compile_tesk.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/exception.hpp"

namespace tarvek {
namespace {

constexpr std::size_t kKiB = 1024;
const char* const kTooComplex = "program too complex";
// The innermost statement of the deep programs is an error of its own, so a
// thread with stack enough for the whole program ends in that one instead.
const char* const kInnerError = "undeclared";

std::string nest(int count, const std::string& open, const std::string& inner,
                 const std::string& close) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < count; ++i) {
        text += close;
    }
    return text;
}

// `inner` and the innermost error inside `depth` nested ifs.
std::string nestedIfsAround(int depth, const std::string& inner) {
    return "var x = 1;\n" + nest(depth, "if (x) {\n", inner + "undeclared = 1;\n", "}\n");
}

std::string nestedIfs(int depth) {
    return nestedIfsAround(depth, "");
}

std::string nestedSums(int depth) {
    return "var y = " + nest(depth, "1 + (", "undeclared", ")") + ";\n";
}

// Calls nested `depth` deep through one function per level.
std::string nestedCalls(int depth) {
    std::string text = "var f0() { return undeclared; }\n";
    for (int i = 1; i <= depth; ++i) {
        text += "var f" + std::to_string(i) + "() { return f" + std::to_string(i - 1) + "(); }\n";
    }
    return text + "var y = f" + std::to_string(depth) + "();\n";
}

// The error text of compiling `code` (empty when it compiled).
std::string compileText(const std::string& code) {
    try {
        compileTesk(code, "KELOVI4", "", 0, "{}");
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Runs `body` on a new thread of `bytes` of stack: with `painted`, on memory
// of its own filled with a pattern first, and gives how many bytes of it the
// body touched; else on a stack the thread library makes, with its guard
// page, as an interpreter's worker thread has.
std::size_t runOnThread(std::size_t bytes, bool painted, const std::function<void()>& body) {
    constexpr unsigned char kPaint = 0xA5;
    pthread_attr_t attr;
    EXPECT_EQ(pthread_attr_init(&attr), 0);
    std::unique_ptr<unsigned char, decltype(&std::free)> memory(nullptr, &std::free);
    if (painted) {
        memory.reset(static_cast<unsigned char*>(std::aligned_alloc(64 * kKiB, bytes)));
        std::fill_n(memory.get(), bytes, kPaint);
        EXPECT_EQ(pthread_attr_setstack(&attr, memory.get(), bytes), 0);
    } else {
        EXPECT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    }
    pthread_t thread;
    auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (!painted) {
        return 0;
    }
    std::size_t untouched = 0;
    while (untouched < bytes && memory.get()[untouched] == kPaint) {
        ++untouched;
    }
    return bytes - untouched;
}

constexpr int kDepth = 1900;

TEST(CompileStack, DeepProgramsEndInACompilerErrorOnThreadsOfAnyStack) {
    const std::pair<const char*, std::string> programs[] = {
        {"recursive function", "void f() { f(); }\nf();\n"},
        {"nested ifs", nest(kDepth, "if (1) {\n", "undeclared = 1;\n", "}\n")},
        {"nested parentheses", "var y = " + nest(kDepth, "(", "undeclared", ")") + ";\n"},
        {"nested sums", nestedSums(kDepth)},
    };
    const std::size_t stacks[] = {256 * kKiB, 512 * kKiB, 768 * kKiB, 1024 * kKiB, 8192 * kKiB};
    for (const auto& [name, code] : programs) {
        for (const std::size_t stack : stacks) {
            const std::string where =
                std::string(name) + " on " + std::to_string(stack / kKiB) + " KiB";
            // Printed first: a crash ends the test program right after it.
            std::cout << "compiling " << where << std::endl;
            std::string text;
            runOnThread(stack, false, [&text, &code] { text = compileText(code); });
            ASSERT_EQ(text.rfind("Compilation failed: ", 0), 0u) << where << ": " << text;
            const bool tooComplex = text.find(kTooComplex) != std::string::npos;
            const bool inner = text.find(kInnerError) != std::string::npos;
            if (name == std::string("recursive function")) {
                EXPECT_TRUE(tooComplex) << where << ": " << text;
            } else if (stack == stacks[std::size(stacks) - 1]) {
                EXPECT_TRUE(inner && !tooComplex) << where << ": " << text;
            } else {
                EXPECT_TRUE(inner || tooComplex) << where << ": " << text;
            }
        }
    }
}

// The bound leaves ordinary programs alone on small stacks (the sanitizers'
// frames and margin need more).
TEST(CompileStack, AnOrdinaryProgramCompilesOnASmallStack) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t kStack = 1024 * kKiB;
#else
    constexpr std::size_t kStack = 256 * kKiB;
#endif
    const std::string code = "var x = 1;\nvoid step(var n) {\n  var t = n + 1;\n}\n" +
                             nest(30, "if (x) {\n", "step(x);\n", "}\n");
    std::string text = "not run";
    runOnThread(kStack, false, [&text, &code] { text = compileText(code); });
    EXPECT_EQ(text, "");
}

// The stack one more level of each kind of nesting takes, from the stack
// touched by compilations of two depths; each level must be far smaller than
// the margin the bound leaves, which covers the frames between two checks.
TEST(CompileStack, EachLevelOfNestingTakesFarLessThanTheMargin) {
    const std::pair<const char*, std::string (*)(int)> shapes[] = {
        {"nested ifs", &nestedIfs},
        {"nested sums", &nestedSums},
        {"nested calls", &nestedCalls},
    };
    constexpr int kShallow = 100;
    constexpr int kDeep = 300;
    for (const auto& [name, make] : shapes) {
        std::size_t used[2] = {};
        const int depths[2] = {kShallow, kDeep};
        for (int i = 0; i < 2; ++i) {
            std::string text;
            const std::string code = make(depths[i]);
            used[i] = runOnThread(8192 * kKiB, true, [&text, &code] { text = compileText(code); });
            ASSERT_NE(text.find(kInnerError), std::string::npos) << name << ": " << text;
        }
        const std::size_t perLevel = (used[1] - used[0]) / (kDeep - kShallow);
        std::cout << name << ": " << perLevel << " bytes of stack per level, " << used[1] / kKiB
                  << " KiB at depth " << kDeep << "\n";
        EXPECT_LT(perLevel * 8, kStackMargin) << name;
    }
}

// The work at the deepest level of a nested program runs below the last
// check of the bound: the margin must hold the deepest of it (waveform
// functions, formatted messages, errors raised and caught) with room to spare.
TEST(CompileStack, TheMarginHoldsTheWorkOfTheDeepestLevel) {
    constexpr int kLevels = 100;
    const std::pair<const char*, std::string> leaves[] = {
        {"waveform functions",
         "wave w = add(gauss(4096, 2048, 300), multiply(sine(4096, 1, 0, 8), "
         "randomGauss(4096, 1, 0.1)));\nwave v = filter(join(w, flip(w)), cut(w, 0, 63));\n"},
        {"formatted message", "info(\"%d items, %5.2f V, %s\", 3, 2.5, \"x\");\n"},
        {"refused waveform", "wave r = gauss(8, 4, 0);\n"},
        {"unknown function", "nothing(1, 2, 3);\n"},
        {"nothing more", ""},
    };
    std::string text;
    // The same nesting with nothing inside: it compiles.
    const std::string plain = "var x = 1;\n" + nest(kLevels, "if (x) {\n", "", "}\n");
    const std::size_t base =
        runOnThread(8192 * kKiB, true, [&text, &plain] { text = compileText(plain); });
    ASSERT_EQ(text, "");
    for (const auto& [name, leaf] : leaves) {
        const std::string code = nestedIfsAround(kLevels, leaf);
        const std::size_t used =
            runOnThread(8192 * kKiB, true, [&text, &code] { text = compileText(code); });
        ASSERT_NE(text.find(kInnerError), std::string::npos) << name << ": " << text;
        const std::size_t leafWork = used > base ? used - base : 0;
        std::cout << name << ": " << leafWork / kKiB << " KiB below the deepest level\n";
        EXPECT_LT(leafWork * 2, kStackMargin) << name;
    }
}

}  // namespace
}  // namespace tarvek
