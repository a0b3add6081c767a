/*
 * Checks that register numbers, label numbers and the random sequence belong to one compilation.
 * Scopes created under a global scope draw from the same counters as it does, while a second
 * Compilation starts afresh. The tests cover fresh numbering, the upper limit of both counters,
 * and two compilations counting at once on separate threads.
 */
#include "lowering/global_resources.hpp"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/scopes_fixture.hpp"

namespace tarvek {
namespace {

using testing::Compilation;

TEST(GlobalResourcesTest, ConstructionStartsTheNumberingOfACompilation) {
    Compilation first;
    const auto scope = first.global->createSubScope("for");
    // Moves the first compilation's counters well past their start, so state shared with the
    // second would show there as register 11 or label10.
    for (int i = 0; i < 10; ++i) {
        scope->getRegisterNumber();
        scope->newLabel("x");
    }
    // One draw is enough: a shared generator would shift the 10000th output checked below.
    first.global->random();

    Compilation second;
    EXPECT_EQ(second.global->name, "global");
    EXPECT_EQ(second.global->staticResources, second.statics);
    EXPECT_TRUE(second.global->parent.expired());
    EXPECT_EQ(second.global->getRegisterNumber(), 1);
    EXPECT_EQ(second.global->newLabel(""), "label0");
    // The index runs on across prefixes, so "end" gets 1 after label0.
    EXPECT_EQ(second.global->newLabel("end"), "end1");
    // The published check value of the 64-bit Mersenne Twister seeded with
    // 5489: its 10000th output.
    std::uint64_t output = 0;
    for (int i = 0; i < 10000; ++i) {
        output = second.global->random();
    }
    EXPECT_EQ(output, 9981545732273789042ull);

    // The first compilation goes on where it was.
    EXPECT_EQ(scope->getRegisterNumber(), 11);
    EXPECT_EQ(scope->newLabel(""), "label10");
}

TEST(GlobalResourcesTest, ExhaustedCountersAreRefusedInsteadOfOverflowing) {
    Compilation c;
    // One below the int maximum is still handed out; the counter then stands at the maximum, which
    // is refused.
    c.global->regNumber = 2147483646;
    EXPECT_EQ(c.global->getRegisterNumber(), 2147483646);
    EXPECT_THROW(c.global->getRegisterNumber(), ResourcesException);
    c.global->labelIndex = 2147483647;
    EXPECT_THROW(c.global->newLabel("x"), ResourcesException);
}

// Each thread draws registers and labels from its own compilation while the
// other does the same; each sequence must be gapless.
TEST(GlobalResourcesTest, CompilationsOnTwoThreadsCountIndependently) {
    constexpr int kDraws = 20000;
    std::atomic<int> ready{0};
    // Each thread writes only its own element, and the elements are read after both joins, so no
    // lock is needed.
    std::vector<std::string> faults(2);
    const auto compile = [&](int which) {
        Compilation c(which == 0 ? AwgDeviceType::baltor : AwgDeviceType::quensa);
        const auto scope = c.global->createSubScope(testing::numberedName("t", which));
        ++ready;
        // Holds both threads until each has built its compilation, so that the draws overlap.
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
        for (int i = 0; i < kDraws; ++i) {
            const int reg = scope->getRegisterNumber();
            const std::string label = scope->newLabel("l");
            // Registers count from 1 and labels from 0: draw 0 must give 1 and "l0".
            if (reg != i + 1 || label != testing::numberedName("l", i)) {
                faults[which] = testing::numberedName("draw ", i) + " gave " +
                                testing::numberedName("", reg) + " and " + label;
                return;
            }
        }
        std::uint64_t output = 0;
        for (int i = 0; i < 10000; ++i) {
            output = c.global->random();
        }
        if (output != 9981545732273789042ull) {
            faults[which] = "random sequence disturbed";
        }
    };
    std::thread a(compile, 0);
    std::thread b(compile, 1);
    a.join();
    b.join();
    EXPECT_EQ(faults[0], "");
    EXPECT_EQ(faults[1], "");
}

}  // namespace
}  // namespace tarvek
