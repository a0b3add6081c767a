#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm/node.hpp"
#include "backend/asm_optimize.hpp"
#include "backend/optimize_exception.hpp"
#include "backend/testing/allocation_checker.hpp"
#include "backend/testing/program_builder.hpp"

namespace tarvek {
namespace {

using testing::Program;
using C = Assembler::Command;

struct Reported {
    std::vector<std::pair<std::string, std::int32_t>> errors;
    std::vector<std::pair<std::string, std::int32_t>> infos;
};

// An optimiser with its own register counter and message sinks.
struct Optimizer {
    explicit Optimizer(std::uint64_t flags, std::int32_t counter = 1000) : counter(counter) {
        opt.flags = flags;
        opt.errorCallback = [this](const std::string& text, std::int32_t line) {
            reported.errors.emplace_back(text, line);
        };
        opt.infoCallback = [this](const std::string& text, std::int32_t line) {
            reported.infos.emplace_back(text, line);
        };
    }
    std::int32_t counter;
    AsmOptimize opt{counter};
    Reported reported;
};

std::vector<C> commands(const AsmList& list) {
    std::vector<C> out;
    for (const auto& e : list) {
        out.push_back(e.instruction.command);
    }
    return out;
}

void expectSameInstructions(const AsmList& a, const AsmList& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].instruction, b[i].instruction) << "entry " << i;
    }
}

TEST(AsmOptimize, FlagWordZeroChangesNothingButStillReports) {
    Program p;
    p.addi(1, 0, 0).addiu(1, 1, 3).jmp("a").label("a").label("b").msg("hello").err("bad");
    p.addi(7, 0, 5).st(1).end();
    Optimizer o(0);
    expectSameInstructions(o.opt.optimizePreWaveform(p.list()), p.list());
    const AsmList post = o.opt.optimizePostWaveform(p.list());
    expectSameInstructions(post, p.list());
    ASSERT_EQ(o.reported.errors.size(), 1u);
    EXPECT_EQ(o.reported.errors[0], std::make_pair(std::string("bad"), 7));
    ASSERT_EQ(o.reported.infos.size(), 1u);
    EXPECT_EQ(o.reported.infos[0], std::make_pair(std::string("hello"), 6));
}

// Both calls work on the program they are given and hand the same entries
// back: the program list is never copied on its way through the optimiser.
TEST(AsmOptimize, TakesTheProgramOverAndHandsItBackWithoutCopying) {
    Program p;
    p.addi(1, 0, 5).st(1).jmp("a").label("a").addi(2, 0, 1).st(2).end();
    Optimizer o(255);
    AsmList list = p.list();
    const AsmList::Asm* entries = list.entries().data();
    AsmList pre = o.opt.optimizePreWaveform(std::move(list));
    EXPECT_EQ(pre.entries().data(), entries);
    AsmList post = o.opt.optimizePostWaveform(std::move(pre));
    EXPECT_EQ(post.entries().data(), entries);
    EXPECT_EQ(commands(post), (std::vector<C>{C::ADDI, C::ST, C::NONE, C::NONE, C::ADDI, C::ST,
                                              C::END}));
}

TEST(AsmOptimize, MessagesAreEmptiedOnceReportedUnlessTheFlagWordIsZero) {
    Program p;
    p.msg("note").err("");
    Optimizer o(32);  // a bit that switches no pass
    const AsmList post = o.opt.optimizePostWaveform(p.list());
    EXPECT_EQ(commands(post), (std::vector<C>{C::NONE, C::NONE}));
    EXPECT_EQ(o.reported.infos.size(), 1u);
    EXPECT_EQ(o.reported.errors.size(), 1u);
}

TEST(DeadCodeElimination, CodeAfterAJumpUpToALabelAnEarlierBranchNames) {
    // The placeholder's play node hangs between two others in the play tree.
    const auto first = std::make_shared<Node>(Node::NodeType::load, 0, 1);
    const auto dead = std::make_shared<Node>(Node::NodeType::play, 0, 1);
    const auto after = std::make_shared<Node>(Node::NodeType::play, 0, 1);
    first->next = dead;
    dead->parent = first;
    dead->next = after;
    after->parent = dead;

    Program p;
    p.label("top")          // 0
        .brz(1, "out")      // 1 names "out" before it
        .jmp("skip")        // 2 names "skip" before it
        .addi(2, 0, 1)      // 3 dead
        .placeholder(dead)  // 4 dead
        .msg("never")       // 5 dead
        .label("later")     // 6 only a later branch names it: still dead
        .st(2)              // 7 dead
        .label("out")       // 8 reached
        .st(1)              // 9
        .brz(0, "later")    // 10 BRZ on r0 ends reachable code too
        .st(3)              // 11 dead
        .label("skip")      // 12 named by entry 2: reached
        .st(4);             // 13
    Optimizer o(4);
    const AsmList out = o.opt.optimizePreWaveform(p.list());
    EXPECT_EQ(commands(out),
              (std::vector<C>{C::LABEL, C::BRZ, C::JMP, C::NONE, C::NONE, C::NONE, C::LABEL,
                              C::NONE, C::LABEL, C::ST, C::BRZ, C::NONE, C::LABEL, C::ST}));
    EXPECT_EQ(out[4].node, dead) << "the entry keeps its node";
    EXPECT_EQ(first->next, after) << "the node left the play tree";
    EXPECT_EQ(out[3].instruction.destination, AsmRegister(2)) << "other fields stay";
    // The emptied msg is never reported.
    o.opt.optimizePostWaveform(out);
    EXPECT_TRUE(o.reported.infos.empty());

    // A conditional branch on a register does not end reachable code.
    Program q;
    q.brz(1, "x").st(1).label("x");
    expectSameInstructions(o.opt.optimizePreWaveform(q.list()), q.list());
}

TEST(OneStepJumpElimination, BranchesToWhatFollowsThemAnyway) {
    Program p;
    p.jmp("a")
        .empty()
        .comment("c")
        .label("b")
        .label("a")  // 0 .. 4: removed
        .brnz(1, "b2")
        .label("b2")  // 5, 6: removed
        .jmp("c")
        .label("c")  // 7, 8: noOptimize, stays
        .jmp("d")
        .st(1)
        .label("d");  // 9 .. 11: stays
    AsmList list = p.list();
    list[7].noOptimize = true;
    Optimizer o(1);
    const AsmList out = o.opt.optimizePostWaveform(list);
    EXPECT_EQ(out[0].instruction.command, C::NONE);
    EXPECT_EQ(out[0].instruction.label, "a");
    EXPECT_EQ(out[4].instruction.command, C::LABEL) << "labels are left for the label passes";
    EXPECT_EQ(out[5].instruction.command, C::NONE);
    EXPECT_EQ(out[7].instruction.command, C::JMP);
    EXPECT_EQ(out[9].instruction.command, C::JMP);
}

TEST(LabelPasses, UnusedLabelsGoAndAdjacentLabelsMerge) {
    Program p;
    p.label("L1")
        .label("L2")
        .label("L3")
        .st(1)  // 0 .. 3
        .label("M1")
        .label("unused")
        .label("M3")
        .st(2)  // 4 .. 7
        .jmp("L1")
        .jmp("L2")
        .brz(1, "L3")
        .jmp("M1")
        .jmp("M3");
    Optimizer o(2);
    const AsmList out = o.opt.optimizePostWaveform(p.list());
    EXPECT_EQ(commands(out),
              (std::vector<C>{C::LABEL, C::NONE, C::NONE, C::ST, C::LABEL, C::NONE, C::LABEL, C::ST,
                              C::JMP, C::JMP, C::BRZ, C::JMP, C::JMP}));
    EXPECT_EQ(out[1].instruction.label, "");
    EXPECT_EQ(out[5].instruction.label, "");
    for (std::size_t b = 8; b <= 10; ++b) {
        EXPECT_EQ(out[b].instruction.label, "L1");
    }
    EXPECT_EQ(out[11].instruction.label, "M1");
    EXPECT_EQ(out[12].instruction.label, "M3");
}

// Renamings follow one another in list order: a name labelling two places is
// renamed wherever its branches point, and a later run may rename the name
// that an earlier one kept.
TEST(LabelPasses, MergedNamesFollowEveryLaterRenaming) {
    Program p;
    p.label("A").label("B").st(1)  // 0 .. 2: B -> A
        .label("B").label("C").st(2)  // 3 .. 5: C -> B
        .label("D").label("A").st(3)  // 6 .. 8: A -> D, so the first B too
        .label("E").label("E").st(4)  // 9 .. 11: same name, no renaming
        .jmp("A").jmp("B").jmp("C").jmp("D").jmp("E");  // 12 .. 16
    Optimizer o(2);
    const AsmList out = o.opt.optimizePostWaveform(p.list());
    const std::vector<std::string> expected{"D", "D", "B", "D", "E"};
    for (std::size_t b = 0; b < expected.size(); ++b) {
        EXPECT_EQ(out[12 + b].instruction.label, expected[b]) << "branch " << b;
    }
    for (const std::size_t emptied : {1u, 4u, 7u, 10u}) {
        EXPECT_EQ(out[emptied].instruction.command, C::NONE) << "entry " << emptied;
        EXPECT_EQ(out[emptied].instruction.label, "") << "entry " << emptied;
    }
}

TEST(MergeRegisterZeroing, ZeroThenUpperBitsBecomeOneInstruction) {
    Program p;
    p.addi(5, 0, 0)
        .addiu(5, 5, 3)  // merged
        .addi(6, 0, 0)
        .addiu(6, 7, 3)  // other source: stays
        .addi(8, 0, 0)
        .addiu(8, 8, 3);  // the ADDI is noOptimize: stays
    AsmList list = p.list();
    list[4].noOptimize = true;
    Optimizer o(8);
    const AsmList out = o.opt.optimizePostWaveform(list);
    EXPECT_EQ(commands(out),
              (std::vector<C>{C::NONE, C::ADDIU, C::ADDI, C::ADDIU, C::ADDI, C::ADDIU}));
    EXPECT_EQ(out[1].instruction.source, AsmRegister(0));
    EXPECT_EQ(out[1].instruction.destination, AsmRegister(5));
    EXPECT_EQ(out[3].instruction.source, AsmRegister(7));
}

TEST(RemoveUnusedRegs, BoundAloneOrWithDeadWritesAndCopies) {
    Program p;
    p.addi(7, 0, 5)     // 0 never read
        .addi(2, 0, 1)  // 1 tested by a branch
        .brz(2, "x")    // 2
        .addi(3, 0, 5)  // 3 copied right away and not read after the copy
        .addi(4, 3, 0)  // 4
        .st(4)          // 5
        .label("x");
    {
        std::int32_t counter = 100;
        AsmOptimize opt(counter);
        opt.flags = 16;
        opt.asmList = p.list();
        EXPECT_EQ(opt.removeUnusedRegs(), 7u);
        expectSameInstructions(opt.asmList, p.list());
    }
    std::int32_t counter = 100;
    AsmOptimize opt(counter);
    opt.flags = 16 | 8;
    opt.asmList = p.list();
    EXPECT_EQ(opt.removeUnusedRegs(), 7u) << "the bound counts the entries before they go";
    const auto& out = opt.asmList;
    EXPECT_EQ(out[0].instruction.command, C::NONE);
    EXPECT_FALSE(out[0].instruction.destination.isValid());
    EXPECT_EQ(out[1].instruction.command, C::ADDI);
    EXPECT_EQ(out[3].instruction.command, C::ADDI);
    EXPECT_EQ(out[3].instruction.destination, AsmRegister(4));
    EXPECT_EQ(out[3].instruction.source, AsmRegister(0));
    EXPECT_EQ(out[4].instruction.command, C::NONE);
}

TEST(RemoveUnusedRegs, OnlyTheFirstWriteIsExaminedAndKeptWhereItMatters) {
    Program p;
    p.addi(1, 0, 5)
        .st(1)
        .addi(1, 0, 6)  // 0 .. 2: the second write of 1 is never examined
        .addi(3, 0, 1)
        .ld(2)
        .addr(3, 2)  // 3 .. 5: 3 then used as a third operand: keeps
        .addi(5, 0, 1)
        .st(5)
        .addi(5, 5, 1)  // 6 .. 8: read, then written: keeps
        .ld(6)
        .addi(9, 6, 0)
        .st(6)
        .st(9)  // 9 .. 12: a copy, but 6 read after it: keeps
        .st(3)
        .st(5);
    std::int32_t counter = 100;
    AsmOptimize opt(counter);
    opt.flags = 16 | 8;
    opt.asmList = p.list();
    opt.removeUnusedRegs();
    EXPECT_EQ(commands(opt.asmList), commands(p.list()));
    EXPECT_EQ(opt.asmList[9].instruction.destination, AsmRegister(6));
}

TEST(RemoveUnusedRegs, AFoldedCopyMakesTheWriteItsRegistersFirstWrite) {
    // 2 is set through a copy before the loop, read at the loop's top and set
    // again at its end. After the copy is folded into the ADDI, that ADDI is
    // 2's first write; the write at the end of the loop must stay, or the
    // second round reads the first value again.
    Program p;
    p.addi(1, 0, 5)        // 0
        .addi(2, 1, 0)     // 1 copy: folded
        .addi(3, 0, 3)     // 2 counter
        .label("head")     // 3
        .st(2)             // 4
        .addi(2, 0, 7)     // 5 must stay
        .addi(3, 3, -1)    // 6
        .brnz(3, "head");  // 7
    std::int32_t counter = 100;
    AsmOptimize opt(counter);
    opt.flags = 16 | 8;
    opt.asmList = p.list();
    opt.removeUnusedRegs();
    EXPECT_EQ(opt.asmList[0].instruction.destination, AsmRegister(2));
    EXPECT_EQ(opt.asmList[1].instruction.command, C::NONE);
    EXPECT_EQ(opt.asmList[5].instruction.command, C::ADDI);
    EXPECT_EQ(testing::checkSameReads(p.list(), opt.asmList, 0), "");
}

TEST(RemoveUnusedRegs, AFirstWriteReadInTheNextRoundStays) {
    // 2 is read at the loop's top and first written at its end (a for
    // loop's step): nothing after the write reads it, but the next round does.
    Program p;
    p.addi(3, 0, 3)        // 0 counter
        .label("head")     // 1
        .st(2)             // 2
        .addi(2, 3, 5)     // 3 must stay
        .addi(3, 3, -1)    // 4
        .brnz(3, "head")   // 5
        .addi(4, 0, 1);    // 6 after the loop and never read: goes
    std::int32_t counter = 100;
    AsmOptimize opt(counter);
    opt.flags = 16 | 8;
    opt.asmList = p.list();
    opt.removeUnusedRegs();
    EXPECT_EQ(opt.asmList[3].instruction.command, C::ADDI);
    EXPECT_EQ(static_cast<int>(opt.asmList[6].instruction.command), -1);
    EXPECT_EQ(testing::checkSameReads(p.list(), opt.asmList, 0), "");
}

class CancelAfter : public CancelCallback {
  public:
    explicit CancelAfter(int answers) : answers_(answers) {}
    bool shouldCancel() override { return answers_-- <= 0; }

  private:
    int answers_;
};

TEST(AsmOptimize, CancellingStopsTheRegisterPasses) {
    Program p;
    p.addi(1, 0, 1).st(1).addi(20, 0, 2).st(20);
    std::int32_t counter = 100;
    AsmOptimize opt(counter);
    opt.flags = 16 | 8;
    const auto cancel = std::make_shared<CancelAfter>(2);
    opt.cancelCallback = cancel;
    opt.asmList = p.list();
    EXPECT_EQ(opt.removeUnusedRegs(), 1u) << "stopped before the third entry";
    EXPECT_TRUE(opt.cancelled());
    opt.registerAllocation(1);
    EXPECT_EQ(opt.asmList[2].instruction.destination, AsmRegister(20)) << "nothing placed";
}

// 20 constants loaded up front, each read once far away: too many for the
// first attempt, fine once the far uses reload their constants.
Program manyFarConstants(int count) {
    Program p;
    for (int v = 1; v <= count; ++v) {
        p.addi(v, 0, 100 + v);
    }
    for (int v = 1; v <= count; ++v) {
        p.st(v);
    }
    return p;
}

TEST(AsmOptimize, FailedAllocationRetriesWithConstantReloads) {
    const Program p = manyFarConstants(20);
    Optimizer o(255, 21);
    const AsmList out = o.opt.optimizePostWaveform(p.list());
    EXPECT_EQ(testing::checkSameReads(p.list(), out, 0, 4), "");
    for (const auto& e : out) {
        if (e.instruction.command != C::NONE) {
            EXPECT_LE(e.instruction.highestRegisterNumber().value_or(0), 15);
        }
    }
    // The retry started from the list before the first attempt: every
    // instruction of the original is still there with its own constant.
    std::size_t stores = 0;
    for (const auto& e : out) {
        stores += e.instruction.command == C::ST ? 1 : 0;
    }
    EXPECT_EQ(stores, 20u);
}

TEST(AsmOptimize, SecondFailedAllocationReachesTheCaller) {
    // 16 values from loads, live together: no constants to reload.
    Program p;
    for (int v = 1; v <= 16; ++v) {
        p.ld(v);
    }
    for (int v = 1; v <= 16; ++v) {
        p.st(v);
    }
    Optimizer o(255, 17);
    try {
        o.opt.optimizePostWaveform(p.list());
        ADD_FAILURE();
    } catch (const OptimizeException& e) {
        EXPECT_STREQ(e.what(), "run out of free registers, please reduce complexity");
        EXPECT_EQ(e.line, 16);
    }
}

TEST(OptimizeException, DefaultTextAndLine) {
    const OptimizeException plain;
    EXPECT_STREQ(plain.what(), "Optimize Exception");
    EXPECT_EQ(plain.line, -1);
    const OptimizeException withText("x", 4);
    EXPECT_STREQ(withText.message(), "x");
    EXPECT_EQ(withText.line, 4);
}

TEST(AsmOptimize, Queries) {
    Program p;
    p.jmp("a").label("a").addi(2, 1, 0).addr(3, 1).brz(1, "a").ld(4);
    std::int32_t counter = 1;
    AsmOptimize opt(counter);
    opt.asmList = p.list();
    EXPECT_FALSE(opt.isLabelCalled("a", 0));
    EXPECT_TRUE(opt.isLabelCalled("a", 1));
    EXPECT_FALSE(opt.isLabelCalled("b", 6));
    const auto& list = opt.asmList;
    EXPECT_TRUE(AsmOptimize::isRead(list[2].instruction, AsmRegister(1)));
    EXPECT_FALSE(AsmOptimize::isRead(list[2].instruction, AsmRegister(2)));
    EXPECT_TRUE(AsmOptimize::isWritten(list[2].instruction, AsmRegister(2)));
    EXPECT_TRUE(AsmOptimize::isRead(list[3].instruction, AsmRegister(3)));
    EXPECT_TRUE(AsmOptimize::isWritten(list[3].instruction, AsmRegister(3)));
    EXPECT_TRUE(AsmOptimize::isWritten(list[5].instruction, AsmRegister(4)));
    EXPECT_FALSE(AsmOptimize::isRead(list[5].instruction, AsmRegister(4)));
    EXPECT_EQ(opt.getNextActionForReg(2, AsmRegister(1)), 3);  // third use of 1 in ADDR
    EXPECT_EQ(opt.getNextActionForReg(4, AsmRegister(1)), 3);  // branch test
    EXPECT_EQ(opt.getNextActionForReg(0, AsmRegister(4)), 2);
    EXPECT_EQ(opt.getNextActionForReg(0, AsmRegister(9)), 0);
    EXPECT_TRUE(AsmOptimize::registerIsNeverWritten(list, AsmRegister(4), 0, 5));
    EXPECT_FALSE(AsmOptimize::registerIsNeverWritten(list, AsmRegister(4), 0, 3));
    opt.prepareResources(list);
    EXPECT_EQ(counter, 5);
}

}  // namespace
}  // namespace tarvek
