// Memory ranges of the loads: sizes with and without every load at the
// start, reload copies at the end of loop bodies, double buffers, branch
// alternatives, the errors, and the lookup of the load that holds a range.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"

#include "prefetch/prefetch.hpp"
#include "prefetch/testing/play_tree_fixture.hpp"

namespace tarvek {
namespace {

using testing::PlayTree;

// The load of the named waveform in the chain from `first` (not inside
// loops or branches), or empty.
Node::Ptr loadIn(const Node::Ptr& first, const std::string& name) {
    for (Node::Ptr node = first; node; node = node->next) {
        if (node->type == Node::NodeType::load && node->waveAtCurrentDeviceIndex() == name) {
            return node;
        }
    }
    return nullptr;
}

// Movement with the free memory of the (first) loop set, then allocation:
// the steps of load placement that matter here, without every load at the
// start.
void moveAndAllocate(PlayTree& t, const Node::Ptr& loop, std::uint32_t loopFree) {
    Prefetch& planner = t.planner();
    planner.preparePlays();
    planner.state(loop).freeCache = loopFree;
    planner.optimize(t.root);
    planner.allocate(t.root, planner.cache());
}

TEST(LoadAllocation, SizesOfTheRanges) {
    // Every load at the start: the whole waveform, for a load without plays
    // too and whatever its plays play. 100 samples align to 112: 224 bytes,
    // 256 in 64-byte pages.
    {
        PlayTree t(AwgDeviceType::vardel_sg);
        t.wave("a", 100);
        t.body({t.load("x"), t.play("a", 16)});
        Prefetch& planner = t.place();
        ASSERT_TRUE(planner.loadsAtFront());
        const auto x = planner.stateAt(*loadIn(t.root, "x")).cachePointer;
        const auto a = planner.stateAt(*loadIn(t.root, "a")).cachePointer;
        ASSERT_TRUE(x && a);
        EXPECT_EQ(x->start, 0u);
        EXPECT_EQ(x->size, MemSize32{128});
        EXPECT_EQ(a->start, 128u);
        EXPECT_EQ(a->size, MemSize32{256});
    }
    // Loads with their plays: the first play's length, 4 bytes per sample of
    // a two-channel waveform (40 samples: 160, 192 in pages); a load without
    // plays takes no range.
    {
        PlayTree t(AwgDeviceType::vardel_qa);
        t.constants.waveformMemoryBytes = 1024;
        t.wave("a", 256, 2);
        t.body({t.load("x"), t.play("a", 40), t.play("b")});
        Prefetch& planner = t.place();
        ASSERT_FALSE(planner.loadsAtFront());
        EXPECT_FALSE(planner.stateAt(*loadIn(t.root, "x")).cachePointer);
        const auto a = planner.stateAt(*loadIn(t.root, "a")).cachePointer;
        ASSERT_TRUE(a);
        EXPECT_EQ(a->size, MemSize32{192});
        EXPECT_EQ(a->waveform, t.irWave("a"));
    }
}

TEST(LoadAllocation, ReloadCopiesAtTheEndOfALoopBody) {
    struct Case {
        const char* what;
        std::uint32_t memory;
        std::vector<std::string> bodyWaves;
        std::string shape;
    };
    // Waves of 64 samples take 128 bytes; the loop's free memory lets the
    // loads of a and b out of the body, the others stay.
    const std::vector<Case> cases = {
        {"still resident at the end of the body: the copies go",
         393216,
         {"a", "b"},
         "load(a) load(b) loop{play(a) play(b)}"},
        {"overwritten in the body: the copy of a reloads",
         384,
         {"a", "b", "c", "d"},
         "load(a) load(b) loop{play(a) play(b) load(c) play(c) load(d) play(d) load(a) load(b)}"},
    };
    for (const auto& c : cases) {
        PlayTree t(AwgDeviceType::vardel_sg);
        t.constants.waveformMemoryBytes = c.memory;
        std::vector<Node::Ptr> plays;
        for (const auto& name : c.bodyWaves) {
            plays.push_back(t.play(name));
        }
        const auto loop = t.loop(PlayTree::seq(plays));
        t.body({loop});
        moveAndAllocate(t, loop, 128);
        EXPECT_EQ(t.shape(), c.shape) << c.what;
        const auto loadA = loadIn(t.root, "a");
        ASSERT_TRUE(loadA) << c.what;
        Prefetch& planner = *t.prefetch;
        const auto copyA = loadIn(loop->loop, "a");
        if (copyA) {
            const auto own = planner.stateAt(*copyA).cachePointer;
            ASSERT_TRUE(own) << c.what;
            EXPECT_NE(own, planner.stateAt(*loadA).cachePointer) << c.what;
            EXPECT_NE(own->start, planner.stateAt(*loadA).cachePointer->start) << c.what;
        } else {
            // The play is served by the load in front of the loop.
            EXPECT_EQ(plays[0]->loadNode.lock(), loadA) << c.what;
            EXPECT_EQ(planner.stateAt(*plays[0]).cacheAddressReg,
                      planner.stateAt(*loadA).cacheAddressReg)
                << c.what;
        }
    }
}

TEST(LoadAllocation, ACopyJoinsTheLoadWhoseRangeIsStillResident) {
    // a plays before the loop with a load of its own, then its load in the
    // loop body leaves the body: two loads of a stand in front of the loop,
    // in two ranges. The copy at the end of the body finds the range of the
    // load it copies resident; its play must go to that load, not to the
    // first load of a in the program, whose register holds the other range.
    PlayTree t(AwgDeviceType::vardel_sg);
    const auto first = t.play("a");
    const auto inLoop = t.play("a");
    const auto loop = t.loop(PlayTree::seq({inLoop, t.play("c")}));
    t.body({first, t.play("b"), loop});
    moveAndAllocate(t, loop, 128);
    EXPECT_EQ(t.shape(), "load(a) play(a) load(b) play(b) load(a) load(c) loop{play(a) play(c)}");

    Prefetch& planner = *t.prefetch;
    const auto earlier = first->loadNode.lock();
    const auto hoisted = loop->parent.lock()->parent.lock();
    ASSERT_EQ(hoisted->waveAtCurrentDeviceIndex(), "a");
    ASSERT_NE(earlier, hoisted);
    const auto earlierRange = planner.stateAt(*earlier).cachePointer;
    const auto hoistedRange = planner.stateAt(*hoisted).cachePointer;
    ASSERT_TRUE(earlierRange && hoistedRange);
    EXPECT_NE(earlierRange->start, hoistedRange->start);

    EXPECT_EQ(inLoop->loadNode.lock(), hoisted);
    EXPECT_EQ(planner.stateAt(*inLoop).cacheAddressReg, planner.stateAt(*hoisted).cacheAddressReg);
    EXPECT_NE(planner.stateAt(*inLoop).cacheAddressReg, planner.stateAt(*earlier).cacheAddressReg);
    EXPECT_EQ(first->loadNode.lock(), earlier);

    // The lookup by range finds the load that holds that very range.
    EXPECT_EQ(planner.nodeByCachePointer(hoistedRange), hoisted);
    EXPECT_EQ(planner.nodeByCachePointer(earlierRange), earlier);
    auto sameRangeAndName = std::make_shared<Cache::Pointer>(*hoistedRange);
    EXPECT_EQ(planner.nodeByCachePointer(sameRangeAndName), nullptr);
    EXPECT_EQ(planner.nodeByCachePointer(nullptr), nullptr);
}

TEST(LoadAllocation, ACopyOfADoubleBufferSharesIt) {
    // a (192 samples, 384 bytes) fills the memory: it streams through a
    // double buffer, which its copy shares instead of allocating again.
    PlayTree t(AwgDeviceType::vardel_sg);
    t.constants.waveformMemoryBytes = 384;
    t.wave("a", 192);
    const auto loop = t.loop(PlayTree::seq({t.play("a"), t.play("b")}));
    t.body({loop});
    moveAndAllocate(t, loop, 384);
    EXPECT_EQ(t.shape(), "load(a) load(b) loop{play(a) play(b) load(a) load(b)}");
    Prefetch& planner = *t.prefetch;
    const auto range = planner.stateAt(*loadIn(t.root, "a")).cachePointer;
    ASSERT_TRUE(range);
    EXPECT_GE(range->pieces, 2u);
    EXPECT_EQ(planner.stateAt(*loadIn(loop->loop, "a")).cachePointer, range);
}

TEST(LoadAllocation, AlternativesStartFromTheSameMemory) {
    PlayTree t(AwgDeviceType::vardel_qa);
    t.constants.waveformMemoryBytes = 384;
    const auto branch = t.branch({t.play("a"), t.play("b")});
    t.body({branch, t.play("c"), t.play("d")});
    Prefetch& planner = t.place();
    ASSERT_FALSE(planner.loadsAtFront());
    const auto a = planner.stateAt(*branch->branches[0]).cachePointer;
    const auto b = planner.stateAt(*branch->branches[1]).cachePointer;
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->start, 0u);
    EXPECT_EQ(b->start, 0u);
}

TEST(LoadAllocation, LocksMarkTheirWaveformsInUse) {
    PlayTree t(AwgDeviceType::vardel_sg);
    t.body({t.lock("a"), t.play("a"), t.unlock("a"), t.lock("b"), t.play("b")});
    Prefetch& planner = t.place();
    EXPECT_EQ(planner.wavesInUse(), (Cache::NamesInUse{{"a", false}, {"b", true}}));
}

TEST(LoadAllocation, Errors) {
    struct Case {
        const char* what;
        std::uint32_t memory;
        std::function<void(PlayTree&)> build;
        bool prepare;
        const char* error;  // nullptr: allocates
    };
    const std::vector<Case> cases = {
        {"a dummy play needs no load", 1024, [](PlayTree& t) { t.body({t.dummy(32)}); }, false,
         nullptr},
        {"any other play does", 1024, [](PlayTree& t) { t.body({t.play("a")}); }, false,
         "prefetch Error: play without load"},
        {"a load larger than the memory", 64, [](PlayTree& t) { t.body({t.play("a")}); }, true,
         "prefetch Error: cache memory full"},
        {"a load of a waveform the table does not hold", 1024,
         [](PlayTree& t) {
             auto ghost = std::make_shared<Node>(Node::NodeType::load, 1, 1);
             ghost->wavesPerDev.set(0, "ghost");
             ghost->deviceIndex = 0;
             t.body({ghost});
         },
         false, "prefetch Error: waveform 'ghost' does not exist"},
        {"a play whose load has no range", 1024,
         [](PlayTree& t) {
             // The load names no waveform on the compiled device.
             const auto play = t.play("a");
             t.body({play});
             t.planner().preparePlays();
             play->loadNode.lock()->wavesPerDev.set(0, std::nullopt);
         },
         false, "prefetch Error: tried to play a NULL pointer"},
    };
    for (const auto& c : cases) {
        PlayTree t(AwgDeviceType::vardel_qa);
        t.constants.waveformMemoryBytes = c.memory;
        c.build(t);
        Prefetch& planner = t.prefetch ? *t.prefetch : t.planner();
        if (c.prepare) {
            planner.preparePlays();
        }
        try {
            planner.allocate(t.root, planner.cache());
            EXPECT_EQ(c.error, nullptr) << c.what;
        } catch (const RIZUZCompilerException& e) {
            ASSERT_NE(c.error, nullptr) << c.what << ": " << e.what();
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
    }
}

}  // namespace
}  // namespace tarvek
