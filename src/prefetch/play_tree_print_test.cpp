/*
 * Pins the exact text Prefetch::print writes for a prepared play tree and checks that the caller's
 * stream format survives the call. PlayTree makes the nodes and gives out entry ids in creation
 * order, so the ids in the expected text depend on the order of the calls. The first test prints
 * after prepareTree, so its text holds loads and a setvar copy the test never made; the second
 * prints an unprepared chain.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "prefetch/prefetch.hpp"
#include "prefetch/testing/play_tree_fixture.hpp"

namespace tarvek {
namespace {

using testing::PlayTree;

TEST(PlayTreePrint, PrintsThePreparedTree) {
    PlayTree t;  // entry ids: the root 0, then in the order made here
    const auto rate = t.rate(3);            // 1
    const auto a = t.play("a");             // 2
    const auto b = t.play("b");             // 3
    const auto setvar = t.setvar(7);        // 4
    const auto loop = t.loop(setvar);       // 5
    const auto branch = t.branch({b, loop});  // 6
    const auto lock = t.lock("a");          // 7
    const auto unlock = t.unlock("a");      // 8
    t.body({rate, a, branch, lock, unlock});
    // A rate of 10 prints as a, in hex, while precompFlags 12 stays 12, in decimal. The asmId 26
    // given to the unlock does not show in its line.
    a->config.suppress = 5;
    a->config.rate = 10;
    a->config.precompFlags = 12;
    unlock->asmId = 26;
    Prefetch& planner = t.planner();
    // Registers print in hex, so 100 and 101 appear as R64 and R65. The setvar shows twice because
    // a copy now heads the loop body.
    planner.prepareTree(t.root);  // registers 100 (a) and 101 (b)

    std::ostringstream out;
    planner.print(out);
    EXPECT_EQ(out.str(),
              "[       0]load asmID 0\n"
              "[       0]rate 3\n"
              "[       0]load a (1) with R64 asmID 2 pointing to asmID 2 (0,0)\n"
              "[       5]play a (1) (load-asmID 2) with R64 asmID 2 rate a globalRate ffffffff "
              "precompFlags 12\n"
              "[       0]branch\n"
              "[       0]  load b (1) with R65 asmID 3 pointing to asmID 3 (0,0)\n"
              "[       0]  play b (1) (load-asmID 3) with R65 asmID 3 rate 0 globalRate ffffffff "
              "precompFlags 0\n"
              "          branch\n"
              "[       0]  loop\n"
              "[       0]    setvar  R7 asmID 4\n"
              "[       0]    setvar  R7 asmID 4\n"
              "[       0]lock a\n"
              "[       0]unlock a\n");
}

TEST(PlayTreePrint, KeepsTheStreamFormat) {
    PlayTree t;
    // The rate 4 behind this node would show in the output if the walk went on.
    auto odd = std::make_shared<Node>(static_cast<Node::NodeType>(3), 26, 1);
    t.body({t.rate(26), odd, t.rate(4)});
    std::ostringstream out;
    out << std::left << std::setfill('*');
    const auto flags = out.flags();
    // Rate 26 reads 1a because the print switches to hex, and depth 3 gives the three blanks after
    // the bracket.
    t.planner().print(out, t.root->next, 3);
    // A kind the print does not know ends its part of the tree.
    EXPECT_EQ(out.str(), "[       0]   rate 1a\n[       0]   ");
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.fill(), '*');
    // Left alignment, the fill and the decimal base must all be back: a leftover hex base would
    // give 1a** here.
    out << std::setw(4) << 26;
    EXPECT_EQ(out.str().substr(out.str().size() - 4), "26**");
}

}  // namespace
}  // namespace tarvek
