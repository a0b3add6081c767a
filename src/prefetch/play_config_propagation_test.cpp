// The play configuration in force: global rate and precompensation flags
// reaching the plays, the configuration after every node across branches
// and loops, the configuration when every node is reached, and whether the
// program plays one configuration only.

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"

#include "prefetch/play_config_equality.hpp"
#include "prefetch/prefetch.hpp"
#include "prefetch/testing/play_tree_fixture.hpp"

namespace tarvek {
namespace {

using testing::PlayTree;

// A play of "a" whose configuration selects channel mask `mask`.
Node::Ptr playMask(PlayTree& t, std::uint32_t mask, std::int32_t rate = 0) {
    // The rate is written even when it is 0, because optimizeCwvf replaces a rate of -1 by the
    // global rate; a caller passes -1 to have the play follow rate nodes.
    auto play = t.play("a");
    play->config.channelMask = mask;
    play->config.rate = rate;
    return play;
}

// "?" for the unknown configuration, else "m<mask>", then "/r<rate>" unless
// the rate is 0 and "/p<flags>" for precompensation flags.
std::string describe(const PlayConfig& c) {
    // This test comes first and ignores `hold` and `now`, so a configuration that differs from the
    // unknown one only there also reads "?". Differences in marker bits, suppress or trigger do
    // not show in the text of a known configuration either.
    if (isUnknownConfiguration(c)) {
        return "?";
    }
    std::string text = "m" + std::to_string(c.channelMask);
    if (c.rate != 0) {
        text += "/r" + std::to_string(c.rate);
    }
    if (c.precompFlags != 0) {
        text += "/p" + std::to_string(c.precompFlags);
    }
    return text;
}

// The passes as load placement runs them.
void propagate(Prefetch& planner, const Node::Ptr& root) {
    // optimizeCwvf starts its running state from the first node's currentCwvf, so the root must
    // carry its own configuration there before the walk.
    root->currentCwvf = root->config;
    planner.optimizeCwvf(root);
    // This must come second: it reads the rates and flags the forward pass resolved in the plays,
    // and the currentCwvf that pass left on each branch node.
    planner.computeIncomingCwvf(root, root->config);
}

// The part before ">" comes from computeIncomingCwvf and the part after it from optimizeCwvf. The
// two passes judge loops differently, so one node's "after" need not equal the next node's "in".
TEST(PlayConfigPropagation, ConfigurationsInForce) {
    // Each case names nodes and expects, per named node, the configuration
    // when it is reached and after it ("in>after").
    struct Case {
        const char* what;
        AwgDeviceType kind;
        // Builds the tree and stores the nodes to be checked under the names that `expected` uses.
        std::function<void(PlayTree&, std::map<std::string, Node::Ptr>&)> build;
        std::map<std::string, std::string> expected;
    };
    using Named = std::map<std::string, Node::Ptr>;
    const std::vector<Case> cases = {
        {"plays set the configuration one after the other",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             // The root carries the unknown configuration, so p1 is reached with "?". The setvar
             // node changes nothing and passes m2 on.
             t.body({n["p1"] = playMask(t, 1), n["p2"] = playMask(t, 2), n["s"] = t.setvar(3)});
         },
         {{"p1", "?>m1"}, {"p2", "m1>m2"}, {"s", "m2>m2"}}},
        {"alternatives that end differently leave the unknown configuration",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             // The first alternative sets the reference m2; the second ends with m3, which does
             // not equal it, so the branch leaves the unknown configuration.
             t.body({playMask(t, 1), n["b"] = t.branch({playMask(t, 2), playMask(t, 3)}),
                     n["after"] = t.setvar(3)});
         },
         {{"b", "m1>?"}, {"after", "?>?"}}},
        {"alternatives that end alike leave what they end with",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             // Only the last configuration of an alternative counts, so the m3 on the way is
             // irrelevant. The m1 in front does not matter either, since one of the alternatives
             // is sure to run.
             t.body({playMask(t, 1),
                     n["b"] = t.branch(
                         {playMask(t, 2), PlayTree::seq({playMask(t, 3), playMask(t, 2)})}),
                     n["after"] = t.setvar(3)});
         },
         {{"b", "m1>m2"}, {"after", "m2>m2"}}},
        {"a branch that may skip its bodies must also match what came before",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             // With branchMaySkipAllBodies set, the reference stays the configuration in front of
             // the branch. Here that is m1: the body ending in m1 keeps it, and the next branch,
             // ending in m2, gives the unknown one.
             auto skipping = t.branch({playMask(t, 1)});
             skipping->branchMaySkipAllBodies = true;
             auto changing = t.branch({playMask(t, 2)});
             changing->branchMaySkipAllBodies = true;
             t.body({playMask(t, 1), n["same"] = skipping, n["other"] = changing});
         },
         {{"same", "m1>m1"}, {"other", "m1>?"}}},
        {"a loop body that changes the configuration is entered with the unknown one",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             // Entered with m1 the body leaves m3, so a second iteration would reach `first` with
             // m3 instead of m1. Neither value holds for every iteration, hence "?".
             n["first"] = playMask(t, 2);
             n["second"] = playMask(t, 3);
             t.body({playMask(t, 1), n["loop"] = t.loop(PlayTree::seq({n["first"], n["second"]})),
                     n["after"] = t.setvar(3)});
         },
         // The forward pass takes the body's end as what follows the loop;
         // what is in force there is unknown, as the loop may not run.
         {{"first", "?>m2"}, {"second", "m2>m3"}, {"loop", "m1>m3"}, {"after", "?>m3"}}},
        {"a loop that runs at least once leaves what its body leaves",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             n["loop"] = t.loop(playMask(t, 2));
             // The flag matters to computeIncomingCwvf only: `after` is now reached with the
             // body's m2, where a loop that may not run would give "?".
             n["loop"]->loopBodyRunsAtLeastOnce = true;
             t.body({playMask(t, 1), n["loop"], n["after"] = t.setvar(3)});
         },
         {{"loop", "m1>m2"}, {"after", "m2>m2"}}},
        {"a loop body that keeps the configuration is entered with it",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             // The body leaves m1 when entered with m1, so first and later iterations agree, and
             // it makes no difference to `after` whether the loop runs at all.
             n["inner"] = playMask(t, 1);
             t.body({playMask(t, 1), n["loop"] = t.loop(n["inner"]), n["after"] = t.setvar(3)});
         },
         {{"inner", "m1>m1"}, {"after", "m1>m1"}}},
        {"a hold play at rate 0 keeps the configuration on a Tavik",
         AwgDeviceType::quensa,
         [](PlayTree& t, Named& n) {
             // The hold play has a mask of its own, so m2 would show up in `after` if the play
             // were taken to set the configuration.
             n["hold"] = playMask(t, 2);
             n["hold"]->config.hold = true;
             t.body({playMask(t, 1), n["hold"], n["after"] = t.setvar(3)});
         },
         {{"hold", "m1>m1"}, {"after", "m1>m1"}}},
        {"and sets it where such plays count",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             n["hold"] = playMask(t, 2);
             n["hold"]->config.hold = true;
             t.body({playMask(t, 1), n["hold"], n["after"] = t.setvar(3)});
         },
         {{"hold", "m1>m2"}, {"after", "m2>m2"}}},
        {"a dummy play at the default rate and no global rate keeps it on a Tavik",
         AwgDeviceType::quensa,
         [](PlayTree& t, Named& n) {
             // No rate node stands in front, so the global rate the dummy play takes is still
             // below 1, and isTransparentPlay lets the configuration pass through.
             n["dummy"] = t.dummy(32);
             n["dummy"]->config.rate = -1;
             t.body({playMask(t, 1), n["dummy"], n["after"] = t.setvar(3)});
         },
         {{"dummy", "m1>m1"}, {"after", "m1>m1"}}},
        {"plays at rate -1 take the global rate",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             // p takes the 3 of the rate node. q asks for rate 2 itself and keeps it, although the
             // global rate is still 3.
             t.body({t.rate(3), n["p"] = playMask(t, 1, -1), n["q"] = playMask(t, 1, 2)});
         },
         {{"p", "?>m1/r3"}, {"q", "m1/r3>m1/r2"}}},
        {"plays take the default precompensation flags",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             t.body({t.setprecomp(2), n["p"] = playMask(t, 1)});
         },
         {{"p", "?>m1/p2"}}},
        {"a table entry at the head of a loop body keeps its configuration",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             // enterBody overwrites the configuration of most body heads with the one in force,
             // which would turn this m2 into m1. Table entries are exempt like plays, so the body
             // changes m1 to m2 and is entered with "?".
             n["table"] = t.table("a", 1);
             n["table"]->config.channelMask = 2;
             t.body({playMask(t, 1), n["loop"] = t.loop(n["table"]), n["after"] = t.setvar(3)});
         },
         {{"table", "?>m2"}, {"loop", "m1>m2"}, {"after", "?>m2"}}},
        {"nested loops: the inner body is entered with the unknown configuration",
         AwgDeviceType::vardel_qa,
         [](PlayTree& t, Named& n) {
             // The inner loop turns m2 into m3 and may not run, so the outer body leaves the
             // unknown configuration and is itself entered with it. Its play then sets m2, which
             // is what `inner` is reached with.
             n["deep"] = playMask(t, 3);
             n["inner"] = t.loop(n["deep"]);
             n["outer"] = t.loop(PlayTree::seq({playMask(t, 2), n["inner"]}));
             t.body({playMask(t, 1), n["outer"]});
         },
         {{"deep", "?>m3"}, {"inner", "m2>m3"}, {"outer", "m1>m3"}}},
    };
    for (const auto& c : cases) {
        // The passes write into the nodes and the planner, so every case needs a fresh tree.
        PlayTree t(c.kind);
        Named named;
        c.build(t, named);
        propagate(t.planner(), t.root);
        for (const auto& [name, want] : c.expected) {
            // `at` throws for a name the build function did not store, so a misspelt name cannot
            // go unnoticed.
            const Node& node = *named.at(name);
            EXPECT_EQ(describe(node.incomingCwvf) + ">" + describe(node.currentCwvf), want)
                << c.what << ": " << name;
        }
    }
}

TEST(PlayConfigPropagation, OneConfigurationForTheWholeProgram) {
    struct Case {
        const char* what;
        // Changes the two plays, which start out equal, before the passes run.
        std::function<void(Node&, Node&)> differ;
        bool uniform;
    };
    const std::vector<Case> cases = {
        {"equal plays", [](Node&, Node&) {}, true},
        {"only now differs", [](Node&, Node& b) { b.config.now = true; }, true},
        {"only hold differs at rate 0", [](Node&, Node& b) { b.config.hold = true; }, true},
        {"only hold differs at rate -1",
         [](Node& a, Node& b) {
             // Both plays stay below rate 1 because no rate node precedes them, and
             // equalConfigurations looks at `hold` only from rate 1 up.
             a.config.rate = b.config.rate = -1;
             b.config.hold = true;
         },
         true},
        {"only hold differs at rate 1",
         [](Node& a, Node& b) {
             a.config.rate = b.config.rate = 1;
             b.config.hold = true;
         },
         false},
        {"the marker bits differ", [](Node&, Node& b) { b.config.markerBits = 1; }, false},
    };
    for (const auto& c : cases) {
        // A target whose hold plays set the configuration like any other.
        PlayTree t(AwgDeviceType::vardel_qa);
        const auto first = playMask(t, 1);
        const auto second = playMask(t, 1);
        c.differ(*first, *second);
        t.body({first, second});
        Prefetch& planner = t.planner();
        propagate(planner, t.root);
        EXPECT_EQ(planner.uniformPlayConfig(), c.uniform) << c.what;
        // The first play stays the recorded one even where the second differs: globalCwvf then
        // only clears the uniform flag.
        EXPECT_EQ(planner.globalPlayConfigNode(), first) << c.what;
    }

    // Two plays at rate -1 behind a rate node of 3 take rate 3 and stay
    // uniform; the program's configuration is the first play's.
    PlayTree t(AwgDeviceType::vardel_qa);
    const auto first = playMask(t, 1, -1);
    const auto second = playMask(t, 1, -1);
    t.body({t.rate(3), first, second});
    Prefetch& planner = t.planner();
    propagate(planner, t.root);
    EXPECT_EQ(first->config.rate, 3);
    EXPECT_EQ(second->config.rate, 3);
    EXPECT_EQ(first->globalRate, 3);
    EXPECT_TRUE(planner.uniformPlayConfig());
    // This holds because optimizeCwvf resolves the rate of -1 before it hands the play to
    // globalCwvf; recorded earlier, the configuration would still say -1.
    EXPECT_EQ(planner.globalPlayConfig(), first->config);
    EXPECT_EQ(planner.globalPlayConfigNode(), first);

    // A program without plays has no configuration of its own.
    PlayTree none(AwgDeviceType::vardel_qa);
    none.body({none.setvar(1)});
    Prefetch& empty = none.planner();
    propagate(empty, none.root);
    EXPECT_FALSE(empty.uniformPlayConfig());
    // A mask of all ones is how globalCwvf recognises that no play has been recorded yet.
    EXPECT_EQ(empty.globalPlayConfig().channelMask, 0xFFFFFFFFu);
}

// Differing flags are an error only where a play, branch or loop could be reached before a
// setprecomp node settles them. setsPrecompFirst decides this for the chain after a branch, and
// for both the body of a loop and the chain after it.
TEST(PlayConfigPropagation, PrecompensationFlagsAfterBranchesAndLoops) {
    struct Case {
        const char* what;
        std::function<void(PlayTree&)> build;
        const char* error;  // nullptr: propagates
    };
    // The cases keep pointers into these two strings, so both must outlive the vector.
    const std::string branchError = errMsg[ErrorMessageT::MSG_195];
    const std::string loopError = errMsg[ErrorMessageT::MSG_196];
    const std::vector<Case> cases = {
        {"alternatives with different flags and a setprecomp right after the branch",
         [](PlayTree& t) {
             t.body({t.branch({PlayTree::seq({t.setprecomp(1), playMask(t, 1)}),
                               PlayTree::seq({t.setprecomp(2), playMask(t, 1)})}),
                     t.setprecomp(0), playMask(t, 1)});
         },
         nullptr},
        {"and without it",
         [](PlayTree& t) {
             t.body({t.branch({PlayTree::seq({t.setprecomp(1), playMask(t, 1)}),
                               PlayTree::seq({t.setprecomp(2), playMask(t, 1)})}),
                     playMask(t, 1)});
         },
         branchError.c_str()},
        {"nothing plays after the branch",
         [](PlayTree& t) {
             // The chain after the branch ends without a play, branch or loop, which
             // setsPrecompFirst accepts: nothing there would use the differing flags.
             t.body({t.branch({t.setprecomp(1), t.setprecomp(2)}), t.setvar(1)});
         },
         nullptr},
        {"a loop body that sets the flags first and a setprecomp after the loop",
         [](PlayTree& t) {
             t.body({t.loop(PlayTree::seq({t.setprecomp(1), playMask(t, 1)})), t.setprecomp(0),
                     playMask(t, 1)});
         },
         nullptr},
        {"a loop body that sets the flags first and a play after the loop",
         [](PlayTree& t) {
             // The body itself is fine, as it sets the flags before playing. The play behind the
             // loop is not: its flags would depend on whether the loop ran.
             t.body({t.loop(PlayTree::seq({t.setprecomp(1), playMask(t, 1)})), playMask(t, 1)});
         },
         loopError.c_str()},
        {"a loop body that plays before it sets the flags",
         [](PlayTree& t) {
             // The first iteration would play with the flags from before the loop and later ones
             // with 1, so the setprecomp after the loop does not help.
             t.body({t.loop(PlayTree::seq({playMask(t, 1), t.setprecomp(1)})), t.setprecomp(0),
                     playMask(t, 1)});
         },
         loopError.c_str()},
        {"a loop body that keeps the flags",
         [](PlayTree& t) {
             // The body leaves the flags at 1, as it found them, so the order of nodes is not
             // examined and the play after the loop is accepted.
             t.body({t.setprecomp(1), t.loop(PlayTree::seq({t.setprecomp(1), playMask(t, 1)})),
                     playMask(t, 1)});
         },
         nullptr},
    };
    for (const auto& c : cases) {
        PlayTree t(AwgDeviceType::vardel_qa);
        c.build(t);
        try {
            propagate(t.planner(), t.root);
            EXPECT_EQ(c.error, nullptr) << c.what;
        } catch (const RIZUZCompilerException& e) {
            // Ends the test on an unexpected exception, before the null pointer is compared as a
            // string.
            ASSERT_NE(c.error, nullptr) << c.what << ": " << e.what();
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
    }
}

// The configuration in force when each node is reached, as the walk that
// enters a changing loop body a second time computes it.
PlayConfig literalIncoming(const Prefetch& planner, Node* start, PlayConfig in) {
    PlayConfig current = in;
    for (Node* r = start; r != nullptr; r = r->next.get()) {
        r->incomingCwvf = current;
        if (r->type == Node::NodeType::play) {
            if (!planner.isTransparentPlay(*r)) {
                current = r->config;
            }
        } else if (r->type == Node::NodeType::table) {
            current = r->config;
        } else if (r->type == Node::NodeType::branch) {
            for (const auto& alternative : r->branches) {
                // A null alternative is harmless, as the loop then does not run. The result is
                // dropped because what a branch leaves was already merged by optimizeCwvf.
                literalIncoming(planner, alternative.get(), current);
            }
            current = r->currentCwvf;
        } else if (r->type == Node::NodeType::loop && r->loop) {
            const PlayConfig out = literalIncoming(planner, r->loop.get(), current);
            if (!equalConfigurations(out, current)) {
                // Overwrites what the first walk wrote in the body, so the last entry wins; `out`
                // still comes from the first. Each nested changing loop doubles the walks: five
                // levels can mean 32 for the innermost body.
                literalIncoming(planner, r->loop.get(), unknownPlayConfig());
            }
            if (r->loopBodyRunsAtLeastOnce) {
                current = out;
            } else if (!equalConfigurations(out, current)) {
                current = unknownPlayConfig();
            }
        }
    }
    return current;
}

// Compares the remembered loop outcomes of computeIncomingCwvf with the plain double walk on 200
// random trees. The sequence of mt19937 is fixed by the standard, so the seed in a failure message
// is enough to rebuild its tree.
TEST(PlayConfigPropagation, IncomingConfigurationsMatchTheWalkThatRevisitsLoopBodies) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        std::mt19937 random(seed);
        // On this kind hold plays at rate 0 leave the configuration alone, so the random `hold`
        // below covers both sorts of play.
        PlayTree t(AwgDeviceType::quensa);
        const auto build = [&](const auto& self, int depth) -> Node::Ptr {
            std::vector<Node::Ptr> nodes;
            const int count = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < count; ++i) {
                // Of eight values, 0 to 2 give a play, 3 and 4 a loop, 5 a branch and the rest a
                // setvar node. At depth 5 loops and branches become setvar nodes too, which ends
                // the recursion.
                const auto pick = random() % 8;
                if (pick < 3) {
                    // With just three masks, loop bodies often leave the configuration they were
                    // entered with, and often do not, so both paths are taken.
                    auto play = playMask(t, 1 + random() % 3);
                    play->config.hold = random() % 4 == 0;
                    nodes.push_back(play);
                } else if (pick < 5 && depth < 5) {
                    auto loop = t.loop(self(self, depth + 1));
                    loop->loopBodyRunsAtLeastOnce = random() % 2 == 0;
                    nodes.push_back(loop);
                } else if (pick < 6 && depth < 5) {
                    nodes.push_back(t.branch({self(self, depth + 1), self(self, depth + 1)}));
                } else {
                    // No setprecomp node is ever made, so the flags agree everywhere and
                    // optimizeCwvf has no reason to throw.
                    nodes.push_back(t.setvar(1));
                }
            }
            return PlayTree::seq(nodes);
        };
        t.body({build(build, 0)});
        Prefetch& planner = t.planner();
        propagate(planner, t.root);
        // Copied out first, because literalIncoming writes to the same incomingCwvf fields.
        std::vector<PlayConfig> fast;
        Node::walk(t.root, [&](Node& node) { fast.push_back(node.incomingCwvf); });
        literalIncoming(planner, t.root.get(), t.root->config);
        std::size_t i = 0;
        // The tree has not changed shape since the first walk, so position i is the same node in
        // both.
        Node::walk(t.root, [&](Node& node) {
            EXPECT_EQ(describe(node.incomingCwvf), describe(fast[i]))
                << "seed " << seed << ", node " << i;
            // The texts above make a failure readable but leave fields out; this compares the
            // configurations themselves.
            EXPECT_EQ(node.incomingCwvf, fast[i]) << "seed " << seed << ", node " << i;
            ++i;
        });
    }
}

}  // namespace
}  // namespace tarvek
