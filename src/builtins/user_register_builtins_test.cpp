// setUserReg, getUserReg (and their deprecated names) and getSweeperLength.

#include <gtest/gtest.h>

#include "builtins/control_program_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// The value 7 goes to address 3, then code 11 to address 16 and register number 3 to address 17.
// R1 is reused throughout, as each constant is stored before the next is loaded.
const Lines kSetThreeToSeven = {
    "addi R1, R0, 7", "st R1, 3", "addi R1, R0, 11", "st R1, 16", "addi R1, R0, 3",
    "st R1, 17",      "trap"};

// Covers the plain listing, quensa's extra load and store, a variable as value, the deprecated
// name, truncation, both ends of the register range and the refusals.
TEST(UserRegisterBuiltins, SetUserReg) {
    // A row gives the device, the program, the expected listing and, where something is reported,
    // the messages. The number after E or W is the source line, so a fault after a `\n` shows as
    // 2. Code lowered before the fault stays in the listing, as with `addi R1, R0, 1` for `var r =
    // 1;`. In the last row f(4) must write address 4, which shows that the call's constant reaches
    // the store through the parameter.
    expectPrograms({
        {baltor, "setUserReg(3, 7);", kSetThreeToSeven},
        {vardelQa, "setUserReg(3, 7);", kSetThreeToSeven},
        {quensa,
         "setUserReg(3, 7);",
         {"addi R1, R0, 7", "st R1, 3", "addi R1, R0, 11", "st R1, 16", "addi R1, R0, 3",
          "st R1, 17", "ld R2, 0", "st R2, 0", "trap"}},
        {baltor,
         "var x = 5;\nsetUserReg(3, x);",
         {"addi R1, R0, 5", "placeholder setvar", "st R1, 3", "addi R2, R0, 11", "st R2, 16",
          "addi R2, R0, 3", "st R2, 17", "trap"}},
        {baltor,
         "setUser(3, 7);",
         kSetThreeToSeven,
         {"W 1: function 'setUser' is deprecated, please use 'setUserReg'"}},
        {baltor,
         "setUserReg(2.9, 1);",
         {"addi R1, R0, 1", "st R1, 2", "addi R1, R0, 11", "st R1, 16", "addi R1, R0, 2",
          "st R1, 17", "trap"}},
        {fendral,
         "setUserReg(15, 0);",
         {"addi R1, R0, 0", "st R1, 15", "addi R1, R0, 11", "st R1, 16", "addi R1, R0, 15",
          "st R1, 17", "trap"}},
        {baltor,
         "setUserReg(16, 1);",
         {},
         {"E 1: setUserReg register must be in the range of 0 to 15"}},
        {baltor,
         "setUserReg(-1, 1);",
         {},
         {"E 1: setUserReg register must be in the range of 0 to 15"}},
        {baltor,
         "setUserReg(4294967299.0, 1);",
         {},
         {"E 1: setUserReg register must be in the range of 0 to 15"}},
        {baltor, "setUserReg(1);", {}, {"E 1: setUserReg expects exactly two arguments"}},
        {baltor,
         "var r = 1;\nsetUserReg(r, 1);",
         {"addi R1, R0, 1", "placeholder setvar"},
         {"E 2: setUserReg expects a const as first argument"}},
        {baltor,
         "setUserReg(1, \"x\");",
         {},
         {"E 1: setUserReg expects a var or const as second argument"}},
        {baltor,
         "void f(const r) { setUserReg(r, 1); }\nf(4);",
         {"addi R2, R0, 1", "st R2, 4", "addi R2, R0, 11", "st R2, 16", "addi R2, R0, 4",
          "st R2, 17", "trap", "ret0:"}},
    });
}

// Registers 0 and 15 mark the accepted ends, with 16 and -1 just outside. The quensa row expects
// the settle count in R2, leaving the value read in R1 untouched.
TEST(UserRegisterBuiltins, GetUserReg) {
    expectPrograms({
        {baltor, "getUserReg(0);", {"ld R1, 0"}},
        {palmevo, "getUserReg(15);", {"ld R1, 15"}},
        {quensa, "getUserReg(0);", {"ld R1, 0", "addi R2, R0, 1165", "st R2, 105"}},
        {baltor,
         "getUser(2);",
         {"ld R1, 2"},
         {"W 1: function 'getUser' is deprecated, please use 'getUserReg'"}},
        {baltor,
         "getUserReg(16);",
         {},
         {"E 1: getUserReg register arguments must be in the range of 0 to 15"}},
        {baltor,
         "getUserReg(-1);",
         {},
         {"E 1: getUserReg register arguments must be in the range of 0 to 15"}},
        {baltor, "getUserReg();", {}, {"E 1: getUserReg expects exactly one const argument"}},
        {baltor,
         "var r = 1;\ngetUserReg(r);",
         {"addi R1, R0, 1", "placeholder setvar"},
         {"E 2: function 'getUserReg' expects (const) as argument"}},
    });
}

// Executes the lowered code instead of comparing text, so it checks what ends up in memory and in
// registers.
TEST(UserRegisterBuiltins, UserRegistersThroughTheSequencer) {
    ControlProgram setter({quensa});
    setter.lower("setUserReg(3, 7);");
    // Address 0 starts at 99 so that the write-back can be told apart from a store of zero.
    const ListingMachine set = setter.run({{0, 99}});
    // The comparison includes order: value, request code, register number, then the 99 returned to
    // register 0.
    EXPECT_EQ(set.stores, (std::vector<ListingMachine::Store>{{3, 7}, {16, 11}, {17, 3}, {0, 99}}));
    EXPECT_EQ(set.traps, 1);

    ControlProgram getter({quensa});
    getter.lower("getUserReg(5);");
    const ListingMachine get = getter.run({{5, 42}});
    // The result register is taken from the call's returned value, which proves that the value
    // names the register the load filled, not merely that 42 was loaded somewhere.
    EXPECT_EQ(get.value(getter.result->values.back().reg.index), 42);
    // The read itself stores nothing; the one store is the settle count.
    EXPECT_EQ(get.stores, (std::vector<ListingMachine::Store>{{105, 1165}}));
}

// Checks what a device count of two adds at the end of the code, and that one device adds nothing.
TEST(UserRegisterBuiltins, DeviceGroupsSynchronise) {
    struct Case {
        AwgDeviceType kind;
        std::int32_t devices;
        const char* program;
        Lines tail;
    };
    // The synchronisation differs by device: quensa stores R0 to 110, baltor leaves a placeholder,
    // and fendral's listing still ends with the load. The last row is the single-device control,
    // where the trap stays last.
    const Case cases[] = {
        {quensa, 2, "setUserReg(3, 7);", {"trap", "st R0, 110"}},
        {quensa, 2, "getUserReg(3);", {"st R2, 105", "st R0, 110"}},
        {baltor, 2, "getUserReg(3);", {"ld R1, 3", "placeholder sync_baltor"}},
        {fendral, 2, "getUserReg(3);", {"ld R1, 3"}},
        {quensa, 1, "setUserReg(3, 7);", {"st R2, 0", "trap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ControlProgram program({c.kind, false, c.devices});
        program.lower(c.program);
        EXPECT_EQ(program.report, Lines{});
        // Must be an ASSERT: with code shorter than the tail, the subtraction below would form an
        // iterator before the beginning.
        ASSERT_GE(program.code.size(), c.tail.size());
        // Compares just the last lines, so the rows need not repeat the full listing covered by
        // the tests above.
        EXPECT_EQ(Lines(program.code.end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                        program.code.end()),
                  c.tail);
    }
}

// 1, 1.5 and no argument must all read address 35, while a literal 2 is refused. On quensa the
// call fails because the table does not offer it there.
TEST(UserRegisterBuiltins, SweeperLength) {
    expectPrograms({
        {baltor, "getSweeperLength(1);", {"ld R1, 35"}},
        {fendral, "getSweeperLength(1.5);", {"ld R1, 35"}},
        // Without an argument: sweep counter 0, as message 108 announces.
        {baltor, "getSweeperLength();", {"ld R1, 35"}},
        {baltor, "getSweeperLength(2);", {}, {"E 1: getSweeperLength argument must be 1"}},
        {baltor,
         "getSweeperLength(1, 2);",
         {},
         {"E 1: getSweeperLength expects zero arguments or a single const argument"}},
        {baltor,
         "var s = 1;\ngetSweeperLength(s);",
         {"addi R1, R0, 1", "placeholder setvar"},
         {"E 2: function 'getSweeperLength' expects (const) as argument"}},
        {quensa,
         "getSweeperLength(1);",
         {},
         {"E 1: function 'getSweeperLength' not supported on TAVIK devices"}},
    });
    // A parameter reads the counter it names: 2 reads sweep counter 1.
    testing::BuiltinsCompilation dorvka;
    // Built by hand because a literal 2 in source text would be refused. The Arg subtype makes it
    // a formal parameter, which skips the range check and selects the second counter at address
    // 36. Register -1 is used since a constant occupies none.
    const EvalResultValue two{VarType::Const, VarSubType::Arg, Value(std::int32_t{2}),
                              AsmRegister(-1)};
    EXPECT_EQ(testing::listing(dorvka.call("getSweeperLength", {two})->asmList),
              Lines{"ld R1, 36"});
}

// Checks the exception itself rather than the printed message: it has to be the value kind and
// carry the position of the offending argument.
TEST(UserRegisterBuiltins, RefusalsNameTheirArgument) {
    testing::BuiltinsCompilation dorvka;
    // Each first argument lies one past its accepted range: 16 where registers end at 15, and 2
    // where the sweep counter must be 1. The argument count and kinds are valid, so the range
    // check is what throws.
    for (const auto& [name, args] :
         std::vector<std::pair<const char*, std::vector<EvalResultValue>>>{
             {"setUserReg", {constant(16), constant(1)}},
             {"getUserReg", {constant(16)}},
             {"getSweeperLength", {constant(2)}}}) {
        // Positions count from zero, so index 0 is the first argument.
        const auto refused = thrownBy([&] { dorvka.call(name, args); });
        EXPECT_EQ(refused.kind, "value") << name;
        EXPECT_EQ(refused.index, 0u) << name;
    }
}

}  // namespace
}  // namespace tarvek
