/*
 * Checks the word PlayConfig packs, then Node's naming, numbering, tree edits, cloning, walking
 * and destruction. The edit tests build small trees by hand, setting the owning link and the
 * child's weak parent separately, run one edit, then compare the links and often let
 * parentsConsistent check the whole tree. Node numbers come from a counter kept per thread, so
 * tests compare them relative to each other or put the counter back afterwards. The last test and
 * the nested-loop removal use very deep trees, which recursive code would be likely to fail on.
 */
#include "asm/node.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

using T = Node::NodeType;
using Ptr = Node::Ptr;

// Allocates with make_shared instead of the pool behind Node::make. The node has no links, so a
// test that needs a parent must set it itself.
Ptr make(T type = T::play, std::int32_t asmId = 0, std::int32_t devices = 1) {
    return std::make_shared<Node>(type, asmId, devices);
}

// Every link of the tree below root points back at its holder.
::testing::AssertionResult parentsConsistent(const Ptr& root) {
    std::string fault;
    Node::walk(root, [&](Node& node) {
        const auto check = [&](const Ptr& child, const char* link) {
            // The visitor gets a reference, so raw addresses are compared. A parent that was never
            // set or has expired locks to null and counts as a fault too. The parent of root
            // itself is not checked.
            if (child && child->parent.lock().get() != &node) {
                // Faults are gathered instead of stopping at the first, so one failure shows every
                // wrong link of the tree.
                fault += "node " + std::to_string(child->nodeId) + " in " + link + " of node " +
                         std::to_string(node.nodeId) + "; ";
            }
        };
        check(node.next, "next");
        check(node.loop, "loop");
        for (const auto& b : node.branches) {
            check(b, "branches");
        }
    });
    if (fault.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "wrong parent: " << fault;
}

// a -> b -> c ... through `next`, each child's parent set.
std::vector<Ptr> chain(std::size_t n, T type = T::play) {
    std::vector<Ptr> nodes;
    for (std::size_t i = 0; i < n; ++i) {
        // The asmId equals the position, so chain(4) carries 0 to 3 and the Swap test can tell
        // whose program position a node took.
        nodes.push_back(make(type, static_cast<std::int32_t>(i)));
        if (i > 0) {
            nodes[i - 1]->next = nodes[i];
            nodes[i]->parent = nodes[i - 1];
        }
    }
    return nodes;
}

// The words show the layout: two bits of channel mask at the bottom, four bits of rate from bit 2,
// suppress from bit 6, marker bits from bit 24, trigger from bit 28 and precompensation from bit
// 30. A rate of 20 keeps only its low four bits, 4, which gives 4 << 2 | 3 = 0x13.
TEST(PlayConfig, PlayWord) {
    struct Case {
        const char* what;
        PlayConfig config;
        // Counts only when the configuration's own rate is negative: with a default of 3 the word
        // is 3 << 2 | 3 = 0x0F. If both are negative, 0x00400000 is set and the rate field stays
        // zero.
        std::int32_t defaultRate;
        std::uint32_t word;
    };
    // Starts from a default PlayConfig, so each case states only the fields in which it differs.
    const auto with = [](auto edit) {
        PlayConfig c;
        edit(c);
        return c;
    };
    const Case cases[] = {
        {"defaults", {}, -1, 0x00000003},
        {"rate and default rate negative", with([](PlayConfig& c) { c.rate = -1; }), -1,
         0x00400003},
        {"negative rate takes the default", with([](PlayConfig& c) { c.rate = -1; }), 3,
         0x0000000F},
        {"hold", with([](PlayConfig& c) { c.hold = true; }), -1, 0x00809F01},
        {"hold ignores mask and suppress", with([](PlayConfig& c) {
             // Neither value leaves a trace: the word is the same as for hold alone.
             c.hold = true;
             c.channelMask = 2;
             c.suppress = 5;
         }),
         -1, 0x00809F01},
        {"dummy", with([](PlayConfig& c) {
             // The mask of 2 is ignored; the low bits read 1 under a dummy.
             c.dummy = true;
             c.channelMask = 2;
         }),
         -1, 0x00800001},
        {"every field", with([](PlayConfig& c) {
             // Mask 3 and rate 2 give 0x0B, four channels add 0x00300000, marker bits 5 add
             // 0x05000000 and trigger 1 adds 0x10000000, together 0x1530000B.
             c.channelMask = 3;
             c.is4Channel = true;
             c.rate = 2;
             c.markerBits = 5;
             c.trigger = 1;
         }),
         -1, 0x1530000B},
        {"four channels under a dummy", with([](PlayConfig& c) {
             // With a dummy, four channels add only 0x00200000, not the 0x00300000 of the case
             // before; 0x00800000 and the low 1 come from the dummy.
             c.channelMask = 2;
             c.is4Channel = true;
             c.dummy = true;
         }),
         -1, 0x00A00001},
        {"rate loses high bits", with([](PlayConfig& c) { c.rate = 20; }), -1, 0x00000013},
        {"suppress field", with([](PlayConfig& c) {
             // 0x3FFF << 6 is 0x000FFFC0, which fills the field exactly; the unresolved rate adds
             // 0x00400000.
             c.channelMask = 0;
             c.rate = -1;
             c.suppress = 0x3FFF;
         }),
         -1, 0x004FFFC0},
        {"precompensation on top", with([](PlayConfig& c) { c.precompFlags = 3; }), 0, 0xC0000003},
        {"oversized fields are cut", with([](PlayConfig& c) {
             // Each field is cut to its own width: marker bits give 0x0F000000, trigger 0x30000000
             // and suppress 0x000FFFC0. Without the cut they would spill into their neighbours,
             // such as the precompensation bits at the top.
             c.markerBits = 0xFFFFFFFF;
             c.trigger = 0xFFFFFFFF;
             c.suppress = 0xFFFFFFFF;
         }),
         0, 0x3F0FFFC3},
        {"now takes no part", with([](PlayConfig& c) { c.now = true; }), -1, 0x00000003},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.config.encodeCwvf(c.defaultRate), c.word) << c.what;
    }
}

TEST(Node, TypeNames) {
    const std::pair<T, const char*> names[] = {
        {T::load, "load"},
        {T::play, "play"},
        {T::branch, "branch"},
        {T::loop, "loop"},
        {T::setvar, "setvar"},
        {T::rate, "rate"},
        {T::lock, "lock"},
        {T::unlock, "unlock"},
        {T::sync_baltor, "sync_baltor"},
        {T::table, "table"},
        {T::setprecomp, "setprecomp"},
        {T::sync_quensa, "sync_quensa"},
        {T::plainload, "plainload"},
        {T::awg_ready, "awg_ready"},
    };
    for (const auto& [type, name] : names) {
        EXPECT_EQ(Node::type2str(type), name);
        EXPECT_EQ(Node::str2type(name), type);
    }
    // 3 is load and play combined, while 1024 and 2048 lie in the gap between table and
    // setprecomp; none of them equals a single named kind.
    EXPECT_EQ(Node::type2str(static_cast<T>(3)), "unknown");
    EXPECT_EQ(Node::type2str(static_cast<T>(1024)), "unknown");
    EXPECT_EQ(Node::type2str(static_cast<T>(2048)), "unknown");
    // "unknown" is only an output of type2str, not a name, and the lookup is case-sensitive.
    EXPECT_THROW(Node::str2type("unknown"), std::out_of_range);
    EXPECT_THROW(Node::str2type("Play"), std::out_of_range);
}

TEST(Node, ConstructionDefaultsAndNumbers) {
    const auto a = make(T::play, 12, 3);
    const auto b = make(T::load, 13, 3);
    // Compared relative to a, because tests that ran earlier on this thread may have moved the
    // counter.
    EXPECT_EQ(b->nodeId, a->nodeId + 1);
    EXPECT_EQ(Node::idCounter(), b->nodeId + 1);
    EXPECT_EQ(a->asmId, 12);
    EXPECT_EQ(a->wavesPerDev.size(), 3u);
    for (const auto& w : a->wavesPerDev) {
        EXPECT_FALSE(w.has_value());
    }
    EXPECT_EQ(a->deviceIndex, -1);
    EXPECT_EQ(a->tableIndex, -1);
    EXPECT_EQ(a->globalRate, -1);
    EXPECT_EQ(a->length, 0);
    EXPECT_FALSE(a->indexOffsetReg.isValid());
    EXPECT_FALSE(a->lengthReg.isValid());
    EXPECT_EQ(a->config, PlayConfig{});
    // The default mask has all bits set; encoding keeps two of them, hence the 3 in the default
    // word of PlayWord.
    EXPECT_EQ(a->config.channelMask, 0xFFFFFFFFu);
    EXPECT_EQ(a->toString(), "Node (asm id 12, type play)");
    // The count is raised to zero before it becomes a size; converted directly, -4 would ask for
    // an enormous list.
    EXPECT_TRUE(make(T::play, 0, -4)->wavesPerDev.empty());

    // The reader's constructor keeps the numbers it is given.
    const auto before = Node::idCounter();
    const auto read = std::make_shared<Node>(
        500, 7, std::vector<std::optional<std::string>>{"w"}, 0, T::table, PlayConfig{},
        PlayConfig{}, PlayConfig{}, AsmRegister(3), 16, AsmRegister(-1), 2, nullptr,
        std::vector<Ptr>{}, nullptr, Node::WeakPtr{}, -1, 0, false, false, 0);
    EXPECT_EQ(read->nodeId, 500);
    EXPECT_EQ(Node::idCounter(), before);
}

TEST(Node, IdCounterWrapsAndIsPerThread) {
    // The counter outlives the test on this thread, so its value is kept here and put back at the
    // end.
    const auto saved = Node::idCounter();
    Node::resetIdCounter(std::numeric_limits<std::int32_t>::max());
    const auto a = make();
    const auto b = make();
    EXPECT_EQ(a->nodeId, std::numeric_limits<std::int32_t>::max());
    // The counter is unsigned inside: after 0x7FFFFFFF comes 0x80000000, which reads as the
    // smallest int32.
    EXPECT_EQ(b->nodeId, std::numeric_limits<std::int32_t>::min());

    Node::resetIdCounter(100);
    std::int32_t otherThreadFirst = -1;
    // A new thread starts with its own counter at 0, although this one stands at 100, and its node
    // does not use up a number here. The join comes before the result is read.
    std::thread([&] { otherThreadFirst = make()->nodeId; }).join();
    EXPECT_EQ(otherThreadFirst, 0);
    EXPECT_EQ(make()->nodeId, 100);
    Node::resetIdCounter(saved);
}

TEST(Node, WavesAtDevices) {
    const auto n = make(T::play, 0, 3);
    // deviceIndex starts at -1, which means no current device and gives no name instead of an
    // error.
    EXPECT_FALSE(n->waveAtCurrentDeviceIndex().has_value());
    n->deviceIndex = 1;
    // Index 1 is in range, but its entry has no name yet, so the result is again none.
    EXPECT_FALSE(n->waveAtCurrentDeviceIndex().has_value());
    n->wavesPerDev.set(1, "w1");
    n->wavesPerDev.set(2, "w2");
    EXPECT_EQ(n->waveAtCurrentDeviceIndex(), "w1");
    // Three devices have the indices 0 to 2, so 3 is the first that throws.
    n->deviceIndex = 3;
    EXPECT_THROW(n->waveAtCurrentDeviceIndex(), std::out_of_range);
    const auto valid = n->allValidWaves();
    // The unnamed entry of device 0 is left out, so positions here are no longer device indices:
    // device 1's wave is at 0.
    ASSERT_EQ(valid.size(), 2u);
    EXPECT_EQ(valid[0], "w1");
    EXPECT_EQ(valid[1], "w2");
}

TEST(NodeEdit, RemoveFromChains) {
    {  // middle of first, middle, last
        auto n = chain(3);
        Node::remove(n[1]);
        EXPECT_EQ(n[0]->next, n[2]);
        EXPECT_EQ(n[2]->parent.lock(), n[0]);
        EXPECT_EQ(n[1]->next, nullptr);
        EXPECT_EQ(n[1]->parent.lock(), n[0]);  // kept
        EXPECT_TRUE(parentsConsistent(n[0]));
    }
    {  // last
        auto n = chain(3);
        // With no successor, the parent's link is simply emptied.
        Node::remove(n[2]);
        EXPECT_EQ(n[1]->next, nullptr);
        EXPECT_TRUE(parentsConsistent(n[0]));
    }
    {  // parent gone: only the node's own next is emptied
        auto n = chain(3);
        // Destroys the first node. The vector still holds n[1], so the destructor drops its
        // reference without taking n[1]'s links apart.
        n[0].reset();
        Node::remove(n[1]);
        EXPECT_EQ(n[1]->next, nullptr);
        EXPECT_EQ(n[2]->parent.lock(), n[1]);  // untouched
    }
    Node::remove(nullptr);  // nothing happens
}

TEST(NodeEdit, RemoveFromLoopsAndBranches) {
    {  // first node of a loop body X, Y
        const auto loop = make(T::loop);
        const auto after = make();
        auto body = chain(2);
        loop->loop = body[0];
        body[0]->parent = loop;
        loop->next = after;
        after->parent = loop;
        // The loop's next is not body[0], so updateParent goes on to its loop link and puts
        // body[1] there; the node after the loop is untouched.
        Node::remove(body[0]);
        EXPECT_EQ(loop->loop, body[1]);
        EXPECT_EQ(loop->next, after);
        EXPECT_TRUE(parentsConsistent(loop));
    }
    {  // an alternative without successor leaves the list
        const auto branch = make(T::branch);
        const auto a = make(), b = make(), c = make();
        for (const auto& alt : {a, b, c}) {
            branch->branches.push_back(alt);
            alt->parent = branch;
        }
        // An empty replacement erases the entry, so c moves up to index 1.
        Node::remove(b);
        ASSERT_EQ(branch->branches.size(), 2u);
        EXPECT_EQ(branch->branches[0], a);
        EXPECT_EQ(branch->branches[1], c);
        EXPECT_TRUE(parentsConsistent(branch));
    }
    {  // removing a loop node takes the first node of its body along
        const auto head = make(T::load);
        const auto loop = make(T::loop);
        const auto after = make();
        auto body = chain(3);
        head->next = loop;
        loop->parent = head;
        loop->loop = body[0];
        body[0]->parent = loop;
        loop->next = after;
        after->parent = loop;
        Node::remove(loop);
        EXPECT_EQ(head->next, after);
        EXPECT_EQ(after->parent.lock(), head);
        // Only the first body node is taken out; body[1] moves up and body[2] still follows it
        // under the detached loop.
        EXPECT_EQ(loop->loop, body[1]);
        EXPECT_EQ(body[0]->next, nullptr);
        EXPECT_TRUE(parentsConsistent(head));
    }
    {  // removing a branch node takes every alternative out, leaving empty places
        const auto head = make(T::load);
        const auto branch = make(T::branch);
        auto alt1 = chain(2);
        const auto alt2 = make();
        head->next = branch;
        branch->parent = head;
        branch->branches = {alt1[0], alt2};
        alt1[0]->parent = branch;
        alt2->parent = branch;
        // Each alternative is moved out of the list before it is unlinked, so updateParent no
        // longer finds it there. That is why the list keeps two empty places, and why alt1[1] does
        // not take the place of alt1[0].
        Node::remove(branch);
        EXPECT_EQ(head->next, nullptr);
        ASSERT_EQ(branch->branches.size(), 2u);
        EXPECT_EQ(branch->branches[0], nullptr);
        EXPECT_EQ(branch->branches[1], nullptr);
        EXPECT_EQ(alt1[0]->next, nullptr);
    }
}

TEST(NodeEdit, RemoveDeeplyNestedLoopsWithoutRecursion) {
    // Every loop body starts with the next loop, 200,000 levels deep.
    const auto root = make(T::load);
    Ptr holder = root;
    for (int i = 0; i < 200000; ++i) {
        const auto loop = make(T::loop);
        // The root is a load, so the first loop hangs on its next; each later loop becomes the
        // body of the one before.
        if (holder == root) {
            root->next = loop;
        } else {
            holder->loop = loop;
        }
        loop->parent = holder;
        holder = loop;
    }
    const Ptr first = root->next;
    // Each level leaves one pending step on the explicit stack while the next body is handled, so
    // the depth costs heap memory instead of 200,000 call frames.
    Node::remove(first);
    EXPECT_EQ(root->next, nullptr);
    EXPECT_EQ(first->loop, nullptr);  // its body's first node was removed as well
}

TEST(NodeEdit, UpdateParent) {
    const auto branch = make(T::branch);
    const auto a = make(), b = make(), x = make();
    branch->branches = {a, b};
    // a and b have no parent set, which does not matter: updateParent looks only at the links of
    // the parent it is given.
    Node::updateParent(branch, b, x);
    EXPECT_EQ(branch->branches[1], x);
    EXPECT_EQ(x->parent.lock(), branch);
    Node::updateParent(branch, make(), x);  // not a child: links unchanged, parent still set
    EXPECT_EQ(branch->branches.size(), 2u);
    // An empty next counts as equal to an empty old child.
    const auto plain = make();
    const auto y = make();
    // Swap relies on this when b has no successor: replacing the empty next of b then attaches a
    // there.
    Node::updateParent(plain, nullptr, y);
    EXPECT_EQ(plain->next, y);
    EXPECT_EQ(y->parent.lock(), plain);
    Node::updateParent(nullptr, a, y);  // no parent: nothing
    // A loop node's body.
    const auto loop = make(T::loop);
    loop->next = a;
    loop->loop = b;
    Node::updateParent(loop, b, x);
    EXPECT_EQ(loop->loop, x);
    EXPECT_EQ(loop->next, a);
}

TEST(NodeEdit, InsertBefore) {
    const auto loop = make(T::loop);
    auto body = chain(2);
    loop->loop = body[0];
    body[0]->parent = loop;
    const auto n = make(T::load);
    // The parent holds body[0] in its loop link, so the new node must land there and not in the
    // loop's next.
    body[0]->insertBefore(n);
    EXPECT_EQ(loop->loop, n);
    EXPECT_EQ(n->next, body[0]);
    EXPECT_EQ(body[0]->parent.lock(), n);
    EXPECT_TRUE(parentsConsistent(loop));

    // No shared pointer owns a node on the stack, so shared_from_this throws before m is touched.
    Node unowned(T::play, 0, 1);
    const auto m = make();
    EXPECT_THROW(unowned.insertBefore(m), std::bad_weak_ptr);
    EXPECT_EQ(m->next, nullptr);
    // body[1] has an owner, so this call gets as far as the check for an empty argument, which
    // still precedes any change of links.
    EXPECT_THROW(body[1]->insertBefore(nullptr), std::invalid_argument);
    EXPECT_EQ(body[0]->next, body[1]);
}

TEST(NodeEdit, Swap) {
    {  // P, a, b, N -> P, b, a, N
        auto n = chain(4);
        // Three replacements do the work: b takes a's place under P, a takes N's place under b,
        // and N takes b's place under a. The third finds b because a's next still points at it.
        Node::swap(n[1], n[2]);
        EXPECT_EQ(n[0]->next, n[2]);
        EXPECT_EQ(n[2]->next, n[1]);
        EXPECT_EQ(n[1]->next, n[3]);
        EXPECT_EQ(n[2]->parent.lock(), n[0]);
        EXPECT_EQ(n[1]->parent.lock(), n[2]);
        EXPECT_EQ(n[3]->parent.lock(), n[1]);
        EXPECT_EQ(n[2]->asmId, 1);  // takes a's program position
        EXPECT_TRUE(parentsConsistent(n[0]));
    }
    {  // links passed by reference from the tree itself
        auto n = chain(3);
        // Both arguments refer to links that the swap overwrites; without its own copies, a and b
        // would change halfway through.
        Node::swap(n[0]->next, n[0]->next->next);
        EXPECT_EQ(n[0]->next, n[2]);
        EXPECT_EQ(n[2]->next, n[1]);
        EXPECT_TRUE(parentsConsistent(n[0]));
    }
    {  // not connected: throws, nothing changes
        auto n = chain(3);
        try {
            // The parent of n[2] is n[1], and only a direct child may be swapped.
            Node::swap(n[0], n[2]);
            ADD_FAILURE();
        } catch (const RIZUZCompilerException& e) {
            EXPECT_STREQ(e.what(), "prefetch Error: tried to swap two not connected nodes");
        }
        EXPECT_EQ(n[0]->next, n[1]);
        EXPECT_EQ(n[1]->next, n[2]);
        EXPECT_THROW(Node::swap(n[0], make()), RIZUZCompilerException);
        // n[0] has no parent, so comparing its parent with an empty a would match; the separate
        // check for empty arguments is what throws here.
        EXPECT_THROW(Node::swap(nullptr, n[0]), RIZUZCompilerException);
        EXPECT_THROW(Node::swap(n[0], nullptr), RIZUZCompilerException);
    }
    {  // a loop held by a node with asmId 12: b gets 12; a non-positive anchor changes nothing
        // The search for a program position skips the loop, so its 30 is never used, and stops at
        // the holder. 12 is taken over, but 0 is not positive and b keeps 40.
        for (const std::int32_t anchorId : {12, 0}) {
            const auto holder = make(T::play, anchorId);
            const auto loop = make(T::loop, 30);
            const auto b = make(T::play, 40);
            holder->next = loop;
            loop->parent = holder;
            loop->next = b;
            b->parent = loop;
            Node::swap(loop, b);
            EXPECT_EQ(b->asmId, anchorId > 0 ? anchorId : 40);
            EXPECT_EQ(holder->next, b);
            EXPECT_EQ(b->next, loop);
            EXPECT_TRUE(parentsConsistent(holder));
        }
    }
    {  // b first in a's loop body: b moves in front, N becomes the body
        const auto head = make(T::load, 5);
        const auto loop = make(T::loop, 6);
        auto body = chain(2);
        head->next = loop;
        loop->parent = head;
        loop->loop = body[0];
        body[0]->parent = loop;
        // b sits in the loop link rather than in next, so the same three replacements put body[1]
        // into the loop body.
        Node::swap(loop, body[0]);
        EXPECT_EQ(head->next, body[0]);
        EXPECT_EQ(body[0]->next, loop);
        EXPECT_EQ(loop->loop, body[1]);
        // The position comes from the head, 5, because the loop with its 6 is passed over.
        EXPECT_EQ(body[0]->asmId, 5);
        EXPECT_TRUE(parentsConsistent(head));
    }
    {  // b an alternative of a without successor: erased from the list
        const auto head = make(T::load);
        const auto branch = make(T::branch);
        const auto alt = make();
        head->next = branch;
        branch->parent = head;
        branch->branches = {alt};
        alt->parent = branch;
        // alt has no successor, so the branch goes into its empty next, and the last replacement,
        // with an empty node, erases alt from the alternatives.
        Node::swap(branch, alt);
        EXPECT_EQ(head->next, alt);
        EXPECT_EQ(alt->next, branch);
        EXPECT_TRUE(branch->branches.empty());
        EXPECT_TRUE(parentsConsistent(head));
    }
}

TEST(NodeEdit, LastAndClone) {
    auto n = chain(3);
    EXPECT_EQ(Node::last(n[0]), n[2]);
    EXPECT_EQ(Node::last(n[2]), n[2]);
    EXPECT_EQ(Node::last(nullptr), nullptr);

    const auto load = make(T::load, 9, 2);
    load->deviceIndex = 1;
    load->wavesPerDev.set(1, "w");
    load->play = {n[0], n[1]};
    load->indexOffsetReg = AsmRegister(4);
    load->lengthReg = AsmRegister(5);
    load->trig = 3;
    // This and the next three fields get values other than their defaults, so that a clone copying
    // them by mistake would be noticed below.
    load->length = 77;
    load->tableIndex = 2;
    load->globalRate = 4;
    load->config.rate = 3;
    load->next = n[2];
    load->parent = n[1];
    const auto copy = load->clone();
    // clone goes through Node::make, so the copy draws a new number from the counter.
    EXPECT_NE(copy->nodeId, load->nodeId);
    EXPECT_EQ(copy->type, T::load);
    EXPECT_EQ(copy->asmId, 9);
    EXPECT_EQ(copy->deviceIndex, 1);
    EXPECT_EQ(copy->wavesPerDev, load->wavesPerDev);
    ASSERT_EQ(copy->play.size(), 2u);
    // The play list is weak: the copy refers to the same play nodes and neither duplicates them
    // nor keeps them alive.
    EXPECT_EQ(copy->play[1].lock(), n[1]);
    EXPECT_EQ(copy->indexOffsetReg, AsmRegister(4));
    EXPECT_EQ(copy->lengthReg, AsmRegister(5));
    EXPECT_EQ(copy->trig, 3);
    // Not copied: links, configurations, length, table index, global rate.
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->parent.lock(), nullptr);
    EXPECT_EQ(copy->length, 0);
    EXPECT_EQ(copy->tableIndex, -1);
    EXPECT_EQ(copy->globalRate, -1);
    EXPECT_EQ(copy->config, PlayConfig{});
}

TEST(Node, WalkOrder) {
    const auto root = make(T::load, 0);
    const auto branch = make(T::branch, 1);
    const auto alt1 = make(T::play, 2), alt2 = make(T::play, 3);
    const auto loop = make(T::loop, 4);
    const auto body = make(T::play, 5);
    const auto tail = make(T::play, 6);
    root->next = branch;
    // asmIds are numbered in the expected order. The walk pushes the successor first and the
    // alternatives in reverse, so alt1 is popped before alt2 and the loop after both; the empty
    // place is skipped. Parents are left unset because the walk does not use them.
    branch->branches = {alt1, nullptr, alt2};
    branch->next = loop;
    loop->loop = body;
    loop->next = tail;
    std::vector<std::int32_t> order;
    Node::walk(root, [&](Node& n) { order.push_back(n.asmId); });
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // An empty root gives no visits at all.
    Node::walk(nullptr, [&](Node&) { ADD_FAILURE(); });
}

TEST(Node, MillionNodeChainBuiltClonedWalkedAndDestroyed) {
    constexpr std::size_t kLength = 1000000;
    const auto buildCopy = [](const Ptr& from) {
        Ptr head = from->clone();
        Node* tail = head.get();
        // Follows next only, which is enough for a plain chain. clone copies no links, so both
        // directions are rebuilt for each copy.
        for (Node* n = from->next.get(); n; n = n->next.get()) {
            Ptr copy = n->clone();
            // The raw tail pointer stays valid because head owns the chain; shared_from_this turns
            // it into the pointer that the weak parent needs.
            copy->parent = tail->shared_from_this();
            tail->next = std::move(copy);
            tail = tail->next.get();
        }
        return head;
    };
    Ptr head = make(T::load);
    Node* tail = head.get();
    for (std::size_t i = 1; i < kLength; ++i) {
        auto n = std::make_shared<Node>(T::play, static_cast<std::int32_t>(i), 1);
        n->parent = tail->shared_from_this();
        // Moving leaves the chain as the only owner. The destructor takes a node's links over only
        // at a use count of one, so this is the case it must handle for the whole length.
        tail->next = std::move(n);
        tail = tail->next.get();
    }
    Ptr copy = buildCopy(head);
    std::size_t count = 0;
    Node::walk(copy, [&](Node&) { ++count; });
    EXPECT_EQ(count, kLength);
    // The chain numbers its nodes from 0 and clone keeps the asmId, so the last copy has 999,999.
    EXPECT_EQ(Node::last(copy)->asmId, static_cast<std::int32_t>(kLength - 1));
    // Each node gives up its next before it goes, so the list of pending nodes holds one link at a
    // time and no destructor nests along the chain.
    head.reset();
    copy.reset();

    // The same depth through loop bodies and alternatives.
    Ptr root = make(T::loop);
    Node* holder = root.get();
    // Makes 200,000 levels in which loops and branches alternate: odd steps add a branch as a loop
    // body, even steps a loop as the only alternative of a branch.
    for (std::size_t i = 1; i < kLength / 5; ++i) {
        auto n = make(i % 2 ? T::branch : T::loop);
        // Taken before the move below empties n.
        Node* raw = n.get();
        if (holder->type == T::loop) {
            holder->loop = std::move(n);
        } else {
            holder->branches.push_back(std::move(n));
        }
        holder = raw;
    }
    // Destruction now runs through loop and branches instead of next, the other two links the
    // destructor has to flatten.
    root.reset();
}

}  // namespace
}  // namespace tarvek
