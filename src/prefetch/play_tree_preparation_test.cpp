// Preparation of the play tree: loads in front of plays and locks, setvar
// copies, empty alternatives, per-device waveform numbering, branch counts
// and split counts.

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

// The order of the names counts: it is the order in which the walk first met the waveforms on that
// device, so comparing the list also checks their indices. An index beyond the planner's devices
// makes at() throw.
std::vector<std::string> usedNames(const Prefetch& planner, std::size_t device = 0) {
    return planner.usedWavesPerDevice().at(device).names();
}

// Runs only prepareTree on a small tree per case and compares four results: the text of the tree,
// the waveforms collected for device 0, the parent links and the used flag of each expected
// waveform. In the text, braces hold a loop body or the alternatives of a branch, and a bar
// separates alternatives.
TEST(PlayTreePreparation, ShapesOfPreparedTrees) {
    struct Case {
        const char* what;
        // Chooses who places the load of a locked play: gatherLockedPlays runs for a lock only
        // when FIFO allocation is off, so the same tree gives a load in front of the lock in one
        // mode and behind it in the other.
        bool fifo;
        std::function<void(PlayTree&)> build;
        std::string shape;
        // Listed in walk order, which can differ from the order in the shape. Alternatives are
        // pushed first to last and popped last to first, so a branch of a and b is written a|b but
        // collects b before a.
        std::vector<std::string> used;
    };
    const std::vector<Case> cases = {
        {"a dummy play gets no load", false, [](PlayTree& t) { t.body({t.dummy(32)}); }, "play",
         {}},
        {"each play gets its own load in front of it", false,
         [](PlayTree& t) { t.body({t.play("a"), t.play("a")}); },
         "load(a) play(a) load(a) play(a)", {"a"}},
        {"a table entry gets a load", false, [](PlayTree& t) { t.body({t.table("a", 3)}); },
         "load(a) table(a)", {"a"}},
        {"the first play after a lock is loaded in front of the lock", false,
         [](PlayTree& t) { t.body({t.lock("w"), t.play("w"), t.play("w"), t.unlock("w")}); },
         "load(w) lock(w) play(w) load(w) play(w) unlock(w)", {"w"}},
        {"with FIFO allocation locks move no load", true,
         [](PlayTree& t) { t.body({t.lock("w"), t.play("w"), t.play("w"), t.unlock("w")}); },
         "lock(w) load(w) play(w) load(w) play(w) unlock(w)", {"w"}},
        {"the search for locked plays stops at the unlock", false,
         [](PlayTree& t) { t.body({t.lock("w"), t.unlock("w"), t.play("w")}); },
         "lock(w) unlock(w) load(w) play(w)", {"w"}},
        {"a play in a loop after a lock", false,
         [](PlayTree& t) { t.body({t.lock("w"), t.loop(t.play("w")), t.unlock("w")}); },
         "load(w) lock(w) loop{play(w)} unlock(w)", {"w"}},
        {"an empty alternative goes", false,
         [](PlayTree& t) { t.body({t.branch({nullptr, t.play("a")}), t.play("b")}); },
         "branch{load(a) play(a)} load(b) play(b)", {"a", "b"}},
        {"a branch without alternatives goes", false,
         [](PlayTree& t) { t.body({t.branch({nullptr, nullptr}), t.play("b")}); },
         "load(b) play(b)", {"b"}},
        {"a branch left without alternatives by an inner one that goes goes too", false,
         [](PlayTree& t) {
             // Visiting the outer branch drops its null alternative and pushes play b, then the
             // inner branch. The inner one loses both alternatives and unlinks itself; as it was
             // the only alternative of the outer branch and has no successor, the climb goes one
             // step further and puts play b in the outer branch's place. Play b is already on the
             // stack, so it still gets its load.
             t.body({t.branch({t.branch({nullptr, nullptr}), nullptr}), t.play("b")});
         },
         "load(b) play(b)", {"b"}},
        {"a setvar heads each loop body that holds it", false,
         [](PlayTree& t) {
             // The setvar lies in two loops, so expandSetVar makes two copies, first for the inner
             // frame, then for the outer. In the inner body the setvar itself is the head, hence
             // two in a row there; in the outer body the copy goes in front of load(a), which the
             // walk has inserted by then. Both copies lie behind the walk and are not expanded
             // again.
             t.body({t.loop(PlayTree::seq({t.play("a"), t.loop(PlayTree::seq({t.setvar(7),
                                                                              t.play("b")}))}))});
         },
         "loop{setvar load(a) play(a) loop{setvar setvar load(b) play(b)}}", {"a", "b"}},
        {"a setvar after a loop is not copied", false,
         [](PlayTree& t) { t.body({t.loop(t.play("a")), t.setvar(7)}); },
         "loop{load(a) play(a)} setvar", {"a"}},
        {"a setvar in a branch in a loop", false,
         [](PlayTree& t) { t.body({t.loop(t.branch({t.setvar(7), t.play("a")}))}); },
         "loop{setvar branch{setvar|load(a) play(a)}}", {"a"}},
        {"indices follow the walk: a loop body before what follows", false,
         [](PlayTree& t) { t.body({t.play("a"), t.loop(t.play("b")), t.play("c")}); },
         "load(a) play(a) loop{load(b) play(b)} load(c) play(c)", {"a", "b", "c"}},
        {"indices follow the walk: the last alternative first", false,
         [](PlayTree& t) { t.body({t.branch({t.play("a"), t.play("b")})}); },
         "branch{load(a) play(a)|load(b) play(b)}", {"b", "a"}},
    };
    // A fresh tree and planner for every case, because preparation changes the nodes in place and
    // the used flags and indices would carry over.
    for (const auto& c : cases) {
        PlayTree t(AwgDeviceType::quensa, 1, c.fifo);
        c.build(t);
        Prefetch& planner = t.planner();
        planner.prepareTree(t.root);
        EXPECT_EQ(t.shape(), c.shape) << c.what;
        EXPECT_EQ(usedNames(planner), c.used) << c.what;
        // An empty string means every link is intact. Loads and setvar copies are spliced in and
        // branches cut out during the walk, and removeBranches climbs by parent links, so a stale
        // one would make it edit the wrong place.
        EXPECT_EQ(t.brokenParentLink(), "") << c.what;
        for (const auto& name : c.used) {
            EXPECT_TRUE(t.irWave(name)->used) << c.what << ": " << name;
        }
    }
}

// Checks the link between load and play from both ends and the register they share, with and
// without FIFO allocation.
TEST(PlayTreePreparation, ALoadServesItsPlay) {
    for (const bool fifo : {false, true}) {
        PlayTree t(AwgDeviceType::quensa, 1, fifo);
        const auto play = t.play("a", 0, AsmRegister(9));
        t.body({play});
        Prefetch& planner = t.planner();
        planner.prepareTree(t.root);
        // The play was the first node after the root, so its load must now be there.
        const auto load = t.root->next;
        ASSERT_EQ(load->type, Node::NodeType::load);
        EXPECT_EQ(load->asmId, play->asmId);
        EXPECT_EQ(load->deviceIndex, 0);
        EXPECT_EQ(load->indexOffsetReg, AsmRegister(9));
        ASSERT_EQ(load->play.size(), 1u);
        // Both directions are held weakly and have to be locked before use; the tree's own next,
        // loop and branches pointers keep the nodes alive.
        EXPECT_EQ(load->play[0].lock(), play);
        EXPECT_EQ(play->loadNode.lock(), load);
        const auto& loadState = planner.stateAt(*load);
        const auto& playState = planner.stateAt(*play);
        // Exactly one of the two registers is in use: the address register with FIFO allocation,
        // the cache address register without. The play must carry the same one as its load, and
        // the other must stay invalid in the load.
        const AsmRegister reg = fifo ? loadState.addressReg : loadState.cacheAddressReg;
        EXPECT_TRUE(reg.isValid()) << fifo;
        EXPECT_EQ(fifo ? playState.addressReg : playState.cacheAddressReg, reg) << fifo;
        EXPECT_FALSE((fifo ? loadState.cacheAddressReg : loadState.addressReg).isValid()) << fifo;
    }
}

// Being in the wavetable is not enough to be loaded: only a load in the tree marks a waveform, and
// the dummy play of 64 samples gets none.
TEST(PlayTreePreparation, AnUnusedWaveformStaysUnloaded) {
    PlayTree t;
    t.wave("never", 64);
    t.body({t.dummy(64)});
    t.planner().preparePlays();
    EXPECT_FALSE(t.irWave("never")->used);
    EXPECT_TRUE(usedNames(*t.prefetch).empty());
}

TEST(PlayTreePreparation, ALoadWithoutPlaysMarksItsWaveform) {
    PlayTree t;
    t.wave("a", 64);
    // Built by hand because the loads that preparation makes have a play. The walk marks waveforms
    // only for a load whose play list is empty and which has a waveform at its current device
    // index, so both the name and the index are set for device 0.
    auto load = std::make_shared<Node>(Node::NodeType::load, 5, 1);
    load->wavesPerDev.set(0, "a");
    load->deviceIndex = 0;
    t.body({load});
    t.planner().prepareTree(t.root);
    EXPECT_TRUE(t.irWave("a")->used);
    EXPECT_EQ(usedNames(*t.prefetch), std::vector<std::string>{"a"});
}

// Each device numbers its own waveforms by first use. Device 0 plays x, z, x and so keeps two
// entries; device 1 plays y, x, w. The waveform x is therefore number 0 on one device and number 1
// on the other.
TEST(PlayTreePreparation, NumbersWaveformsPerDevice) {
    PlayTree t(AwgDeviceType::quensa, 2);
    t.body({t.playOn({"x", "y"}), t.playOn({"z", "x"}), t.playOn({"x", "w"})});
    t.planner().prepareTree(t.root);
    EXPECT_EQ(usedNames(*t.prefetch, 0), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(usedNames(*t.prefetch, 1), (std::vector<std::string>{"y", "x", "w"}));
    EXPECT_EQ(t.prefetch->usedWavesPerDevice()[1].indexOf("x"), 1u);
}

TEST(PlayTreePreparation, NestedLocksOfOneWaveformKeepThePlayLoaded) {
    // The inner lock takes over the load the outer one put in front of
    // itself; the play is never left with a load outside the tree.
    PlayTree t;
    const auto play = t.play("w");
    const auto inner = t.lock("w");
    t.body({t.lock("w"), inner, play, t.unlock("w"), t.unlock("w")});
    // At the outer lock the play gets a load in front of that lock. At the inner lock
    // gatherLockedPlays finds the same play, removes this load from the tree, creates a new one
    // with the inner lock's asmId and inserts it in front of the inner lock. When the walk reaches
    // the play, it already has a load and gets no second one.
    t.planner().prepareTree(t.root);
    EXPECT_EQ(t.shape(), "lock(w) load(w) lock(w) play(w) unlock(w) unlock(w)");
    const auto load = play->loadNode.lock();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->next, inner);
    EXPECT_EQ(load->asmId, inner->asmId);
    EXPECT_EQ(t.brokenParentLink(), "");
}

// The three merges run on one tree and build on each other: a refused one, a real one, and one of
// a load with itself.
TEST(PlayTreePreparation, MergingLoads) {
    PlayTree t;
    const auto first = t.play("a");
    const auto second = t.play("a");
    t.body({first, second});
    Prefetch& planner = t.planner();
    planner.prepareTree(t.root);
    const auto into = first->loadNode.lock();
    const auto from = second->loadNode.lock();

    // A reload copy (a load with a load of its own) takes no plays: the load
    // that serves them stays.
    const auto copy = into->clone();
    copy->loadNode = into;
    // The refusal must leave both the tree and the link from the play to its load untouched.
    planner.mergeLoads(from, copy);
    EXPECT_EQ(t.shape(), "load(a) play(a) load(a) play(a)");
    EXPECT_EQ(second->loadNode.lock(), from);

    // The first argument leaves the tree and its plays are appended to those of the second, so the
    // second play ends up at position 1 and takes over the register of the load that now serves
    // it.
    planner.mergeLoads(from, into);
    EXPECT_EQ(t.shape(), "load(a) play(a) play(a)");
    EXPECT_EQ(second->loadNode.lock(), into);
    ASSERT_EQ(into->play.size(), 2u);
    EXPECT_EQ(into->play[1].lock(), second);
    EXPECT_EQ(planner.stateAt(*second).cacheAddressReg, planner.stateAt(*into).cacheAddressReg);

    // Going ahead here would take the only load of both plays out of the tree.
    planner.mergeLoads(into, into);  // no merge with itself
    EXPECT_EQ(t.shape(), "load(a) play(a) play(a)");
}

TEST(PlayTreePreparation, BranchCounts) {
    struct Case {
        const char* what;
        // Returns the node to put under the root and fills the vector with the plays to check, in
        // the order of the expected counts.
        std::function<Node::Ptr(PlayTree&, std::vector<Node::Ptr>&)> build;
        std::int32_t maxBranchCount;
        std::vector<std::int32_t> counts;  // of the nodes the build collected
    };
    const std::vector<Case> cases = {
        {"three alternatives on one path",
         [](PlayTree& t, std::vector<Node::Ptr>& n) {
             // The fourth play follows the branch, where the paths have joined again, so its count
             // is back to 1.
             n = {t.play("a"), t.play("b"), t.play("c"), t.play("d")};
             return PlayTree::seq({t.branch({n[0], n[1], n[2]}), n[3]});
         },
         3, {3, 3, 3, 1}},
        {"two alternatives inside one of three",
         [](PlayTree& t, std::vector<Node::Ptr>& n) {
             // The inner branch turns one of three paths into two: 3 - 1 + 2 = 4 for the plays
             // inside it, while its sibling alternative still counts 3.
             n = {t.play("a"), t.play("b"), t.play("c")};
             return t.branch({t.branch({n[0], n[1]}), n[2], t.play("d")});
         },
         4, {4, 4, 3}},
        {"a branch in the only alternative of an if without else is not walked",
         [](PlayTree& t, std::vector<Node::Ptr>& n) {
             // Preparation erases the null, which leaves a single alternative. The three plays
             // inside still get their loads, but the count stays at 1.
             n = {t.play("a")};
             return t.branch({t.branch({n[0], t.play("b"), t.play("c")}), nullptr});
         },
         1, {1}},
        {"a loop body keeps the count",
         [](PlayTree& t, std::vector<Node::Ptr>& n) {
             n = {t.play("a")};
             return t.branch({t.loop(n[0]), t.play("b")});
         },
         2, {2}},
    };
    for (const auto& c : cases) {
        PlayTree t;
        std::vector<Node::Ptr> nodes;
        t.body({c.build(t, nodes)});
        Prefetch& planner = t.planner();
        // The whole preparation is needed here, as the counts are read from the planning state and
        // not from the tree's shape.
        planner.preparePlays();
        EXPECT_EQ(planner.maxBranchCount(), c.maxBranchCount) << c.what;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            // Counted on the play's load, which now heads the play.
            const auto load = nodes[i]->loadNode.lock();
            ASSERT_TRUE(load) << c.what;
            EXPECT_EQ(planner.stateAt(*load).branchCount, c.counts[i]) << c.what << " #" << i;
        }
    }
}

TEST(PlayTreePreparation, SetvarCopiesAndRecordsOnlyWhereLoadsAndPlaysNeedThem) {
    // A setvar in a loop body in a branch: copies head the loop body only
    // when something loads or plays, or when the tree is printed; setvars,
    // branches and loops never get a record, plays and their loads always.
    struct Case {
        const char* what;
        bool withPlay;
        bool printed;
        std::string shape;
    };
    // Only the setvar in the loop can be copied. The one in the other alternative has no loop
    // around it, so the frame walk in expandSetVar ends at once.
    const std::vector<Case> cases = {
        {"nothing loads or plays: no copy", false, false, "branch{loop{setvar}|setvar}"},
        {"a play elsewhere needs the copy", true, false,
         "branch{loop{setvar setvar}|setvar} load(a) play(a)"},
        {"a printed tree shows the copy", false, true, "branch{loop{setvar setvar}|setvar}"},
    };
    for (const auto& c : cases) {
        PlayTree t;
        if (c.printed) {
            t.config.debugPrintFlags |= AWGCompilerConfig::printPlayTree;
        }
        const auto setvar = t.setvar(7);
        const auto loop = t.loop(setvar);
        const auto branch = t.branch({loop, t.setvar(8)});
        const auto play = t.play("a");
        t.body(c.withPlay ? std::vector<Node::Ptr>{branch, play} : std::vector<Node::Ptr>{branch});
        Prefetch& planner = t.planner();
        planner.preparePlays();
        EXPECT_EQ(t.shape(), c.shape) << c.what;
        EXPECT_EQ(planner.maxBranchCount(), 2) << c.what;
        for (const Node* plain : {setvar.get(), loop.get(), branch.get()}) {
            EXPECT_FALSE(planner.hasState(*plain)) << c.what << ": " << Node::type2str(plain->type);
        }
        // Without this flag the play was created but never put into the tree, so it has neither a
        // load nor a record to look at.
        if (c.withPlay) {
            EXPECT_TRUE(planner.hasState(*play)) << c.what;
            ASSERT_TRUE(play->loadNode.lock()) << c.what;
            EXPECT_TRUE(planner.hasState(*play->loadNode.lock())) << c.what;
        }
    }
}

TEST(PlayTreePreparation, PadsPlayedWaveforms) {
    PlayTree t;  // granularity 16, minimum length 32
    for (const auto& [name, length] :
         std::vector<std::pair<std::string, std::size_t>>{{"odd", 100}, {"short", 3}, {"empty", 0}, {"exact", 64}}) {
        t.wave(name, length, 2);
    }
    t.body({t.play("odd"), t.play("short"), t.play("empty"), t.play("exact")});
    t.planner().preparePlays();
    // Lengths go up to the next multiple of 16 and to at least 32: 100 becomes 7 x 16 = 112, and 3
    // becomes 32. An empty waveform stays empty and 64 already fits. With two channels the sample
    // vector holds twice the length, 224 values for 112.
    for (const auto& [name, length] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"odd", 112}, {"short", 32}, {"empty", 0}, {"exact", 64}}) {
        const auto wave = t.irWave(name);
        EXPECT_EQ(wave->signal.length, length) << name;
        EXPECT_EQ(wave->signal.samples.size(), length * 2) << name;
    }
}

// Each path gets 1048576 / 2 = 524288 bytes. A sample of two channels takes 4 bytes, so 400000
// samples are 1600000 bytes; 1600000 x 2 / 524288 is 6 in whole numbers, and one more gives 7
// parts.
TEST(PlayTreePreparation, SplitCounts) {
    // 1 MiB of waveform memory on two paths.
    struct Case {
        const char* what;
        std::size_t samples;
        // Zero plays the whole waveform; any other value is the number of samples that decides the
        // size to load.
        std::int32_t length;
        std::int32_t splitCount;
    };
    const std::vector<Case> cases = {
        {"1600000 bytes: 1600000 x 2 / 524288 + 1", 400000, 0, 7},
        {"400000 bytes fit the share", 100000, 0, 1},
        {"a length within the share keeps a large waveform whole", 400000, 1000, 1},
        {"a length beyond the share: 1200000 bytes x 2 / 524288 + 1", 400000, 300000, 5},
        // 400000 samples of two channels fit the share in samples, not in
        // the bytes their load takes.
        {"a length beyond the share in bytes: 800000 x 2 / 524288 + 1", 400000, 200000, 4},
    };
    for (const auto& c : cases) {
        PlayTree t;
        t.wave("w", c.samples, 2);
        const auto play = t.play("w", c.length);
        // The second alternative is there only to make two paths; the expected numbers hold for a
        // branch count of 2, which is asserted first.
        t.body({t.branch({play, t.play("other")})});
        Prefetch& planner = t.planner();
        planner.preparePlays();
        ASSERT_EQ(planner.maxBranchCount(), 2) << c.what;
        const auto load = play->loadNode.lock();
        EXPECT_EQ(planner.stateAt(*load).splitCount, c.splitCount) << c.what;
        // A split waveform needs an address register common to load and play; a whole one leaves
        // the play's address register invalid.
        if (c.splitCount > 1) {
            const AsmRegister reg = planner.stateAt(*play).addressReg;
            EXPECT_TRUE(reg.isValid()) << c.what;
            EXPECT_EQ(planner.stateAt(*play).splitCount, c.splitCount) << c.what;
            EXPECT_EQ(planner.stateAt(*load).addressReg, reg) << c.what;
        } else {
            EXPECT_FALSE(planner.stateAt(*play).addressReg.isValid()) << c.what;
        }
    }
}

TEST(PlayTreePreparation, APlayedWaveformMissingFromTheTableIsAnError) {
    PlayTree t;
    const auto play = t.play("a");
    t.body({play});
    // The name is swapped after the play was built, so the table knows a but not the waveform the
    // play now asks for.
    play->wavesPerDev.set(0, "gone");
    Prefetch& planner = t.planner();
    try {
        planner.preparePlays();
        FAIL() << "no error";
    } catch (const RIZUZCompilerException& e) {
        EXPECT_STREQ(e.what(), "prefetch Error: waveform 'gone' does not exist");
    }
}

}  // namespace
}  // namespace tarvek
