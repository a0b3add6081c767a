// Play sequences: lengths beyond the immediate field, dummy plays, the
// prefetch limit, the double-buffered play and the channel summary.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prefetch/prefetch.hpp"
#include "prefetch/testing/play_tree_fixture.hpp"

namespace tarvek {
namespace {

using testing::PlayTree;

std::vector<std::string> texts(const AsmList& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) {
        if (static_cast<int>(entry.instruction.command) == -1) {
            continue;
        }
        std::string text = entry.instruction.str(false);
        if (!text.empty() && text.front() == '\t') {
            text.erase(0, 1);
        }
        out.push_back(text);
    }
    return out;
}

using Texts = std::vector<std::string>;

TEST(PlaySequences, LengthsBeyondTheImmediateField) {
    PlayTree t(AwgDeviceType::baltor);
    Prefetch& p = t.planner();
    EXPECT_EQ(texts(p.wvfImpl(AsmRegister(5), 0xFFFFF, false)), (Texts{"wvf R5, R0, 1048575"}));
    EXPECT_EQ(texts(p.wvfImpl(AsmRegister(5), 0x100000, false)),
              (Texts{"addi R100, R0, 0", "addiu R100, R100, 256", "wvf R5, R100, 0"}));
    EXPECT_EQ(texts(p.wvfImpl(AsmRegister(5), 16, true)), (Texts{"wvfi R5, R0, 16"}));
    EXPECT_EQ(texts(p.wvfRegImpl(AsmRegister(5), AsmRegister(7), false)),
              (Texts{"addi R101, R7, 0", "ssl R101, R101", "wvf R5, R101, 0"}));
}

TEST(PlaySequences, DummyPlaysBeyondTheImmediateField) {
    for (const std::int32_t devices : {1, 2}) {
        SCOPED_TRACE(devices);
        PlayTree t(AwgDeviceType::vardel_sg, devices);
        Prefetch& p = t.planner();
        Texts expected{"addi R100, R0, 1"};
        if (devices == 2) {
            expected.push_back("addiu R100, R100, 0");
        }
        expected.push_back("wvfs 0, R100, 1048575");
        EXPECT_EQ(texts(p.wvfs(Assembler::dummyZero, AsmRegister(-1), 0x100000)), expected);
        // A length register is offset, never widened.
        EXPECT_EQ(texts(p.wvfs(Assembler::dummyHold, AsmRegister(9), 0x100000)),
                  (Texts{"addi R101, R9, 1", "wvfs 1, R101, 1048575"}));
        EXPECT_EQ(texts(p.wvfs(Assembler::dummyHold, AsmRegister(-1), 64)),
                  (Texts{"wvfs 1, R0, 64"}));
    }
}

TEST(PlaySequences, PrefetchLimit) {
    struct Case {
        bool fifoAllocation;
        bool fifoPlayMode;
        std::uint32_t size;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {false, false, 2000000, 0xFFFFF},
        {false, false, 4096, 4096},
        // 4096-byte lines, 2 lines per block: the limit is 8192, rounded up
        // to whole lines.
        {true, true, 5000, 8192},
        {true, true, 100, 4096},
        {true, true, 20000, 8192},
        // Outside FIFO play mode the load block's lines limit, unrounded.
        {true, false, 100, 100},
        {true, false, 20000, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.fifoAllocation ? " fifo" : "") +
                     (c.fifoPlayMode ? " play" : ""));
        PlayTree t(AwgDeviceType::quensa, 1, c.fifoAllocation);
        t.config.fifoPlayMode = c.fifoPlayMode;
        t.constants.cacheLineBytes = 4096;
        t.constants.linesPerBlock = 2;
        t.constants.loadBlockLines = 4;
        EXPECT_EQ(t.planner().clampToCache(c.size), c.expected);
    }
}

// A play of `samples` one-channel samples whose load holds a double buffer
// of `rangeBytes` in `pieces` halves; the split play's records.
Texts splitPlayOf(std::size_t samples, std::uint32_t rangeBytes, std::uint32_t pieces,
                  std::int32_t playLength = 0) {
    PlayTree t(AwgDeviceType::baltor);
    t.wave("a", samples);
    const auto play = t.play("a", playLength);
    t.body({play});
    Prefetch& p = t.planner();
    p.preparePlays();
    const auto load = play->loadNode.lock();
    auto range = std::make_shared<Cache::Pointer>();
    range->start = 0;
    range->size = MemSize32{rangeBytes};
    range->pieces = pieces;
    range->xnorMask = ~((range->start + rangeBytes / 2) ^ range->start);
    p.state(load).cachePointer = range;
    p.state(load).addressReg = AsmRegister(50);
    p.state(load).cacheAddressReg = AsmRegister(51);
    t.nextRegister = 200;
    return texts(p.splitPlay(play));
}

TEST(PlaySequences, SplitPlayWithoutAShorterLastPart) {
    // 1024 samples, 2048 bytes: exactly four halves of 512.
    EXPECT_EQ(splitPlayOf(1024, 1024, 4),
              (Texts{"addi R200, R0, 2048", "addi R201, R51, 0", "addi R202, R50, 0", "play0:",
                     "wvf R201, R0, 512", "xnori R201, R201, -513",
                     "addi R202, R202, 512", "addi R203, R202, 1", "subr R203, R200",
                     "brgz R203, done2", "prf R202, R201, 512", "wprf", "brz R0, play0",
                     "done2:"}));
}

TEST(PlaySequences, SplitPlayWithAShorterLastPart) {
    // 640 samples, 1280 bytes: two halves of 512 in the loop, then 256.
    const Texts split = splitPlayOf(640, 1024, 3);
    EXPECT_EQ(split.front(), "addi R200, R0, 1024");
    const Texts tail(split.end() - 9, split.end());
    EXPECT_EQ(tail, (Texts{"subr R203, R200", "prf R202, R201, 512", "wprf",
                           "brgz R203, last1", "brz R0, play0", "last1:", "wvf R201, R0, 256",
                           "xnori R201, R201, -513", "done2:"}));
}

TEST(PlaySequences, SplitPlayShorterThanItsRangesPieces) {
    // A play of 640 samples through a range made for four halves: the loop
    // ends after the two whole halves the play needs and plays 256 bytes
    // after it, never a wrapped-around rest.
    const Texts split = splitPlayOf(2048, 1024, 4, 640);
    EXPECT_EQ(split.front(), "addi R200, R0, 1024");
    EXPECT_NE(std::find(split.begin(), split.end(), "wvf R201, R0, 256"), split.end());
}

}  // namespace
}  // namespace tarvek
