// Fixed waveforms in FIFO play mode, the cache bytes a subtree holds, and the
// rebuilding of parent links.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prefetch/prefetch.hpp"
#include "prefetch/testing/play_tree_fixture.hpp"

namespace tarvek {
namespace {

using testing::PlayTree;

// Each case sets the waveform sizes by hand and runs only the fixing step after the plays are
// prepared, so the result depends on the tree's shape, play lengths and sizes alone.
TEST(FixedWaves, WhichWaveformsStayResident) {
    // Tavik: a load block is 8192 bytes, a long play more than 65536 bytes.
    struct Case {
        const char* what;
        std::function<void(PlayTree&)> build;
        // The complete set of fixed waveforms: one too many fails the case just as a missing one
        // does.
        std::set<std::string> fixed;
    };
    // The first waveform decided on is fixed whatever its size, so many cases open with a to use
    // that decision up. In a, b, c the climb from b passes the resident a and finds nothing, so b
    // streams; the climb from c stops at b, which fixes c. With b at 40000 samples, 80000 bytes at
    // 2 bytes each, b is a long play and c streams too. In the last case the second b climbs past
    // s to the first b, still streaming, and becomes fixed.
    const std::vector<Case> cases = {
        {"short waveforms wherever they play; the first large one",
         [](PlayTree& t) { t.body({t.play("a"), t.play("b"), t.play("s")}); }, {"a", "s"}},
        {"after plays of resident waveforms only, up to the program start",
         [](PlayTree& t) { t.body({t.play("a"), t.play("b")}); }, {"a"}},
        {"inside a loop", [](PlayTree& t) { t.body({t.play("a"), t.loop(t.play("b"))}); },
         {"a", "b"}},
        {"inside the alternatives of a branch",
         [](PlayTree& t) { t.body({t.play("a"), t.branch({t.play("b"), t.play("c")})}); },
         {"a", "b", "c"}},
        {"after a play that streams its waveform",
         [](PlayTree& t) { t.body({t.play("a"), t.play("b"), t.play("c")}); }, {"a", "c"}},
        {"a long play met first lets it stream",
         [](PlayTree& t) { t.body({t.play("a"), t.play("b", 40000), t.play("c")}); }, {"a"}},
        {"a short waveform at the start ends the first decision",
         [](PlayTree& t) { t.body({t.play("s"), t.play("b")}); }, {"s"}},
        {"a waveform fixed before keeps the first decision open",
         [](PlayTree& t) {
             t.body({t.play("p"), t.play("b")});
         },
         {"p", "b"}},
        {"later plays of a waveform decided on stream it again",
         [](PlayTree& t) { t.body({t.play("a"), t.play("b"), t.play("s"), t.play("b")}); },
         {"a", "s", "b"}},
    };
    for (const auto& c : cases) {
        // A new tree for each case, because determineFixedWaves sets flags but does not clear
        // them.
        PlayTree t(AwgDeviceType::quensa, 1, true);
        t.config.fifoPlayMode = true;
        c.build(t);
        Prefetch& planner = t.planner();
        planner.preparePlays();
        for (const auto& wave : *t.ir) {
            // Both sides of the limit: 8191 is below a block, while exactly 8192 already counts as
            // large.
            wave->allocationSize = Address32{wave->name == "s" ? 8191u : 8192u};
        }
        // Must happen before the walk, which skips a fixed waveform without using up the first
        // decision.
        if (const auto preset = t.irWave("p")) {
            preset->fixed = true;
        }
        planner.determineFixedWaves();
        std::set<std::string> fixed;
        for (const auto& wave : *t.ir) {
            if (wave->fixed) {
                fixed.insert(wave->name);
            }
        }
        EXPECT_EQ(fixed, c.fixed) << c.what;
    }
}

TEST(FixedWaves, UsedCacheOfASubtree) {
    // 1024 samples on two channels, 16 bits: 4096 bytes.
    struct Case {
        const char* what;
        Cache::PointerState playState;
        // Given to load and play alike, so that a freeing play takes back exactly the share its
        // load added.
        std::int32_t splitCount;
        std::uint32_t used;
    };
    for (const auto& c : std::vector<Case>{
             {"a play that frees its range gives it back", Cache::PointerState::free, 1, 0},
             {"a play that keeps it ready", Cache::PointerState::ready, 1, 4096},
             {"split in two pieces", Cache::PointerState::ready, 2, 2048},
         }) {
        PlayTree t;
        t.wave("w", 1024, 2);
        const auto play = t.play("w");
        t.body({play});
        Prefetch& planner = t.planner();
        // Has to run first: the load link and the records used below come from it.
        planner.prepareTree(t.root);
        const auto load = play->loadNode.lock();
        planner.state(play).playState = c.playState;
        planner.state(load).splitCount = c.splitCount;
        planner.state(play).splitCount = c.splitCount;
        EXPECT_EQ(planner.getUsedCache(load), c.used) << c.what;
        // The same total as from the load, since nodes other than loads and plays add nothing.
        EXPECT_EQ(planner.getUsedCache(t.root), c.used) << c.what;
    }
    PlayTree t;
    const auto play = t.play("w");
    t.body({play});
    Prefetch& planner = t.planner();
    EXPECT_THROW(planner.getUsedCache(t.root), std::out_of_range);  // a play without record
}

TEST(FixedWaves, BackwardTreeRestoresParentLinks) {
    PlayTree t;
    t.body({t.play("a"), t.branch({t.play("b"), t.loop(PlayTree::seq({t.play("c"), t.play("d")}))}),
            t.play("e")});
    Node::walk(t.root, [](Node& node) { node.parent.reset(); });
    // Proves that the links were really broken; otherwise the last check would pass even if
    // backwardTree did nothing.
    ASSERT_NE(t.brokenParentLink(), "");
    t.planner().backwardTree(t.root);
    EXPECT_EQ(t.brokenParentLink(), "");
}

}  // namespace
}  // namespace tarvek
