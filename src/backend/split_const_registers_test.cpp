/*
 * Builds small instruction lists, runs the constant splitting on them and checks where reloads
 * appear, which registers they write and whether the first load survives. Filler instructions set
 * the distance between a load and its use, which decides between keeping the register and
 * reloading it. Most cases go through one helper that also compares the reads of the old and new
 * lists; the last one drives the pass directly because it needs a register counter that lags
 * behind its list.
 */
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

// `n` instructions that leave registers 1 to 9 alone.
Program& filler(Program& p, int n) {
    for (int i = 0; i < n; ++i) {
        p.addi(90, 0, i);
        // Destinations cycle through 90 to 94 and no test reads them, so filler never gets a
        // reload. They also make 94 the highest register, so the first new one is 95.
        p.last().instruction.destination = AsmRegister(90 + i % 5);
    }
    return p;
}

struct Split {
    AsmList list;
    std::int32_t firstNewRegister;
    std::int32_t counter;
    unsigned long bound;
};

Split split(const AsmList& list) {
    // The counter starts one past the highest register. The pass advances it in place, so
    // afterwards it holds the next free number.
    Split s{{}, list.maxRegister() + 1, list.maxRegister() + 1, 0};
    AsmOptimize opt(s.counter);
    opt.asmList = list;
    s.bound = opt.splitConstRegisters(static_cast<unsigned long>(list.maxRegister()));
    s.list = opt.asmList;
    // Non-fatal, so the caller's own checks still run after a mismatch.
    EXPECT_EQ(testing::checkSameReads(list, s.list, 0, 6), "");
    return s;
}

// Positions of the entries with these source-line numbers.
std::size_t at(const AsmList& list, std::int32_t id) {
    // Matches the entry id, not its line: ids survive the shift that inserted reloads cause,
    // positions do not.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            return i;
        }
    }
    ADD_FAILURE() << "no entry with id " << id;
    return 0;
}

TEST(SplitConstRegisters, EveryFarUseGetsItsOwnReloadAndTheLoadGoes) {
    Program p;
    p.addi(1, 0, 5);
    filler(p, 10).st(1);
    filler(p, 12).wvf(2, 1);
    const auto& in = p.list();
    // The load is at 0 and the uses at 11 and 24, with 10 and 23 original instructions between. In
    // the result the reloads stand at 11 and 25, right before the uses at 12 and 26.
    const std::int32_t use1 = in[11].id, use2 = in[24].id, load = in[0].id;
    const Split s = split(in);
    ASSERT_EQ(s.list.size(), in.size() + 2) << "one reload per use, nothing else";
    EXPECT_EQ(s.list[at(s.list, load)].instruction.command, Assembler::NONE);
    const std::size_t u1 = at(s.list, use1), u2 = at(s.list, use2);
    const auto& reload1 = s.list[u1 - 1];
    EXPECT_EQ(reload1.instruction.command, Assembler::ADDI);
    EXPECT_EQ(reload1.instruction.source, AsmRegister(0));
    EXPECT_EQ(reload1.instruction.destination, AsmRegister(s.firstNewRegister));
    EXPECT_EQ(reload1.line, s.list[u1].line);
    EXPECT_EQ(s.list[u1].instruction.source, AsmRegister(s.firstNewRegister));
    EXPECT_EQ(s.list[u2 - 1].instruction.destination, AsmRegister(s.firstNewRegister + 1));
    EXPECT_EQ(s.list[u2].instruction.third, AsmRegister(s.firstNewRegister + 1));
    // Two new registers, 95 and 96: the counter is the next free number, 97, while the bound is
    // the highest one in use, 96.
    EXPECT_EQ(s.counter, s.firstNewRegister + 2);
    EXPECT_EQ(s.bound, static_cast<unsigned long>(s.firstNewRegister + 1));
}

TEST(SplitConstRegisters, ANearUseKeepsTheLoad) {
    Program p;
    p.addi(1, 0, 5);
    filler(p, 9).st(1);  // 9 instructions between: near
    filler(p, 12).st(1);
    const auto& in = p.list();
    const Split s = split(in);
    ASSERT_EQ(s.list.size(), in.size() + 1);
    EXPECT_EQ(s.list[0].instruction, in[0].instruction);
    // The only reload goes in at 23, so positions before that are unchanged.
    EXPECT_EQ(s.list[10].instruction.source, AsmRegister(1));
    EXPECT_EQ(s.list[at(s.list, in[23].id)].instruction.source, AsmRegister(s.firstNewRegister));
}

TEST(SplitConstRegisters, TwoInstructionConstantsReloadInTwo) {
    {  // ADDI then ADDIU
        Program p;
        p.addi(1, 0, 5).addiu(1, 1, 3);
        filler(p, 9).st(1);  // ten instructions after the ADDI, the ADDIU counted
        const Split s = split(p.list());
        ASSERT_EQ(s.list.size(), p.size() + 2);
        const int n = s.firstNewRegister;
        const std::size_t use = s.list.size() - 1;
        EXPECT_EQ(s.list[use - 2].instruction.command, Assembler::ADDI);
        EXPECT_EQ(s.list[use - 2].instruction.destination, AsmRegister(n));
        EXPECT_EQ(s.list[use - 1].instruction.command, Assembler::ADDIU);
        EXPECT_EQ(s.list[use - 1].instruction.destination, AsmRegister(n));
        EXPECT_EQ(s.list[use - 1].instruction.source, AsmRegister(n));
        EXPECT_EQ(s.list[0].instruction.command, Assembler::NONE);
        EXPECT_EQ(s.list[1].instruction.command, Assembler::NONE);
    }
    {  // the ADDIU from r0 that register zeroing leaves behind its emptied ADDI
        Program p;
        p.addi(1, 0, 0).addiu(1, 0, 3);
        p.list();
        AsmList list = p.list();
        // Only the command changes. The emptied entry keeps source 0 and destination 1, by which
        // the pass still recognises the start of a load.
        list[0].instruction.command = Assembler::NONE;
        Program q;
        for (const auto& e : list) {
            q.add(e.instruction);
        }
        filler(q, 10).st(1);
        const Split s = split(q.list());
        const std::size_t use = s.list.size() - 1;
        // The emptied entry is copied along with the ADDIU, so an empty entry precedes this
        // reload.
        EXPECT_EQ(s.list[use - 1].instruction.command, Assembler::ADDIU);
        EXPECT_EQ(s.list[use - 1].instruction.source, AsmRegister(0));
        EXPECT_EQ(s.list[use].instruction.source, s.list[use - 1].instruction.destination);
        EXPECT_EQ(s.list[1].instruction.command, Assembler::NONE);
    }
}

TEST(SplitConstRegisters, OnlyARegisterWithASingleLoadIsAConstant) {
    {  // written again after the load
        Program p;
        // The second write is an ADDI, not an ADDIU, so it does not count as the load's second
        // half and rules the register out.
        p.addi(1, 0, 5).addi(1, 1, 1);
        filler(p, 12).st(1);
        EXPECT_EQ(split(p.list()).list.size(), p.size());
    }
    {  // set again on one branch: a reload of either constant would be wrong
        Program p;
        p.addi(1, 0, 5).ld(2).brz(2, "skip").addi(1, 0, 7).label("skip");
        filler(p, 12).st(1);
        const Split s = split(p.list());
        EXPECT_EQ(s.list.size(), p.size());
        EXPECT_EQ(s.list.back().instruction.source, AsmRegister(1));
    }
    {  // loaded again later in a loop: the first read sees either load
        Program p;
        p.addi(3, 0, 2).label("head").st(1);
        p.addi(1, 0, 7);
        filler(p, 12).st(1).addi(3, 3, -1).brnz(3, "head");
        AsmList list = p.list();
        Program q;
        q.addi(1, 0, 5);
        for (const auto& e : list) {
            q.add(e.instruction);
        }
        EXPECT_EQ(split(q.list()).list.size(), q.size());
    }
}

TEST(SplitConstRegisters, ALoadReadBeforeItStays) {
    // In a loop the read before the load sees the load of the round before.
    Program p;
    // The load at 6 has one later use, at 19 and far, so only the read at 4 keeps it from being
    // emptied.
    p.addi(3, 0, 2).label("head").ld(4).brz(4, "skip").st(1).label("skip").addi(1, 0, 7);
    filler(p, 12).st(1).addi(3, 3, -1).brnz(3, "head");
    const auto& in = p.list();
    const Split s = split(in);
    ASSERT_EQ(s.list.size(), in.size() + 1);
    EXPECT_EQ(s.list[6].instruction.command, Assembler::ADDI) << "the load stays";
    EXPECT_EQ(s.list[4].instruction.source, AsmRegister(1));
}

TEST(SplitConstRegisters, AnInstructionReadingTwoFarConstantsGetsBothReloads) {
    Program p;
    p.addi(1, 0, 5).addi(2, 0, 6).addiu(2, 2, 1);
    filler(p, 12).wvf(1, 2);
    const Split s = split(p.list());
    ASSERT_EQ(s.list.size(), p.size() + 3);
    const std::size_t use = s.list.size() - 1;
    const int n = s.firstNewRegister;
    // Reloads for the same use keep the order they were made in: one entry for the first constant,
    // then the pair for the second, which shares one new register.
    EXPECT_EQ(s.list[use - 3].instruction.destination, AsmRegister(n));
    EXPECT_EQ(s.list[use - 2].instruction.destination, AsmRegister(n + 1));
    EXPECT_EQ(s.list[use - 1].instruction.destination, AsmRegister(n + 1));
    EXPECT_EQ(s.list[use].instruction.source, AsmRegister(n));
    EXPECT_EQ(s.list[use].instruction.third, AsmRegister(n + 1));
}

TEST(SplitConstRegisters, DistancesCountReloadsMadeForEarlierConstants) {
    // The use is 10 instructions after the first load and 9 after the second;
    // the reload of the first constant in front of it makes the second far
    // too.
    Program p;
    p.addi(1, 0, 5).addi(2, 0, 6);
    filler(p, 9).wvf(1, 2);
    const Split s = split(p.list());
    EXPECT_EQ(s.list.size(), p.size() + 2);
    // The first load, emptied by then, lies before the second and so does not shorten its
    // distance: 9 fillers plus 1 reload make 10.
    EXPECT_EQ(s.list[1].instruction.command, Assembler::NONE);
}

TEST(SplitConstRegisters, CounterBehindTheListIsRaisedFirst) {
    Program p;
    p.addi(1, 0, 5);
    filler(p, 10).st(1);
    // Set up by hand because the split helper would start the counter past the list. Without the
    // raise, new registers could collide with ones in use.
    std::int32_t counter = 2;  // behind registers 90 .. 94
    AsmOptimize opt(counter);
    opt.asmList = p.list();
    opt.splitConstRegisters(1);
    EXPECT_EQ(opt.asmList.back().instruction.source, AsmRegister(95));
    EXPECT_EQ(counter, 96);
}

}  // namespace
}  // namespace tarvek
