// now, at, waitTimestamp, resetRTLoggerTimestamp, sync and the two shared
// routines addSyncCommand and addWaitCycles.

#include <limits>

#include <gtest/gtest.h>

#include "asm/node.hpp"
#include "builtins/control_program_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// The smallest 32-bit value has just its top bit set. It is what the tests expect the predefined
// AWG_TIME_TRIGGER to put into the trigger register.
constexpr std::int32_t kTimeTrigger = std::numeric_limits<std::int32_t>::min();

// Each row gives a device kind, a program, the expected listing and, where needed, the expected
// report. Rows with an error expect an empty listing, and fendral and vardelSg show that sync can
// also be accepted and still emit nothing. The number after E is the line of the program that the
// error belongs to.
TEST(TimingBuiltins, Programs) {
    expectPrograms({
        {baltor, "now();", {"st R0, 28"}},
        {quensa, "now();", {}, {"E 1: function 'now' not supported on TAVIK devices"}},
        {baltor, "now(1);", {}, {"E 1: function 'now' expects no arguments"}},
        {baltor, "at();", {}, {"E 1: function 'at' expects a single const, cvar or var argument"}},
        {fendral,
         "at(\"t\");",
         {},
         {"E 1: function 'at' expects a single const, cvar or var argument"}},
        {baltor,
         "at(3e9);",
         {},
         {"E 1: at expects a time from -2147483648 to 2147483647, 3000000000 given"}},
        {quensa, "waitTimestamp();", {"st R0, 27"}},
        {quensa, "waitTimestamp(1, 2);", {"st R0, 27"}},
        {baltor,
         "waitTimestamp();",
         {},
         {"E 1: function 'waitTimestamp' not supported on DORVKA devices"}},
        {fendral, "resetRTLoggerTimestamp();", {"st R0, 98"}},
        {quensa, "resetRTLoggerTimestamp();", {"st R0, 109"}},
        {AwgDeviceType::duvrik, "resetRTLoggerTimestamp();", {"st R0, 109"}},
        {baltor,
         "resetRTLoggerTimestamp();",
         {},
         {"E 1: function 'resetRTLoggerTimestamp' not supported on DORVKA devices"}},
        {vardelQa,
         "resetRTLoggerTimestamp();",
         {},
         {"E 1: function 'resetRTLoggerTimestamp' not supported on KELORE devices"}},
        {quensa,
         "resetRTLoggerTimestamp(1);",
         {},
         {"E 1: function 'resetRTLoggerTimestamp' expects no arguments"}},
        {quensa, "sync();", {"st R0, 110"}},
        {baltor, "sync();", {"placeholder sync_baltor"}},
        {fendral, "sync();", {}},
        {vardelSg, "sync();", {}},
        {vardelQa, "sync();", {}, {"E 1: function 'sync' not supported on KELORE devices"}},
        {quensa, "sync(1);", {}, {"E 1: function 'sync' expects no arguments"}},
    });
}

// Runs the listing instead of comparing its text, because the number of instructions for a
// constant depends on its size. What counts is the value that reaches address 29 and the operands
// of the wait.
TEST(TimingBuiltins, AtStoresTheTimeAndWaitsForTheTimeTrigger) {
    struct Case {
        AwgDeviceType kind;
        const char* program;
        // The value expected at address 29, which need not look like the argument: at(true) stores
        // 1.
        std::int32_t time;
        Lines report;
    };
    // Covers a small constant, a negative one, the upper limit, a run-time variable and a logical
    // value. The variable takes the path without a constant load in at, yet has to end in the same
    // store and wait.
    const Case cases[] = {
        {baltor, "at(1000);", 1000, {}},
        {fendral, "at(-5);", -5, {}},
        {baltor, "at(2147483647);", 2147483647, {}},
        {baltor, "var t = 123456789;\nat(t);", 123456789, {}},
        {baltor,
         "at(true);",
         1,
         {"W 1: function 'at' called with logical value instead of cycle count"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // A new program for each case, so that registers and reports of one case do not run into
        // the next.
        ControlProgram program({c.kind});
        program.lower(c.program);
        EXPECT_EQ(program.report, c.report);
        const ListingMachine machine = program.run();
        // Comparing the whole vector also proves that there is one store and no other.
        EXPECT_EQ(machine.stores, (std::vector<ListingMachine::Store>{{29, c.time}}));
        // Both operands come from the same register, so the constant appears twice.
        EXPECT_EQ(machine.waits, (std::vector<ListingMachine::Wait>{{kTimeTrigger, kTimeTrigger}}));
    }
    // The time is stored before the trigger constant is built.
    ControlProgram program({baltor});
    program.lower("at(1000);");
    // Asserted because the lines below index into the code. It is a lower bound, since the trigger
    // constant between the store and the wait may need more than one instruction.
    ASSERT_GE(program.code.size(), 3u);
    EXPECT_EQ(program.code[0], "addi R1, R0, 1000");
    EXPECT_EQ(program.code[1], "st R1, 29");
    EXPECT_EQ(program.code.back(), "wtrig R2, R2");
}

// Separates two kinds of empty result: now, at and waitTimestamp leave values empty, while sync
// leaves one value of type Void. Code that reads values.back() works with the second and not with
// the first.
TEST(TimingBuiltins, ResultsWithoutValue) {
    // Without an argument the compilation is for baltor, which is why now and at are accepted
    // here.
    BuiltinsCompilation dorvka;
    for (const char* name : {"now"}) {
        EXPECT_TRUE(dorvka.call(name)->values.empty()) << name;
    }
    EXPECT_TRUE(dorvka.call("at", {constant(5)})->values.empty());
    BuiltinsCompilation tavik({quensa});
    EXPECT_TRUE(tavik.call("waitTimestamp")->values.empty());
    ASSERT_EQ(tavik.call("sync")->values.size(), 1u);
    EXPECT_EQ(tavik.call("sync")->values[0].type, VarType::Void);
    BuiltinsCompilation kelovi({vardelSg});
    // On vardelSg sync emits no code, but its result still carries the Void value.
    const auto nothing = kelovi.call("sync");
    EXPECT_TRUE(nothing->asmList.empty());
    ASSERT_EQ(nothing->values.size(), 1u);
    EXPECT_EQ(nothing->values[0].type, VarType::Void);

    // 1e10 is above the largest 32-bit time, so at throws its value exception; the index 0 checked
    // below names the first argument.
    const auto refused = thrownBy([&] { dorvka.call("at", {constant(1e10)}); });
    EXPECT_EQ(refused.kind, "value");
    EXPECT_EQ(refused.index, 0u);
}

// On baltor sync emits a placeholder that carries a node rather than a finished store. The entry
// and the result have to refer to the same node, so that a later change through one is seen
// through the other.
TEST(TimingBuiltins, SyncOnBaltorCarriesItsNode) {
    BuiltinsCompilation dorvka;
    const auto results = dorvka.call("sync");
    // Guards the dereference of begin() on the next line.
    ASSERT_EQ(results->asmList.size(), 1u);
    const auto& entry = *results->asmList.begin();
    ASSERT_TRUE(entry.node);
    EXPECT_EQ(entry.node->type, Node::NodeType::sync_baltor);
    EXPECT_EQ(entry.node, results->node);
}

// The wait is a store of the cycle count to address 105, with the same code for every kind. The
// count 5000000 takes two instructions: the upper part 1220 * 4096 = 4997120 plus the lower part
// 2880.
TEST(TimingBuiltins, AddWaitCycles) {
    for (const AwgDeviceType kind : allAwgDeviceTypes) {
        BuiltinsCompilation compilation({kind});
        const struct {
            std::int32_t cycles;
            Lines code;
        } cases[] = {
            {0, {"addi R1, R0, 0", "st R1, 105"}},
            {5000000, {"addi R2, R0, 2880", "addiu R2, R2, 1220", "st R2, 105"}},
        };
        // Both cases share one compilation and its scope, so the second one gets R2 where the
        // first got R1. Changing the order of the cases changes the expected registers.
        for (const auto& c : cases) {
            // A new result per case keeps the listing to the code of that case.
            auto results = std::make_shared<EvalResults>(VarType::Void);
            const auto returned =
                compilation.functions->addWaitCycles(c.cycles, results, compilation.global);
            EXPECT_EQ(returned, results);
            EXPECT_EQ(testing::listing(results->asmList), c.code) << c.cycles;
            ListingMachine machine;
            machine.run(testing::listing(results->asmList));
            // Checks the sum of the split constant, which the listing alone does not prove.
            EXPECT_EQ(machine.stores, (std::vector<ListingMachine::Store>{{105, c.cycles}}));
        }
    }
}

// Calls the shared routine directly, without the argument and kind checks of the sync built-in, so
// even vardelQa, for which sync is refused, gets through and yields no code.
TEST(TimingBuiltins, AddSyncCommandPerKind) {
    for (const AwgDeviceType kind : allAwgDeviceTypes) {
        BuiltinsCompilation compilation({kind});
        auto results = std::make_shared<EvalResults>(VarType::Void);
        const auto returned = compilation.functions->addSyncCommand(results, compilation.global);
        EXPECT_EQ(returned, results);
        const Lines code = testing::listing(results->asmList);
        switch (kind) {
            case AwgDeviceType::quensa:
                EXPECT_EQ(code, Lines{"st R0, 110"});
                break;
            case AwgDeviceType::baltor:
                EXPECT_EQ(code, Lines{"placeholder sync_baltor"});
                EXPECT_TRUE(results->node);
                break;
            // The remaining kinds accept the call and emit nothing. The kind is printed as a
            // number on failure, because the loop does not name it otherwise.
            default:
                EXPECT_EQ(code, Lines{}) << static_cast<int>(kind);
                break;
        }
    }
}

}  // namespace
}  // namespace tarvek
