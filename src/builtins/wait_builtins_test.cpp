// The waiting built-ins: small programs per kind, the counts and trigger
// bits their code waits for, and the trigger-source mode.

#include <gtest/gtest.h>

#include "builtins/control_program_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// The bits of the wait and map triggers, as the sequencer's trigger word
// holds them.
constexpr std::int32_t kWaitTrigger = 1 << 29;
// In listings this mask appears as addi 0 and addiu 65536, since 65536 * 4096 = 1 << 28. The wait
// trigger one bit higher shows up as 131072.
constexpr std::int32_t kMapTrigger = 1 << 28;

// Six is the wait overhead on baltor, so this is the longest wait still made of NOPs. The
// parentheses matter: they ask for six copies of the text.
const Lines kSixNops(6, "nop");

// Compares the exact listing and messages for each program. The rows sit on the borders: 6 and 7
// cycles around the switch from NOPs to the timer, 0 and negative counts, and the largest 32-bit
// count with larger ones beyond it.
TEST(WaitBuiltins, WaitForCycles) {
    // The first two lines load the wait trigger mask, 131072 * 4096 = 1 << 29. The count of 1 is
    // what remains of 7 after the overhead of 6.
    const Lines baltorTimer = {"addi R1, R0, 0", "addiu R1, R1, 131072", "addi R2, R0, 1",
                               "st R2, 26", "wtrig R1, R1"};
    // A constant is split into its low 12 bits for addi and the rest for addiu. So 1000000 shows
    // as 576 and 244, as 244 * 4096 + 576 = 1000000, and 2147483647 as 4095 and 524287.
    expectPrograms({
        {baltor, "wait(0);", {}},
        {quensa, "wait(0);", {"addi R1, R0, 0", "st R1, 105"}},
        {baltor, "wait(6);", kSixNops},
        {fendral, "wait(2.9);", {"nop", "nop"}},
        {baltor, "wait(7);", baltorTimer},
        {baltor,
         "wait(6.5);",
         {"addi R1, R0, 0", "addiu R1, R1, 131072", "addi R2, R0, 0", "st R2, 26", "wtrig R1, R1"}},
        {vardelLi, "wait(1000000);", {"addi R1, R0, 576", "addiu R1, R1, 244", "st R1, 105"}},
        {quensa, "var x = 5;\nwait(x);", {"addi R1, R0, 5", "placeholder setvar", "st R1, 105"}},
        {baltor,
         "var x = 5;\nwait(x);",
         {"addi R1, R0, 5", "placeholder setvar", "addi R2, R0, 0", "addiu R2, R2, 131072",
          "st R1, 26", "wtrig R2, R2"}},
        {baltor,
         "wait(true);",
         {"nop"},
         {"W 1: function 'wait' called with logical value instead of cycle count"}},
        {quensa,
         "wait(true);",
         {"addi R1, R0, 1", "st R1, 105"},
         {"W 1: function 'wait' called with logical value instead of cycle count"}},
        {quensa, "wait(-1);", {}, {"E 1: wait expects a positive argument"}},
        {baltor, "wait(-0.5);", {}, {"E 1: wait expects a positive argument"}},
        // A count the 32-bit word cannot hold is refused, never wrapped.
        {quensa, "wait(2147483647);", {"addi R1, R0, 4095", "addiu R1, R1, 524287", "st R1, 105"}},
        {quensa,
         "wait(3e9);",
         {},
         {"E 1: wait expects a cycle count from 0 to 2147483647, 3000000000 given"}},
        {baltor,
         "wait(1e300);",
         {},
         {"E 1: wait expects a cycle count from 0 to 2147483647, 1e+300 given"}},
        {baltor,
         "wait();",
         {},
         {"E 1: function 'wait' expects a single const, cvar or var argument"}},
        {baltor,
         "wait(\"x\");",
         {},
         {"E 1: function 'wait' expects a single const, cvar or var argument"}},
        // The parameter is checked when the function is called.
        {baltor, "void f(const n) { wait(n); }\nf(3);", {"nop", "nop", "nop", "ret0:"}},
    });
}

// Runs the generated code and looks at its effects instead of its text. This proves that the split
// constants come together again as the intended numbers, whatever instructions were chosen to load
// them.
TEST(WaitBuiltins, WaitCountsReachTheSequencer) {
    // A store is an address and a value, a wait is a mask and the expected bits. Thus {26, 1} is
    // the timer store of wait(7), and {8, 0} waits for the bit of digital input 2 to be clear.
    struct Case {
        AwgDeviceType kind;
        const char* program;
        std::vector<ListingMachine::Store> stores;
        std::vector<ListingMachine::Wait> waits;
    };
    // The list pairs constant counts with one held in a variable, and triggers at both levels.
    // Kinds with store encoding expect no waits at all, since their waiting is done by the store.
    const Case cases[] = {
        {quensa, "wait(1000000);", {{105, 1000000}}, {}},
        {palmevo, "wait(2147483647);", {{105, 2147483647}}, {}},
        {baltor, "wait(7);", {{26, 1}}, {{kWaitTrigger, kWaitTrigger}}},
        {fendral, "wait(100006);", {{26, 100000}}, {{kWaitTrigger, kWaitTrigger}}},
        {baltor, "var x = 2000000;\nwait(x);", {{26, 2000000}}, {{kWaitTrigger, kWaitTrigger}}},
        {baltor, "waitDIOTrigger();", {}, {{kMapTrigger, kMapTrigger}}},
        {fendral, "waitTelarTrigger();", {}, {{kMapTrigger, kMapTrigger}}},
        {baltor, "waitDigTrigger(2, 0);", {}, {{8, 0}}},
        {baltor, "waitAnaTrigger(1, 1);", {}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        // All cases fail at the same source lines, so the trace puts the program text into the
        // failure message.
        SCOPED_TRACE(c.program);
        ControlProgram program({c.kind});
        program.lower(c.program);
        // A program that reported anything is not run. ASSERT leaves the whole test function, so
        // the cases after it are skipped as well.
        ASSERT_EQ(program.report, Lines{});
        const ListingMachine machine = program.run();
        EXPECT_EQ(machine.stores, c.stores);
        EXPECT_EQ(machine.waits, c.waits);
    }
}

TEST(WaitBuiltins, WaitForTriggers) {
    expectPrograms({
        {baltor, "waitWave();", {"wwvf"}},
        {vardelLi, "waitWave();", {"wwvf"}},
        {vardelQa, "waitWave();", {}, {"E 1: function 'waitWave' not supported on KELORE devices"}},
        {baltor, "waitWave(1);", {}, {"E 1: function 'waitWave' expects no arguments"}},
        {baltor, "waitTrigger(3, 3);", {"addi R1, R0, 3", "wtrig R1, R1"}},
        {fendral, "waitTrigger(3, 1);", {"addi R1, R0, 3", "addi R2, R0, 1", "wtrig R1, R2"}},
        {baltor,
         "waitTrigger(3);",
         {},
         {"E 1: function 'waitTrigger' expects (const, const) as arguments"}},
        {baltor,
         "var x = 1;\nwaitTrigger(x, 1);",
         {"addi R1, R0, 1", "placeholder setvar"},
         {"E 2: function 'waitTrigger' expects (const, const) as arguments"}},
        {quensa,
         "waitTrigger(1, 1);",
         {},
         {"E 1: function 'waitTrigger' not supported on TAVIK devices"}},
        {baltor, "waitAnaTrigger(2, 0);", {"addi R1, R0, 2", "addi R2, R0, 0", "wtrig R1, R2"}},
        {fendral, "waitAnaTrigger(1, 1);", {"addi R1, R0, 1", "addi R2, R0, 1", "wtrig R1, R2"}},
        {baltor, "waitAnaTrigger(3, 1);", {}, {"E 1: 'waitAnaTrigger' index must be 1 or 2"}},
        {baltor,
         "waitAnaTrigger(1);",
         {},
         {"E 1: function 'waitAnaTrigger' expects (const, const) as arguments"}},
        {quensa, "waitDigTrigger(1);", {"st R0, 66"}},
        {vardelSg, "waitDigTrigger(2);", {"st R0, 67"}},
        {quensa,
         "waitDigTrigger(1, 1);",
         {},
         {"E 1: function 'waitDigTrigger' expects (const) as argument"}},
        {quensa, "waitDigTrigger(3);", {}, {"E 1: 'waitDigTrigger' index must be either 1 or 2"}},
        {baltor, "waitDigTrigger(1, 1);", {"addi R1, R0, 4", "wtrig R1, R1"}},
        {fendral, "waitDigTrigger(2, 0);", {"addi R1, R0, 8", "wtrig R1, R0"}},
        {baltor, "waitDigTrigger(3, 1);", {}, {"E 1: 'waitDigTrigger' index must be 1 or 2"}},
        {baltor,
         "waitDigTrigger(1);",
         {},
         {"E 1: function 'waitDigTrigger' expects (const, const) as arguments"}},
        {baltor,
         "var x = 1;\nwaitDigTrigger(1, x);",
         {"addi R1, R0, 1", "placeholder setvar"},
         {"E 2: function 'waitDigTrigger' expects (const, const) as arguments"}},
        // A parameter of a user function is checked when the function is
        // called; its definition is not refused.
        {quensa, "void f(const n) { waitDigTrigger(n); }\nf(2);", {"st R0, 67", "ret0:"}},
        {vardelLi, "waitOnGrid();", {"st R0, 96"}},
        {quensa,
         "waitOnGrid();",
         {},
         {"E 1: function 'waitOnGrid' not supported on TAVIK devices"}},
        {palmevo, "waitOnSync();", {"st R0, 146"}},
        {palmevo, "waitOnSync(1);", {}, {"E 1: function 'waitOnSync' expects no arguments"}},
        {quensa, "waitCntTrigger(0);", {"st R0, 90"}},
        {quensa, "waitCntTrigger(1);", {"st R0, 91"}},
        {quensa, "waitCntTrigger(-1);", {}, {"E 1: 'waitCntTrigger' index must be either 0 or 1"}},
        {quensa, "waitCntTrigger(2);", {}, {"E 1: 'waitCntTrigger' index must be either 0 or 1"}},
        {quensa,
         "waitCntTrigger();",
         {},
         {"E 1: function 'waitCntTrigger' expects (const) as argument"}},
        {vardelSg,
         "waitCntTrigger(0);",
         {},
         {"E 1: function 'waitCntTrigger' not supported on KELOVI devices"}},
        // The wait for the play queue shares its word with wprf, whose name the
        // listing shows.
        {quensa, "waitPlayQueueEmpty();", {"wprf"}},
        {baltor,
         "waitPlayQueueEmpty();",
         {},
         {"E 1: function 'waitPlayQueueEmpty' not supported on DORVKA devices"}},
    });
}

// Checks which trigger bit each kind waits for and that one program keeps to one external source.
// Repeating the same wait is allowed, while mixing the two is refused on the second line, in
// either order, with the first line's code kept.
TEST(WaitBuiltins, ExternalTriggers) {
    // The map trigger mask 1 << 28 in its two-instruction form, shared by the baltor and fendral
    // rows.
    const Lines mapTrigger = {"addi R1, R0, 0", "addiu R1, R1, 65536", "wtrig R1, R1"};
    expectPrograms({
        {quensa, "waitDIOTrigger();", {"st R0, 92"}},
        {vardelQa, "waitDIOTrigger();", {"st R0, 92"}},
        {baltor, "waitDIOTrigger();", mapTrigger},
        {baltor, "waitDIOTrigger(1);", {}, {"E 1: function 'waitDIOTrigger' expects no arguments"}},
        {quensa, "waitTelarTrigger();", {"st R0, 92"}},
        {palmevo, "waitTelarTrigger();", {"st R0, 92"}},
        {vardelQa, "waitTelarTrigger();", {"st R0, 89"}},
        {vardelSg, "waitTelarTrigger();", {"st R0, 89"}},
        {fendral, "waitTelarTrigger();", mapTrigger},
        {baltor,
         "waitTelarTrigger();",
         {},
         {"E 1: function 'waitTelarTrigger' not supported on DORVKA devices"}},
        {quensa, "waitDIOTrigger();\nwaitDIOTrigger();", {"st R0, 92", "st R0, 92"}},
        {quensa,
         "waitDIOTrigger();\nwaitTelarTrigger();",
         {"st R0, 92"},
         {"E 2: DIO and Telar external triggering can't be mixed in the same program"}},
        {quensa,
         "waitTelarTrigger();\nwaitDIOTrigger();",
         {"st R0, 92"},
         {"E 2: DIO and Telar external triggering can't be mixed in the same program"}},
        // The mode is claimed before the arguments are checked.
        {quensa,
         "waitDIOTrigger(1);\nwaitTelarTrigger();",
         {},
         {"E 1: function 'waitDIOTrigger' expects no arguments",
          "E 2: DIO and Telar external triggering can't be mixed in the same program"}},
    });
    // The numbers pin the stored state: 0 while nothing has claimed a source, 1 for DIO and 2 for
    // Telar. A plain wait must leave it at 0.
    const struct {
        const char* program;
        int mode;
    } modes[] = {{"wait(1);", 0}, {"waitDIOTrigger();", 1}, {"waitTelarTrigger();", 2}};
    for (const auto& m : modes) {
        // Each row needs a fresh program, because the claimed source persists within one and the
        // Telar row would otherwise be refused after the DIO row.
        ControlProgram program({quensa});
        program.lower(m.program);
        EXPECT_EQ(program.compilation.functions->state.triggerSource, m.mode) << m.program;
    }
}

// Calls the built-ins directly, without a program around them, to see the exception itself: its
// type and argument index do not show in the report lines the other tests compare.
TEST(WaitBuiltins, RefusalsNameTheirArgument) {
    testing::BuiltinsCompilation dorvka;
    // Both a negative and an oversized count raise the value exception, which carries the index of
    // the argument to blame, here 0 for the first.
    const auto negative = thrownBy([&] { dorvka.call("wait", {constant(-1)}); });
    EXPECT_EQ(negative.kind, "value");
    EXPECT_EQ(negative.index, 0u);
    const auto huge = thrownBy([&] { dorvka.call("wait", {constant(5e9)}); });
    EXPECT_EQ(huge.kind, "value");
    EXPECT_EQ(huge.index, 0u);
    // A wrong trigger input raises the plain exception instead, so no index is checked.
    const auto input = thrownBy([&] { dorvka.call("waitDigTrigger", {constant(3), constant(1)}); });
    EXPECT_EQ(input.kind, "plain");
    // A formal parameter emits nothing.
    const auto parameter = dorvka.call("wait", {testing::parameter(VarType::Const)});
    EXPECT_TRUE(parameter->asmList.empty());
}

}  // namespace
}  // namespace tarvek
