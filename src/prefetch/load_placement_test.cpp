// Load placement: every load at the program start when the waveforms fit,
// the start node of each kind, the warning and the movement of loads when
// they do not, the overflow message of the targets that hold every waveform
// at once, and loads in front of sync nodes.

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "foundation/stack_test_support.hpp"

#include "prefetch/prefetch.hpp"
#include "prefetch/testing/play_tree_fixture.hpp"

namespace tarvek {
namespace {

using testing::PlayTree;

// Waves of 64 samples take 128 bytes: three of them do not fit into 256.
constexpr std::uint32_t kSmallMemory = 256;

// placeLoads picks this text for quensa with two or more devices and the other one for the rest,
// so a case's expected warning also checks which branch of isGroupedTavik it took.
const std::string kWarningGroup = errMsg[ErrorMessageT::MSG_49];
const std::string kWarning = errMsg[ErrorMessageT::MSG_50];

// Each case runs the whole placement through place() and compares the printed tree. The warnings
// column also gives the expected loadsAtFront(), because placeLoads sets that flag in the one
// branch that leaves out the warning.
TEST(LoadPlacement, WhereTheLoadsGo) {
    struct Case {
        const char* what;
        AwgDeviceType kind;
        std::int32_t devices;
        std::uint32_t memory;  // 0: the kind's own
        std::function<void(PlayTree&)> build;
        std::string shape;
        std::vector<std::string> warnings;
    };
    // Three waves of 128 bytes need 384 bytes: they go to the front with the kind's own memory and
    // stay with their plays when the case sets 256.
    const auto threeWaves = [](PlayTree& t) { t.body({t.play("a"), t.play("b"), t.play("c")}); };
    const std::vector<Case> cases = {
        {"waveforms that fit are loaded once each at the start, in first-use order",
         AwgDeviceType::vardel_sg,
         1,
         0,
         [](PlayTree& t) {
             // Front loads follow the order of the used names, which puts d before c here: the
             // last alternative of a branch comes first. The second play of a adds no load, since
             // its own load hands it to the one at the front.
             t.body({t.play("a"), t.loop(t.play("b")), t.play("a"),
                     t.branch({t.play("c"), t.play("d")})});
         },
         "load(a) load(b) load(d) load(c) awg_ready play(a) loop{play(b)} play(a) "
         "branch{play(c)|play(d)}",
         {}},
        {"a grouped Tavik starts with sync_quensa",
         AwgDeviceType::quensa,
         2,
         0,
         [](PlayTree& t) {
             // moveLoadsToFront makes loads for one device, the one at deviceIndex (0 if that is
             // negative), so b, the wave of the other device, gets no load in this tree.
             t.body({t.playOn({"a", "b"})});
         },
         "load(a) sync_quensa play(a)",
         {}},
        {"a single Tavik starts with awg_ready",
         AwgDeviceType::quensa,
         1,
         0,
         threeWaves,
         "load(a) load(b) load(c) awg_ready play(a) play(b) play(c)",
         {}},
        {"kind 8 starts with awg_ready",
         AwgDeviceType::vardel_qa,
         1,
         0,
         threeWaves,
         "load(a) load(b) load(c) awg_ready play(a) play(b) play(c)",
         {}},
        {"kind 32 starts with awg_ready",
         AwgDeviceType::vardel_qc_sg,
         1,
         0,
         threeWaves,
         "load(a) load(b) load(c) awg_ready play(a) play(b) play(c)",
         {}},
        {"kind 1 has no start node",
         AwgDeviceType::baltor,
         1,
         0,
         threeWaves,
         "load(a) load(b) load(c) play(a) play(b) play(c)",
         {}},
        {"kind 64 has no start node",
         AwgDeviceType::vardel_li,
         1,
         0,
         threeWaves,
         "load(a) load(b) load(c) play(a) play(b) play(c)",
         {}},
        {"a load that serves no play is loaded at the start too",
         AwgDeviceType::vardel_sg,
         1,
         0,
         [](PlayTree& t) {
             // x is listed among the used waveforms although nothing plays it, so it gets a front
             // load. The load written here is then found by the walk and taken out, handing over
             // an empty list of plays; the dummy prints as a bare "play".
             t.body({t.dummy(32), t.load("x"), t.play("a")});
         },
         "load(x) load(a) awg_ready play play(a)",
         {}},
        {"a program without waveforms gets the start node alone",
         AwgDeviceType::vardel_sg,
         1,
         0,
         [](PlayTree& t) { t.body({t.dummy(32)}); },
         "awg_ready play",
         {}},
        {"waveforms that do not fit stay with their plays; the start node follows the root",
         AwgDeviceType::vardel_qa,
         1,
         kSmallMemory,
         threeWaves,
         "awg_ready load(a) play(a) load(b) play(b) load(c) play(c)",
         {kWarning}},
        {"a grouped Tavik whose waveforms do not fit is warned about the sync",
         AwgDeviceType::quensa,
         2,
         kSmallMemory,
         [](PlayTree& t) {
             // The required memory is the largest sum of one device, not the total: a, b and c
             // take 384 bytes and x, y and z another 384, so 384 is compared with 256, not 768.
             t.body({t.playOn({"a", "x"}), t.playOn({"b", "y"}), t.playOn({"c", "z"})});
         },
         "sync_quensa load(a) play(a) load(b) play(b) load(c) play(c)",
         {kWarningGroup}},
        {"the warning comes once however many loads there are",
         AwgDeviceType::vardel_qa,
         1,
         kSmallMemory,
         [](PlayTree& t) {
             // The six plays use three different waveforms, so 384 bytes are needed and the loads
             // stay distributed. The warning is given in placeLoads before optimize walks the
             // tree, not per load, hence a single entry.
             t.body({t.play("a"), t.play("b"), t.loop(PlayTree::seq({t.play("c"), t.play("a")})),
                     t.branch({t.play("b"), t.play("c")})});
         },
         "awg_ready load(a) play(a) load(b) play(b) loop{load(c) play(c) load(a) play(a)} "
         "branch{load(b) play(b)|load(c) play(c)}",
         {kWarning}},
        {"a load behind a play of its waveform is merged into that play's load",
         AwgDeviceType::vardel_qa,
         1,
         kSmallMemory,
         [](PlayTree& t) {
             // A waveform counts once in the required memory however often it is played: a, b and
             // c make 384 bytes, still above 256. The loads therefore stay with their plays, and
             // the merge seen here comes from optimize, not from moveLoadsToFront.
             t.body({t.play("a"), t.play("a"), t.play("b"), t.play("c")});
         },
         "awg_ready load(a) play(a) play(a) load(b) play(b) load(c) play(c)",
         {kWarning}},
    };
    for (const auto& c : cases) {
        PlayTree t(c.kind, c.devices);
        // The override has to come before place(), which compares the required memory with this
        // value to decide between loading at the front and moving loads.
        if (c.memory != 0) {
            t.constants.waveformMemoryBytes = c.memory;
        }
        c.build(t);
        Prefetch& planner = t.place();
        EXPECT_EQ(t.shape(), c.shape) << c.what;
        EXPECT_EQ(t.warnings, c.warnings) << c.what;
        // An empty warning list stands for "everything fitted"; a case that expects a warning must
        // therefore also find the flag unset.
        EXPECT_EQ(planner.loadsAtFront(), c.warnings.empty()) << c.what;
        // The shape is printed from the tree, so it can look right while a parent link still
        // points to the old neighbour. Later steps such as optimizeSync decide by the parent, so
        // the links are checked separately.
        EXPECT_EQ(t.brokenParentLink(), "") << c.what;
        // Every play is served by a load in the tree that lists it and
        // shares its register.
        Node::walk(t.root, [&](Node& node) {
            // Dummy plays take time but have no waveform, so there is no load to look for.
            if (node.type != Node::NodeType::play || node.config.dummy) {
                return;
            }
            const auto load = node.loadNode.lock();
            // ASSERT_TRUE leaves just this lambda, not the test: the walk goes on with the next
            // node, while the uses of load below are never reached with a null pointer.
            ASSERT_TRUE(load) << c.what << ": " << node.toString();
            bool inTree = false;
            // That loadNode still locks does not prove that the load is in the tree, so the node
            // is searched by address. When a load is merged into another, its plays must be
            // pointed to the one that remains.
            Node::walk(t.root, [&](Node& n) { inTree = inTree || &n == load.get(); });
            EXPECT_TRUE(inTree) << c.what << ": " << node.toString();
            // The link has two directions: loadNode leads from play to load, and the load's play
            // list leads back. Handing plays over has to update both.
            bool listed = false;
            for (const auto& p : load->play) {
                listed = listed || p.lock().get() == &node;
            }
            EXPECT_TRUE(listed) << c.what << ": " << node.toString();
            // Without FIFO allocation the shared register is cacheAddressReg; the FIFO test below
            // checks addressReg instead.
            EXPECT_EQ(planner.stateAt(node).cacheAddressReg, planner.stateAt(*load).cacheAddressReg)
                << c.what;
        });
    }
}

TEST(LoadPlacement, LoadsAtTheFrontWithFifoAllocation) {
    // FIFO allocation always loads at the front, however large the
    // waveforms; each load holds its address register and whether the
    // table prefetches its waveform.
    PlayTree t(AwgDeviceType::vardel_qa, 1, true);
    // The three waveforms need 384 bytes, more than these 256. Without FIFO allocation this would
    // give the warning and leave the loads at their plays.
    t.constants.waveformMemoryBytes = kSmallMemory;
    const auto first = t.play("a");
    const auto second = t.play("a");
    t.body({first, t.play("b"), second, t.play("c")});
    Prefetch& planner = t.place();
    EXPECT_EQ(t.shape(), "load(a) load(b) load(c) awg_ready play(a) play(b) play(a) play(c)");
    EXPECT_TRUE(t.warnings.empty());
    // The front loads are inserted directly behind the root and the start node behind the last of
    // them, so the root's successor is the load of the first used waveform.
    const auto loadA = t.root->next;
    ASSERT_EQ(loadA->play.size(), 2u);
    // The front load starts with an empty list and appends the plays of each load it replaces in
    // walk order, so the earlier play of a comes first.
    EXPECT_EQ(loadA->play[0].lock(), first);
    EXPECT_EQ(loadA->play[1].lock(), second);
    // The loop needs no null check: the run of loads ends at awg_ready, which placeLoads put
    // behind the last one.
    for (Node* load = t.root->next.get(); load->type == Node::NodeType::load;
         load = load->next.get()) {
        const auto& record = planner.stateAt(*load);
        // With FIFO allocation moveLoadsToFront draws a register for addressReg alone, so
        // cacheAddressReg has to stay invalid. A load that fills both would have taken the other
        // path too.
        EXPECT_TRUE(record.addressReg.isValid());
        EXPECT_FALSE(record.cacheAddressReg.isValid());
        EXPECT_EQ(record.allocatedFlag, t.irWave(*load->waveAtCurrentDeviceIndex())->preloaded);
    }
    // Both plays must have received the register of the front load, not kept one belonging to the
    // loads that were taken out.
    EXPECT_EQ(planner.stateAt(*first).addressReg, planner.stateAt(*loadA).addressReg);
    EXPECT_EQ(planner.stateAt(*second).addressReg, planner.stateAt(*loadA).addressReg);
}

TEST(LoadPlacement, MemoryOfTheUsedWaveforms) {
    // Waveforms of 64, 128 and 32 samples: 128, 256 and 64 bytes.
    PlayTree t(AwgDeviceType::vardel_sg);
    t.wave("a", 64);
    t.wave("b", 128);
    t.wave("c", 32);
    t.body({t.play("a"), t.play("b"), t.play("c"), t.play("a")});
    Prefetch& planner = t.planner();
    // The order matters: the used waveforms must be known before either memory figure can be asked
    // for, and the high watermark also reads the addresses of the layout.
    planner.preparePlays();
    t.layOut();
    // a is played twice but counted once: 128 + 256 + 64 = 448 bytes.
    EXPECT_EQ(planner.getRequiredMemory(), 448u);
    // The end is computed here without subtracting memoryOffset, as getMemoryHighWatermark does,
    // so the comparison holds for a memory offset of zero.
    std::uint32_t highest = 0;
    for (const auto& wave : planner.getUsedWavesForDevice(0)) {
        highest = std::max(highest, wave->globalAddress.value() + wave->getSizePerDevice().value());
    }
    EXPECT_EQ(planner.getMemoryHighWatermark(), highest);
    std::vector<std::string> names;
    for (const auto& wave : planner.getUsedWavesForDevice(0)) {
        names.push_back(wave->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    // The tree has one device, so index 1 is already past the end of the per-device list and must
    // throw instead of giving an empty result.
    EXPECT_THROW(planner.getUsedWavesForDevice(1), std::out_of_range);
}

TEST(LoadPlacement, WaveformsBeyondTheMemoryOfTargetsThatHoldThemAll) {
    // The last waveform ends 1000 bytes beyond a memory of 393216 bytes of
    // 16-bit samples: 500 samples over a maximum of 196608.
    for (const auto kind : {AwgDeviceType::vardel_sg, AwgDeviceType::vardel_qc_sg,
                            AwgDeviceType::vardel_qa, AwgDeviceType::vardel_li}) {
        PlayTree t(kind);
        t.body({t.play("a"), t.play("b")});
        Prefetch& planner = t.planner();
        planner.preparePlays();
        t.layOut();
        const auto last = t.irWave("b");
        // The address is chosen so that b, 128 bytes long, ends at 394216: it starts at 394088.
        // Only the high watermark sees this; the required memory adds sizes and stays at 256
        // bytes.
        last->globalAddress = Address32{393216 + 1000 - last->getSizePerDevice().value()};
        // The check of the high watermark applies to these two kinds. The other two run on past
        // it, so the same address must not stop them.
        const bool refused =
            kind == AwgDeviceType::vardel_sg || kind == AwgDeviceType::vardel_qc_sg;
        try {
            planner.placeLoads();
            // Reached only when nothing was thrown, while the handler is reached only when
            // something was; together they check both outcomes for every kind.
            EXPECT_FALSE(refused) << static_cast<int>(kind);
        } catch (const RIZUZCompilerException& e) {
            EXPECT_TRUE(refused) << static_cast<int>(kind);
            // 1000 bytes over 2 bytes per sample are 500 samples, printed as 0.5 kSa; 393216 bytes
            // are 196608 samples, rounded to 196.6 kSa.
            EXPECT_STREQ(e.what(),
                         "waveforms are not fitting into wave memory (0.5 kSa over a maximum of "
                         "196.6 kSa)");
            // placeLoads throws before it touches the tree, so the loads are still where
            // preparePlays put them and there is no start node.
            EXPECT_EQ(t.shape(), "load(a) play(a) load(b) play(b)") << "nothing is placed";
        }
    }
}

TEST(LoadPlacement, MovementOfLoads) {
    // Loads move as far as the free memory recorded at the nodes allows;
    // waves of 64 samples take 128 bytes, "big" 2048.
    struct Case {
        const char* what;
        std::function<void(PlayTree&)> build;
        std::string shape;
    };
    // The planner must exist before this is called, which is why each build calls t.planner()
    // before it sets free memory.
    const auto freeAt = [](PlayTree& t, const Node::Ptr& node, std::uint32_t bytes) {
        t.prefetch->state(node).freeCache = bytes;
    };
    // The tree is built, the planner made and prepared, then `build` runs
    // again with the planner (second argument true) to set free memory.
    const std::vector<Case> cases = {
        {"a load behind the setvar of its own index register stays",
         [&](PlayTree& t) {
             // Register 7 is both set here and used as the play's index, so the load may not pass
             // the setvar. The memory set below is ample, so a lack of room cannot be what holds
             // the load.
             const auto setvar = t.setvar(7);
             t.body({setvar, t.play("a", 0, AsmRegister(7))});
             t.planner().preparePlays();
             freeAt(t, setvar, 1 << 20);
         },
         "setvar load(a) play(a)"},
        {"behind the setvar of another register it moves when the setvar's memory allows",
         [&](PlayTree& t) {
             const auto setvar = t.setvar(8);
             t.body({setvar, t.play("a", 0, AsmRegister(7))});
             t.planner().preparePlays();
             // Exactly the size of the load: the limit is inclusive, and the next case is one byte
             // short of it.
             freeAt(t, setvar, 128);
         },
         "load(a) setvar play(a)"},
        {"and stays when it does not",
         [&](PlayTree& t) {
             const auto setvar = t.setvar(8);
             t.body({setvar, t.play("a", 0, AsmRegister(7))});
             t.planner().preparePlays();
             freeAt(t, setvar, 127);
         },
         "setvar load(a) play(a)"},
        {"across plays of other waveforms as far as the memory before them allows",
         [&](PlayTree& t) {
             // Both loads pass the setvar and keep their order, and load(b) also passes play(a);
             // together they take 256 bytes of the megabyte recorded at the setvar.
             const auto setvar = t.setvar(9);
             t.body({setvar, t.play("a"), t.play("b")});
             t.planner().preparePlays();
             freeAt(t, setvar, 1 << 20);
         },
         "load(a) load(b) setvar play(a) play(b)"},
        {"out of a loop body, with a copy reloading at the end of the body",
         [&](PlayTree& t) {
             // The loads in front serve the first iteration and the copies at the end of the body
             // the following ones, so both waveforms appear twice in the shape.
             const auto loop = t.loop(PlayTree::seq({t.play("a"), t.play("b")}));
             t.body({loop});
             t.planner().preparePlays();
             freeAt(t, loop, 1 << 20);
         },
         "load(a) load(b) loop{play(a) play(b) load(a) load(b)}"},
        {"from behind a loop into the end of its body",
         [&](PlayTree& t) {
             t.wave("big", 1024);
             const auto loop = t.loop(t.play("big"));
             t.body({loop, t.play("a")});
             t.planner().preparePlays();
             // 128 bytes are just enough for a to enter the body, but far from the 2048 that "big"
             // would need to leave it. So one load moves while the other stays.
             freeAt(t, loop, 128);
         },
         "loop{load(big) play(big) load(a)} play(a)"},
        {"a load behind a reload copy of its waveform stays: the copy takes no plays",
         [&](PlayTree& t) {
             // The last load(a) in the body belongs to the play behind the loop. It enters the end
             // of the body but is not merged into the copy of a, two places before it.
             const auto loop = t.loop(PlayTree::seq({t.play("a"), t.play("b")}));
             t.body({loop, t.play("a")});
             t.planner().preparePlays();
             freeAt(t, loop, 1 << 20);
         },
         "load(a) load(b) loop{play(a) play(b) load(a) load(b) load(a)} play(a)"},
        {"an equal load right before it takes its plays",
         [&](PlayTree& t) {
             // The loads are written directly, without plays, so the merge depends on the equal
             // waveform alone. load(b) names another waveform and stays a node of its own.
             t.body({t.load("a"), t.load("a"), t.load("b")});
             t.planner().preparePlays();
         },
         "load(a) load(b)"},
        {"a load of no waveform stays",
         [&](PlayTree& t) {
             const auto setvar = t.setvar(8);
             // The node is made without setting a waveform for its device, so it prints as a bare
             // "load". With ample memory at the setvar, the missing waveform is what keeps it in
             // place.
             auto empty = std::make_shared<Node>(Node::NodeType::load, 3, 1);
             t.body({setvar, empty});
             t.planner().preparePlays();
             freeAt(t, setvar, 1 << 20);
         },
         "setvar load"},
    };
    for (const auto& c : cases) {
        PlayTree t(AwgDeviceType::vardel_sg);
        c.build(t);
        // optimize is called on its own, so the shapes show movement alone: the full placement
        // would also add awg_ready for this kind and might load everything at the front.
        t.prefetch->optimize(t.root);
        EXPECT_EQ(t.shape(), c.shape) << c.what;
        EXPECT_EQ(t.brokenParentLink(), "") << c.what;
    }
}

TEST(LoadPlacement, AHoistedLoadAndItsCopy) {
    PlayTree t(AwgDeviceType::vardel_sg);
    const auto playA = t.play("a");
    const auto loop = t.loop(PlayTree::seq({playA, t.play("b")}));
    t.body({loop});
    Prefetch& planner = t.planner();
    planner.preparePlays();
    // The load is held before optimize runs, so that the checks below can tell the moved node from
    // a new one with the same waveform.
    const auto load = playA->loadNode.lock();
    planner.state(loop).freeCache = 1 << 20;
    planner.optimize(t.root);
    // The loads left the body; a copy at its end reloads each waveform for
    // the next iteration, with the register of the load it copies.
    EXPECT_EQ(t.shape(), "load(a) load(b) loop{play(a) play(b) load(a) load(b)}");
    // The original node itself is moved out of the loop; what stays in the body is the copy.
    EXPECT_EQ(t.root->next, load);
    // The body starts with play(a) and play(b), so the third node is the copy of load(a).
    const auto copy = loop->loop->next->next;
    // The copy refers to the load it repeats and lists its play, but the play keeps pointing to
    // the original, as the last check of this tree shows. Code that follows loadNode from a play
    // therefore reaches the load in front of the loop.
    EXPECT_EQ(copy->loadNode.lock(), load);
    ASSERT_EQ(copy->play.size(), 1u);
    EXPECT_EQ(copy->play[0].lock(), playA);
    EXPECT_EQ(planner.stateAt(*copy).cacheAddressReg, planner.stateAt(*load).cacheAddressReg);
    EXPECT_EQ(playA->loadNode.lock(), load);

    // A loop of one waveform: the copy lands behind the play of its own
    // waveform and merges back; the waveform stays resident after the play.
    PlayTree u(AwgDeviceType::vardel_sg);
    const auto only = u.play("a");
    const auto single = u.loop(only);
    u.body({single, u.play("b")});
    Prefetch& other = u.planner();
    other.preparePlays();
    other.state(single).freeCache = 1 << 20;
    other.optimize(u.root);
    // The load behind the loop went into the end of the body and out again
    // in front of the loop; its count of trips into the body is back to 0.
    EXPECT_EQ(u.shape(), "load(a) load(b) loop{play(a)} play(b)");
    EXPECT_EQ(other.stateAt(*only).playState, Cache::PointerState::ready);
    // The root is followed by load(a) and then load(b), the load that made the trip through the
    // body. A count left above 0 would claim that it is still inside.
    EXPECT_EQ(other.stateAt(*u.root->next->next).loopCounter, 0);
}

TEST(LoadPlacement, LoadsBeforeSyncNodes) {
    struct Case {
        const char* what;
        std::function<void(PlayTree&)> build;
        std::string shape;
    };
    const std::vector<Case> cases = {
        {"a run of loads behind a sync goes in front of it, in its order",
         [](PlayTree& t) {
             // preparePlays adds load(c), so three loads follow the sync. Each swap leaves the
             // sync directly in front of the next load: sync a b c becomes a sync b c, then a b
             // sync c, then a b c sync.
             t.body({t.sync(), t.load("a"), t.load("b"), t.play("c")});
         },
         "load(a) load(b) load(c) sync_baltor play(c)"},
        {"in a loop body",
         [](PlayTree& t) {
             // The sync is the first node of the body, so the swap also has to make the loop point
             // to the load as its new first node.
             t.body({t.loop(PlayTree::seq({t.sync(), t.play("a")}))});
         },
         "loop{load(a) sync_baltor play(a)}"},
        {"a load behind a loop whose body ends with a sync stays",
         [](PlayTree& t) {
             // The walk enters the body before the loop's successor and so meets load(b) right
             // after the sync. The load's parent is the loop, not the sync, so no swap happens.
             t.body({t.loop(PlayTree::seq({t.play("a"), t.sync()})), t.play("b")});
         },
         "loop{load(a) play(a) sync_baltor} load(b) play(b)"},
    };
    for (const auto& c : cases) {
        PlayTree t(AwgDeviceType::baltor);
        c.build(t);
        t.planner().preparePlays();
        Prefetch::optimizeSync(t.root);
        EXPECT_EQ(t.shape(), c.shape) << c.what;
        EXPECT_EQ(t.brokenParentLink(), "") << c.what;
    }
}

TEST(LoadPlacement, DeepNestingStopsWithAnErrorBeforeTheStackRunsOut) {
    // Loops nested 20000 deep, each body a play and the next loop, on a
    // thread of 1 MiB: the walks that recurse per level refuse the program;
    // 30 levels pass. (The plays take only time, so that no level holds an
    // allocation that every deeper copy of the memory model repeats.)
    const std::string refusal =
        "prefetch Error: program too complex: loops and branches nested too deeply for the stack "
        "of the compiling thread";
    for (const int depth : {30, 20000}) {
        std::vector<std::string> outcomes;
        testing::runWithStack(1 << 20, [&] {
            PlayTree t(AwgDeviceType::vardel_sg);
            Node::Ptr inner = t.dummy(32);
            // This makes depth - 1 loops and the body below adds the outermost one: 29 + 1 = 30 in
            // the small run.
            for (int level = 1; level < depth; ++level) {
                auto play = t.dummy(32);
                // The mask runs through 0, 1 and 2, so the plays of neighbouring levels never have
                // the same configuration.
                play->config.channelMask = static_cast<std::uint32_t>(level % 3);
                inner = PlayTree::seq({play, t.loop(inner)});
            }
            t.body({t.loop(inner)});
            Prefetch& planner = t.planner();
            // This call is outside the try block and runs on the small stack too, so preparing the
            // plays must manage 20000 levels without being refused. The same holds for destroying
            // the tree when the lambda ends.
            planner.preparePlays();
            // These are the walks placeLoads runs one after another. Calling them separately shows
            // the refusal of each; through placeLoads the first exception would hide the other
            // two.
            const std::vector<std::function<void()>> walks = {
                [&] { planner.optimizeCwvf(t.root); },
                [&] { planner.computeIncomingCwvf(t.root, t.root->config); },
                [&] { planner.allocate(t.root, planner.cache()); },
            };
            for (const auto& walk : walks) {
                try {
                    walk();
                    outcomes.push_back("");
                } catch (const RIZUZCompilerException& e) {
                    outcomes.push_back(e.what());
                }
            }
        });
        const std::string expected = depth > 30 ? refusal : "";
        // The comparison with three entries also fails if a walk left no outcome at all.
        EXPECT_EQ(outcomes, std::vector<std::string>(3, expected)) << depth;
    }
}

// Random programs of plays (some of empty waveforms, which take no memory
// and so move as far as they can), setvars, loops and branches.
void randomProgram(PlayTree& t, std::mt19937& random, int budget) {
    // The lambda receives itself as an argument, since it cannot name itself inside its own body.
    // The budget is captured by reference and so shared by all levels of the program.
    const auto build = [&](const auto& self, int depth) -> std::vector<Node::Ptr> {
        std::vector<Node::Ptr> nodes;
        const int count = 1 + static_cast<int>(random() % 5);
        // A loop or branch is counted after its contents, so the budget can drop below 0: with 1
        // left, the inner node takes it to 0 and the enclosing loop to -1. The test for > 0 still
        // stops every level.
        for (int i = 0; i < count && budget > 0; ++i, --budget) {
            // Three picks in ten play a real waveform and three an empty one. At depth 3 the picks
            // for loops and branches fall through to the dummy, which ends the recursion.
            const auto pick = random() % 10;
            const std::string wave = std::string(1, static_cast<char>('a' + random() % 3));
            const std::string empty = "e" + std::to_string(random() % 2);
            if (pick < 3) {
                nodes.push_back(t.play(wave));
            } else if (pick < 6) {
                // One in three of these plays is indexed by register 7, which half of the setvars
                // write. This gives loads that must stay behind a setvar as well as loads that may
                // pass it.
                nodes.push_back(t.play(empty, 0, AsmRegister(random() % 3 == 0 ? 7 : -1)));
            } else if (pick < 7) {
                nodes.push_back(t.setvar(random() % 2 == 0 ? 7 : 8));
            } else if (pick < 8 && depth < 3) {
                nodes.push_back(t.loop(PlayTree::seq(self(self, depth + 1))));
            } else if (pick < 9 && depth < 3) {
                // The braces evaluate the alternatives from left to right, so a seed gives the
                // same program each time. If the first one uses up the budget, the second is built
                // from an empty list.
                nodes.push_back(t.branch(
                    {PlayTree::seq(self(self, depth + 1)), PlayTree::seq(self(self, depth + 1))}));
            } else {
                nodes.push_back(t.dummy(16));
            }
        }
        return nodes;
    };
    t.wave("e0", 0);
    t.wave("e1", 0);
    t.body(build(build, 0));
}

TEST(LoadPlacement, ResumingTheWalkMovesLoadsAsRestartingFromTheRoot) {
    // The same program twice: once as the walk runs in every compilation,
    // once with free memory recorded off the root (at a node outside the
    // tree, so that no visit draws on it), which makes the walk restart from
    // the root after every change.
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        std::string shapes[2];
        std::vector<std::int32_t> asmIds[2];
        for (int restarting = 0; restarting < 2; ++restarting) {
            // The generator is seeded again for each run, so both build the same tree and differ
            // only in how the walk proceeds.
            std::mt19937 random(seed);
            PlayTree t(AwgDeviceType::vardel_sg);
            randomProgram(t, random, 40);
            Prefetch& planner = t.planner();
            planner.preparePlays();
            if (restarting != 0) {
                planner.state(std::make_shared<Node>(Node::NodeType::setvar, 0, 1)).freeCache = 1;
            }
            planner.optimize(t.root);
            shapes[restarting] = t.shape();
            // Two loads of the same waveform print alike, so equal shapes could hide that
            // different nodes moved. The assembler ids in walk order help to tell them apart.
            Node::walk(t.root, [&](Node& n) { asmIds[restarting].push_back(n.asmId); });
            EXPECT_EQ(t.brokenParentLink(), "") << "seed " << seed;
        }
        EXPECT_EQ(shapes[0], shapes[1]) << "seed " << seed;
        EXPECT_EQ(asmIds[0], asmIds[1]) << "seed " << seed;
    }
}

}  // namespace
}  // namespace tarvek
