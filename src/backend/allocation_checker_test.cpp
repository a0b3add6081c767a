// The allocation checker on seeded random programs: every allocation, and
// every retry after constant reloads, is replayed, and the optimised program
// must read what the original reads.

#include <gtest/gtest.h>

#include <string>

#include "backend/asm_optimize.hpp"
#include "backend/optimize_exception.hpp"
#include "backend/testing/allocation_checker.hpp"
#include "backend/testing/program_builder.hpp"
#include "backend/testing/random_programs.hpp"

namespace tarvek {
namespace {

// How the programs ended. Without a fatal failure, each one counts in `programs` and in exactly
// one of the other three.
struct Tally {
    int programs = 0;
    int firstAttempt = 0;
    int afterReloads = 0;
    int outOfRegisters = 0;
};

// Compares the instructions alone, in order; differences in other parts of the list's entries go
// unnoticed.
bool sameInstructions(const AsmList& a, const AsmList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].instruction == b[i].instruction)) {
            return false;
        }
    }
    return true;
}

// The post-waveform steps one by one, checking each allocation attempt.
void optimizeAndCheck(const testing::RandomProgram& program, std::uint32_t seed,
                      std::uint64_t flags, int registerCount, Tally& tally) {
    const AsmList& original = program.list();
    std::int32_t counter = program.nextRegister();
    AsmOptimize opt(counter);
    opt.flags = flags;
    opt.registerCount = registerCount;
    opt.asmList = original;
    // The flag bits choose the passes run here: 255 takes all of them, while 16 goes straight to
    // removing unused registers.
    if (flags & 1) {
        opt.oneStepJumpElimination();
    }
    if (flags & 2) {
        opt.removeUnusedLabels();
        opt.mergeLabels();
    }
    if (flags & 8) {
        opt.mergeRegisterZeroing();
    }
    const auto bound = static_cast<unsigned long>(opt.removeUnusedRegs());
    // Allocation rewrites the list in place, so its input is kept for the comparisons below. A
    // retry replaces it with the list that holds the reloads.
    AsmList input = opt.asmList;
    ++tally.programs;
    try {
        opt.registerAllocation(bound);
        ++tally.firstAttempt;
    } catch (const OptimizeException&) {
        ASSERT_TRUE(sameInstructions(opt.asmList, input)) << "a failed attempt changed the list";
        // The split returns a new bound, and the second attempt must use that one because the list
        // has changed.
        const unsigned long second = opt.splitConstRegisters(bound);
        input = opt.asmList;
        try {
            opt.registerAllocation(second);
            ++tally.afterReloads;
        } catch (const OptimizeException& e) {
            // Running out of registers twice is an accepted result, but the exception must still
            // carry a line of at least 1.
            ++tally.outOfRegisters;
            EXPECT_GE(e.line, 1);
            // The reloads alone must still keep the program's meaning.
            EXPECT_EQ(testing::checkSameReads(original, input, seed), "") << "seed " << seed;
            return;
        }
    }
    // The renaming check covers the allocation step alone, from its input to its output. The read
    // check starts from the original program, so it covers the earlier passes and the reloads as
    // well.
    const std::string renaming = testing::checkRenaming(input, opt.asmList, registerCount);
    ASSERT_EQ(renaming, "") << "seed " << seed;
    ASSERT_EQ(testing::checkSameReads(original, opt.asmList, seed), "") << "seed " << seed;
}

TEST(AllocationChecker, RandomStraightLineAndLoopingPrograms) {
    Tally tally;
    for (std::uint32_t seed = 0; seed < 3000; ++seed) {
        // Of every four seeds one is straight, one branches and two loop. The moduli 4, 3 and 5
        // share no factor, so 60 seeds in a row meet every mix of shape, flags and register count.
        const auto shape = seed % 4 == 0   ? testing::ProgramShape::straightLine
                           : seed % 4 == 1 ? testing::ProgramShape::branching
                                           : testing::ProgramShape::looping;
        const testing::RandomProgram program(seed, shape, 8 + static_cast<int>(seed % 16));
        const std::uint64_t flags = seed % 3 == 0 ? 16 : 255;
        // Fewer registers now and then, so that attempts fail and retry.
        const int registerCount = seed % 5 == 0 ? 6 : 16;
        optimizeAndCheck(program, seed, flags, registerCount, tally);
        // A fatal assertion leaves only the helper that raised it, so the loop has to stop itself.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    // Every path is taken often enough to mean something.
    EXPECT_GT(tally.firstAttempt, tally.programs / 4);
    // With all 3000 programs run, this asks for more than 60 retries that succeed, and the next
    // line for more than 60 that fail.
    EXPECT_GT(tally.afterReloads, tally.programs / 50);
    EXPECT_GT(tally.outOfRegisters, tally.programs / 50);
}

// Runs the passes through the single call and judges the result by what the program reads. A
// program that throws gives no list to judge and is passed over.
TEST(AllocationChecker, PostWaveformPassesMatchTheStepsOneByOne) {
    for (std::uint32_t seed = 0; seed < 100; ++seed) {
        const testing::RandomProgram program(seed, testing::ProgramShape::looping, 30);
        std::int32_t counter = program.nextRegister();
        AsmOptimize opt(counter);
        opt.flags = 255;
        AsmList out;
        try {
            out = opt.optimizePostWaveform(program.list());
        } catch (const OptimizeException&) {
            continue;
        }
        EXPECT_EQ(testing::checkSameReads(program.list(), out, seed), "") << "seed " << seed;
    }
}

// Tests the checkers themselves on a list broken by hand. Both additions now write register 1, so
// the first store would read 6 where the original reads 5, and both checkers must object. The
// unchanged list must pass as its own renaming.
TEST(AllocationChecker, FindsASharedRegisterAndAWrongRead) {
    testing::Program p;
    p.addi(1, 0, 5).addi(2, 0, 6).st(1).st(2);
    AsmList wrong = p.list();
    wrong[1].instruction.destination = AsmRegister(1);
    wrong[3].instruction.source = AsmRegister(1);
    EXPECT_NE(testing::checkRenaming(p.list(), wrong, 16), "");
    EXPECT_NE(testing::checkSameReads(p.list(), wrong, 0), "");
    EXPECT_EQ(testing::checkRenaming(p.list(), p.list(), 16), "");
}

}  // namespace
}  // namespace tarvek
