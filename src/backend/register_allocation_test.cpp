#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/asm_optimize.hpp"
#include "backend/optimize_exception.hpp"
#include "backend/testing/allocation_checker.hpp"
#include "backend/testing/program_builder.hpp"

namespace tarvek {
namespace {

using testing::Program;

// Allocates `list` with registers up to its highest number and replays the
// allocation in the independent checker.
AsmList allocate(const AsmList& list, int registerCount = 16) {
    std::int32_t counter = list.maxRegister() + 1;
    AsmOptimize opt(counter);
    opt.registerCount = registerCount;
    opt.asmList = list;
    opt.registerAllocation(static_cast<unsigned long>(list.maxRegister()));
    EXPECT_EQ(testing::checkRenaming(list, opt.asmList, registerCount), "");
    EXPECT_EQ(testing::checkSameReads(list, opt.asmList, 0, 8), "");
    return opt.asmList;
}

int reg(const AsmList& list, std::size_t entry, AsmRegister Assembler::*slot) {
    return static_cast<int>(list[entry].instruction.*slot);
}
int dest(const AsmList& list, std::size_t entry) {
    return reg(list, entry, &Assembler::destination);
}
int source(const AsmList& list, std::size_t entry) {
    return reg(list, entry, &Assembler::source);
}

std::int32_t failureLine(const AsmList& list, int registerCount = 16) {
    std::int32_t counter = list.maxRegister() + 1;
    AsmOptimize opt(counter);
    opt.registerCount = registerCount;
    opt.asmList = list;
    try {
        opt.registerAllocation(static_cast<unsigned long>(list.maxRegister()));
    } catch (const OptimizeException& e) {
        EXPECT_STREQ(e.what(), "run out of free registers, please reduce complexity");
        // A failed attempt leaves the list as it was.
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(opt.asmList[i].instruction, list[i].instruction) << "entry " << i;
        }
        return e.line;
    }
    ADD_FAILURE() << "the allocation did not fail";
    return -1;
}

// `count` registers loaded one after the other and then all read.
Program allLive(int count) {
    Program p;
    for (int v = 1; v <= count; ++v) {
        p.addi(v, 0, v);
    }
    for (int v = 1; v <= count; ++v) {
        p.st(v);
    }
    return p;
}

TEST(RegisterAllocation, FifteenLiveRegistersFitTheSixteenthDoesNot) {
    const AsmList fitted = allocate(allLive(15).list());
    for (int v = 1; v <= 15; ++v) {
        EXPECT_EQ(dest(fitted, static_cast<std::size_t>(v - 1)), v);
    }
    // Register 16 is never placed: its first use (line 16) is reported.
    EXPECT_EQ(failureLine(allLive(16).list()), 16);
}

TEST(RegisterAllocation, FailureNamesTheSmallestWaitingRegisterAboveTheLimit) {
    // Register 16 is short-lived and goes into r1 before register 1's range;
    // 17 stays live together with 1 .. 15 and finds no place.
    Program p;
    p.addi(16, 0, 16).st(16);  // lines 1, 2
    for (int v = 1; v <= 15; ++v) {
        p.addi(v, 0, v);  // lines 3 .. 17
    }
    p.addi(17, 0, 17);  // line 18
    for (int v = 1; v <= 17; ++v) {
        if (v != 16) {
            p.st(v);
        }
    }
    EXPECT_EQ(failureLine(p.list()), 18);
    // With only r1 and r2, register 16 itself waits and is named.
    EXPECT_EQ(failureLine(allLive(16).list(), 3), 3);
}

TEST(RegisterAllocation, TargetsFillInAscendingOrder) {
    Program p;
    p.addi(1, 0, 1).st(1).addi(2, 0, 2).st(2).addi(3, 0, 3).st(3);
    const AsmList out = allocate(p.list());
    EXPECT_EQ(dest(out, 0), 1);
    EXPECT_EQ(dest(out, 2), 1);
    EXPECT_EQ(dest(out, 4), 1);

    // A last use at the same position as another register's first write is
    // an overlap: the operand and the result never share a register.
    Program q;
    q.addi(1, 0, 1).addi(2, 1, 5).st(2);
    const AsmList out2 = allocate(q.list());
    EXPECT_EQ(dest(out2, 0), 1);
    EXPECT_EQ(dest(out2, 1), 2);
    EXPECT_EQ(source(out2, 1), 1);
}

// A loop over "head": 1 is set before it and read in it; 3 is a temporary
// of the loop body after the last read of 1; 4 is written at the start of
// the body before any read.
Program loopOverHead() {
    Program p;
    p.addi(1, 0, 7)        // 0
        .addi(2, 0, 3)     // 1 counter
        .label("head")     // 2
        .addi(4, 0, 1)     // 3
        .st(4)             // 4
        .st(1)             // 5
        .addi(3, 0, 9)     // 6
        .st(3)             // 7
        .addi(2, 2, -1)    // 8
        .brnz(2, "head");  // 9
    return p;
}

TEST(RegisterAllocation, ValuesReadInALoopLiveToItsBackwardBranch) {
    const AsmList out = allocate(loopOverHead().list());
    EXPECT_NE(dest(out, 0), dest(out, 6)) << "1 must survive to the backward branch";
    // 4 lives only inside one round: its register serves 3 as well.
    EXPECT_EQ(dest(out, 3), dest(out, 6));
}

TEST(RegisterAllocation, ANameOnTwoLabelsMeansTheLaterOne) {
    // A second "head" follows the branch: the branch goes forward, so there
    // is no loop and 1 dies at its last read.
    Program p = loopOverHead();
    p.label("head");  // 10
    const AsmList out = allocate(p.list());
    EXPECT_EQ(dest(out, 0), dest(out, 6));
}

TEST(RegisterAllocation, ValueWrittenOnOneBranchOfALoopBodyLivesToTheBackwardBranch) {
    // x (1) is set before the loop; the body sets it again only when c is not
    // zero, then reads it; a temporary (5) follows the read. A round that
    // skips the write reads the value of the round before, so the temporary
    // must not take x's register.
    Program p;
    p.addi(1, 0, 5)        // 0  x = 5
        .addi(2, 0, 3)     // 1  n = 3
        .label("head")     // 2
        .ld(3)             // 3  c
        .brz(3, "skip")    // 4
        .addi(1, 0, 7)     // 5  x = 7
        .label("skip")     // 6
        .st(1)             // 7  read x
        .addi(5, 0, 9)     // 8  temporary
        .st(5)             // 9
        .addi(2, 2, -1)    // 10
        .brnz(2, "head");  // 11
    const AsmList out = allocate(p.list());
    EXPECT_NE(dest(out, 0), dest(out, 8));
    EXPECT_NE(dest(out, 5), dest(out, 8));
}

TEST(RegisterAllocation, ValueFirstWrittenOnOneBranchInsideALoopLivesAroundIt) {
    // t (1) is first written inside the loop, only on some rounds, and read
    // on every round; the temporaries before the write (the condition) and
    // after the read must not take its register, or the next round reads
    // them instead of t.
    Program p;
    p.addi(2, 0, 3)        // 0  n = 3
        .label("head")     // 1
        .ld(3)             // 2  c
        .brz(3, "skip")    // 3
        .addi(1, 0, 7)     // 4  t = 7
        .label("skip")     // 5
        .st(1)             // 6  read t
        .addi(5, 0, 9)     // 7  temporary
        .st(5)             // 8
        .addi(2, 2, -1)    // 9
        .brnz(2, "head");  // 10
    const AsmList out = allocate(p.list());
    EXPECT_NE(dest(out, 4), dest(out, 2));
    EXPECT_NE(dest(out, 4), dest(out, 7));
}

TEST(RegisterAllocation, ValueReadBeforeItsWriteInALoopLivesAroundIt) {
    // v (1) is read at the head of the body and written at its end (a for
    // loop's step): the body's temporaries must not take its register.
    Program p;
    p.addi(2, 0, 3)        // 0  n = 3
        .label("head")     // 1
        .ld(3)             // 2  a temporary before the read
        .st(3)             // 3
        .st(1)             // 4  read v
        .addi(4, 0, 9)     // 5  a temporary after it
        .st(4)             // 6
        .addi(1, 2, 5)     // 7  v = n + 5
        .addi(2, 2, -1)    // 8
        .brnz(2, "head");  // 9
    const AsmList out = allocate(p.list());
    EXPECT_NE(dest(out, 7), dest(out, 2));
    EXPECT_NE(dest(out, 7), dest(out, 5));
}

TEST(RegisterAllocation, NestedLoopsExtendToTheOuterBranch) {
    Program p;
    p.addi(1, 0, 4)      // 0 v
        .addi(2, 0, 2)   // 1 outer counter
        .label("outer")  // 2
        .addi(3, 0, 2)   // 3 inner counter
        .label("inner")  // 4
        .st(1)           // 5 read v
        .addi(3, 3, -1)
        .brnz(3, "inner")  // 6, 7
        .addi(6, 0, 1)
        .st(6)  // 8, 9 temporary of the outer body
        .addi(2, 2, -1)
        .brnz(2, "outer");  // 10, 11
    const AsmList out = allocate(p.list());
    EXPECT_NE(dest(out, 0), dest(out, 8));
}

TEST(RegisterAllocation, RegistersAndEntriesLeftAlone) {
    Program p;
    p.label("a").comment("note").empty().addi(1, 0, 1).st(1).addi(20, 0, 2).st(20);
    p.last().instruction.source = AsmRegister(20);
    AsmList list = p.list();
    list[2].instruction.destination = AsmRegister(40);  // an empty entry keeps its slots
    const AsmList out = allocate(list);
    EXPECT_EQ(dest(out, 2), 40);
    EXPECT_EQ(dest(out, 5), 1);
    EXPECT_EQ(source(out, 6), 1);
    EXPECT_EQ(source(out, 3), 0);  // r0 stays
}

TEST(RegisterAllocation, BoundBelowTheListStillCoversEveryRegister) {
    const AsmList list = allLive(4).list();
    std::int32_t counter = 100;
    AsmOptimize opt(counter);
    opt.asmList = list;
    opt.registerAllocation(2);
    EXPECT_EQ(testing::checkRenaming(list, opt.asmList, 16), "");
}

TEST(RegisterAllocation, HugeRegisterNumbersNeedNoHugeTables) {
    Program p;
    p.addi(2000000000, 0, 1).addi(7, 0, 2).addr(7, 2000000000).st(7);
    std::int32_t counter = 2000000001;
    AsmOptimize opt(counter);
    opt.asmList = p.list();
    opt.registerAllocation(0xFFFFFFFFul);
    EXPECT_EQ(testing::checkRenaming(p.list(), opt.asmList, 16), "");
}

TEST(RegisterAllocation, RegisterUpdateRenamesListedPositions) {
    std::int32_t counter = 10;
    AsmOptimize opt(counter);
    opt.asmList = allLive(3).list();
    opt.registerUpdate({0, -1, 3}, AsmRegister(1), AsmRegister(7));
    EXPECT_EQ(dest(opt.asmList, 0), 7);
    EXPECT_EQ(source(opt.asmList, 3), 7);
    try {
        opt.registerUpdate({0, 6}, AsmRegister(1), AsmRegister(7));
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "vector");
    }
}

}  // namespace
}  // namespace tarvek
