// setPRNGSeed, setPRNGRange and getPRNGValue.

#include <gtest/gtest.h>

#include "builtins/control_program_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

const char* const kRange =
    "E 1: setPRNGRange expects two const arguments (lower, upper) in range 0...65534, lower < "
    "upper";

// Each row gives a kind, a program, the expected listing and, where there is one, the report. A
// seed is compared with 65535 before truncation, so 65535.5 is refused although it would truncate
// to 65535, while 12.7 passes as 12. The range is written as start and size: 3 and 9 give 9 - 3 +
// 1 = 7, and 7 and 7 give 1. A var seed is stored straight from its own register, without a
// further addi.
TEST(PrngBuiltins, Programs) {
    expectPrograms({
        {quensa, "setPRNGSeed(1);", {"addi R1, R0, 1", "st R1, 116"}},
        {vardelSg, "setPRNGSeed(65535);", {"addi R1, R0, 65535", "st R1, 116"}},
        {vardelLi, "setPRNGSeed(12.7);", {"addi R1, R0, 12", "st R1, 116"}},
        {quensa,
         "var s = 9;\nsetPRNGSeed(s);",
         {"addi R1, R0, 9", "placeholder setvar", "st R1, 116"}},
        {quensa, "setPRNGSeed(0);", {}, {"E 1: PRNG seed equal to zero is not valid"}},
        // A fraction below 1 would seed with 0.
        {quensa, "setPRNGSeed(0.5);", {}, {"E 1: PRNG seed equal to zero is not valid"}},
        {quensa, "setPRNGSeed(-1);", {}, {"E 1: PRNG seed expected to be positve"}},
        {quensa, "setPRNGSeed(65536);", {}, {"E 1: PRNG seed exceeded maximum of 65535 (0xFFFF)"}},
        {quensa,
         "setPRNGSeed(65535.5);",
         {},
         {"E 1: PRNG seed exceeded maximum of 65535 (0xFFFF)"}},
        {quensa, "setPRNGSeed();", {}, {"E 1: setPRNGSeed expects a single const or var argument"}},
        // A parameter is checked at each call, not at the definition.
        {quensa,
         "void f(const s) { setPRNGSeed(s); }\nf(5);",
         {"addi R2, R0, 5", "st R2, 116", "ret0:"}},
        {quensa,
         "void f(const s) { setPRNGSeed(s); }\nf(0);",
         {},
         {"E 2: PRNG seed equal to zero is not valid"}},
        {quensa,
         "void f(const a, const b) { setPRNGRange(a, b); }\nf(3, 9);",
         {"addi R2, R0, 3", "st R2, 117", "addi R2, R0, 7", "st R2, 118", "ret0:"}},
        {quensa,
         "setPRNGSeed(\"x\");",
         {},
         {"E 1: setPRNGSeed expects a single const or var argument"}},
        {baltor,
         "setPRNGSeed(1);",
         {},
         {"E 1: function 'setPRNGSeed' not supported on DORVKA devices"}},
        {vardelQa,
         "getPRNGValue();",
         {},
         {"E 1: function 'getPRNGValue' not supported on KELORE devices"}},
        {quensa,
         "setPRNGRange(0, 65534);",
         {"addi R1, R0, 0", "st R1, 117", "addi R1, R0, 65535", "st R1, 118"}},
        {quensa,
         "setPRNGRange(7, 7);",
         {"addi R1, R0, 7", "st R1, 117", "addi R1, R0, 1", "st R1, 118"}},
        {quensa, "setPRNGRange(10, 5);", {}, {kRange}},
        {quensa, "setPRNGRange(-1, 5);", {}, {kRange}},
        {quensa, "setPRNGRange(0, 65535);", {}, {kRange}},
        {quensa, "setPRNGRange(0, 1e10);", {}, {kRange}},
        {quensa, "setPRNGRange(1);", {}, {kRange}},
        {quensa,
         "var x = 1;\nsetPRNGRange(x, 5);",
         {"addi R1, R0, 1", "placeholder setvar"},
         {"E 2: setPRNGRange expects two const arguments (lower, upper) in range 0...65534, lower "
          "< upper"}},
        {quensa, "getPRNGValue();", {"ld R1, 119"}},
        {quensa, "getPRNGValue(1);", {}, {"E 1: function 'getPRNGValue' expects no arguments"}},
    });
}

TEST(PrngBuiltins, ValuesReachTheGenerator) {
    ControlProgram program({quensa});
    program.lower("setPRNGSeed(300);\nsetPRNGRange(100, 199);\nvar v = getPRNGValue();");
    // The program must compile without a report before its run means anything, hence the ASSERT.
    ASSERT_EQ(program.report, Lines{});
    // The run supplies 150 as the content of address 119, which getPRNGValue loads. A load is no
    // store, so it does not show up in the list below.
    const ListingMachine machine = program.run({{119, 150}});
    // The stores are compared in order: seed, start, then size, where 100 to 199 gives 199 - 100 +
    // 1 = 100 values.
    EXPECT_EQ(machine.stores,
              (std::vector<ListingMachine::Store>{{116, 300}, {117, 100}, {118, 100}}));
}

// Calls the builtins directly, because a compiled program reports only the text. setPRNGRange uses
// one text for all its refusals, so the kind of exception is what tells them apart.
TEST(PrngBuiltins, RefusalKinds) {
    testing::BuiltinsCompilation tavik({quensa});
    struct Case {
        const char* name;
        std::vector<EvalResultValue> args;
        const char* kind;
    };
    // A bound outside 0 to 65534 is a value error, while two valid bounds in the wrong order, such
    // as 10 and 5, are a plain one. The bounds are checked before their order.
    const Case cases[] = {
        {"setPRNGSeed", {constant(0)}, "value"},
        {"setPRNGSeed", {constant(-1)}, "value"},
        {"setPRNGSeed", {constant(65536)}, "value"},
        {"setPRNGSeed", {}, "plain"},
        {"setPRNGRange", {constant(10), constant(5)}, "plain"},
        {"setPRNGRange", {constant(-1), constant(5)}, "value"},
        {"setPRNGRange", {constant(0), constant(65535)}, "value"},
        // A text is read as a number; one that is none is refused.
        {"setPRNGRange", {text("x"), constant(5)}, "value"},
    };
    for (const Case& c : cases) {
        const auto refused = thrownBy([&] { tavik.call(c.name, c.args); });
        EXPECT_EQ(refused.kind, c.kind) << c.name << " " << refused;
        // The PRNG builtins pass index 0 with each value error, whichever argument is at fault.
        EXPECT_EQ(refused.index, 0u) << c.name;
    }
    // The text "3" counts as the number 3, and the size is 5 - 3 + 1 = 3, so both loads show a 3.
    // The refused calls above threw before they took a register, so this call still gets R1.
    EXPECT_EQ(testing::listing(tavik.call("setPRNGRange", {text("3"), constant(5)})->asmList),
              (Lines{"addi R1, R0, 3", "st R1, 117", "addi R1, R0, 3", "st R1, 118"}));
}

}  // namespace
}  // namespace tarvek
