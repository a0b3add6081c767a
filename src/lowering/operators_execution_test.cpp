// The register code of the operators, run: a small interpreter of the
// instruction listing (listing_machine.hpp) executes what a statement
// lowered to, for many run-time values, and the result register is compared
// with the value the sequencer's 32-bit arithmetic gives, computed here
// directly.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/listing_machine.hpp"
#include "lowering/operator_test_support.hpp"

namespace tarvek {
namespace {

using testing::OperatorLowering;

std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Runs the listing from its first line; returns the registers at the end.
std::map<int, std::int32_t> execute(const std::vector<std::string>& lines) {
    testing::ListingMachine machine;
    machine.run(lines);
    return machine.registers;
}

// The value the statement `expression` leaves in its register, with x and
// y vars holding the given values.
std::int32_t run(const std::string& expression, std::int32_t x, std::int32_t y) {
    OperatorLowering l;
    const auto [main, result] = l.run("var x = " + std::to_string(x) +
                                      "; var y = " + std::to_string(y) + ";\n" + expression + ";");
    EXPECT_TRUE(l.report().empty()) << expression << ::testing::PrintToString(l.report());
    if (result->values.empty() || result->values.back().type != VarType::Var) {
        ADD_FAILURE() << expression << ": no var result";
        return 0;
    }
    return execute(testing::listing(result->asmList))[result->values.back().reg.index];
}

const std::vector<std::int32_t> kValues = {0, 1, 2, 3, 7, -1, -2, -7, 100, 1000000, -123456};

TEST(OperatorExecution, ComparisonsLeaveOneWhenTheyHold) {
    struct Case {
        std::string op;
        bool (*holds)(std::int64_t, std::int64_t);
    };
    const Case cases[] = {
        {">", [](std::int64_t a, std::int64_t b) { return a > b; }},
        {"<", [](std::int64_t a, std::int64_t b) { return a < b; }},
        {"<=", [](std::int64_t a, std::int64_t b) { return a <= b; }},
        {">=", [](std::int64_t a, std::int64_t b) { return a >= b; }},
        {"==", [](std::int64_t a, std::int64_t b) { return a == b; }},
        {"!=", [](std::int64_t a, std::int64_t b) { return a != b; }},
    };
    for (const Case& c : cases) {
        const std::string& op = c.op;
        for (const std::int32_t x : kValues) {
            for (const std::int32_t k : {-3, 0, 2, 7}) {
                const std::string ks = std::to_string(k);
                // Both run-time, and each side as a constant.
                EXPECT_EQ(run("x " + op + " y", x, k), c.holds(x, k) ? 1 : 0)
                    << "x " << op << " y with x = " << x << ", y = " << k;
                EXPECT_EQ(run("x " + op + " " + ks, x, 0), c.holds(x, k) ? 1 : 0)
                    << "x " << op << " " << k << " with x = " << x;
                EXPECT_EQ(run(ks + " " + op + " x", x, 0), c.holds(k, x) ? 1 : 0)
                    << k << " " << op << " x with x = " << x;
            }
        }
    }
    // The constant is truncated toward zero: x > 2.5 holds from 3 on,
    // x > -2.5 from -1 on.
    EXPECT_EQ(run("x > 2.5", 2, 0), 0);
    EXPECT_EQ(run("x > 2.5", 3, 0), 1);
    EXPECT_EQ(run("x > -2.5", -2, 0), 0);
    EXPECT_EQ(run("x > -2.5", -1, 0), 1);
    // A constant above the signed range is compared by its 32-bit pattern.
    EXPECT_EQ(run("x == 3000000000.0", wrap(3000000000LL), 0), 1);
    EXPECT_EQ(run("x == 3000000000.0", 3, 0), 0);
}

TEST(OperatorExecution, ArithmeticWrapsAtThirtyTwoBits) {
    struct Case {
        const char* expression;
        std::int64_t (*value)(std::int64_t, std::int64_t);
    };
    const Case cases[] = {
        {"x + y", [](std::int64_t a, std::int64_t b) { return a + b; }},
        {"x - y", [](std::int64_t a, std::int64_t b) { return a - b; }},
        {"x + 5", [](std::int64_t a, std::int64_t) -> std::int64_t { return a + 5; }},
        {"5 + x", [](std::int64_t a, std::int64_t) -> std::int64_t { return a + 5; }},
        {"x - 5", [](std::int64_t a, std::int64_t) -> std::int64_t { return a - 5; }},
        {"5 - x", [](std::int64_t a, std::int64_t) -> std::int64_t { return 5 - a; }},
        {"x + 1000000", [](std::int64_t a, std::int64_t) -> std::int64_t { return a + 1000000; }},
        {"x - 1000000", [](std::int64_t a, std::int64_t) -> std::int64_t { return a - 1000000; }},
        {"x * 0", [](std::int64_t, std::int64_t) -> std::int64_t { return 0; }},
        {"x * 1", [](std::int64_t a, std::int64_t) { return a; }},
        {"x * 10", [](std::int64_t a, std::int64_t) -> std::int64_t { return a * 10; }},
        {"7 * x", [](std::int64_t a, std::int64_t) -> std::int64_t { return a * 7; }},
        {"x * 65535", [](std::int64_t a, std::int64_t) -> std::int64_t { return a * 65535; }},
        {"x * 2147483648.0",
         [](std::int64_t a, std::int64_t) -> std::int64_t { return a * 2147483648LL; }},
        {"-x", [](std::int64_t a, std::int64_t) { return -a; }},
        {"~x", [](std::int64_t a, std::int64_t) { return ~a; }},
        {"!x", [](std::int64_t a, std::int64_t) -> std::int64_t { return a == 0 ? 1 : 0; }},
        {"x & y", [](std::int64_t a, std::int64_t b) { return a & b; }},
        {"x | y", [](std::int64_t a, std::int64_t b) { return a | b; }},
        {"x & 6", [](std::int64_t a, std::int64_t) -> std::int64_t { return a & 6; }},
        {"6 | x", [](std::int64_t a, std::int64_t) -> std::int64_t { return a | 6; }},
        {"x && y", [](std::int64_t a, std::int64_t b) -> std::int64_t { return a != 0 && b != 0; }},
        {"x || y", [](std::int64_t a, std::int64_t b) -> std::int64_t { return a != 0 || b != 0; }},
        {"(x > 0) && (y > 0)",
         [](std::int64_t a, std::int64_t b) -> std::int64_t { return a > 0 && b > 0; }},
        {"(x > 0) && (1 > 0)", [](std::int64_t a, std::int64_t) -> std::int64_t { return a > 0; }},
        {"(x > 0) || (1 > 2)", [](std::int64_t a, std::int64_t) -> std::int64_t { return a > 0; }},
        {"x + y * 3 - (x << 2)",
         [](std::int64_t a, std::int64_t b) -> std::int64_t { return a + b * 3 - a * 4; }},
    };
    for (const Case& c : cases) {
        for (const std::int32_t x : kValues) {
            for (const std::int32_t y : {0, 5, -9}) {
                EXPECT_EQ(run(c.expression, x, y), wrap(c.value(x, y)))
                    << c.expression << " with x = " << x << ", y = " << y;
            }
        }
    }
    // The wrapped sum and difference at the ends of the range.
    EXPECT_EQ(run("x + y", 2147483647, 1), INT32_MIN);
    EXPECT_EQ(run("x - y", INT32_MIN, 1), 2147483647);
    EXPECT_EQ(run("x - (-2147483648)", 5, 0), wrap(5LL + 2147483648LL));
}

TEST(OperatorExecution, ShiftsMoveByTheCountsMagnitudeModuloThirtyTwo) {
    // The number of single shifts a count gives: the magnitude's low five
    // bits, but at least one for a run-time count that is not zero.
    const auto shifted = [](std::int32_t x, std::int32_t n, bool right, bool runTime) {
        const auto magnitude = static_cast<std::uint32_t>(n < 0 ? -std::int64_t{n} : n);
        std::uint32_t k = magnitude & 31u;
        if (runTime && n != 0 && k == 0) {
            k = 1;
        }
        const bool toTheRight = right != (n < 0);
        std::int32_t value = x;
        for (std::uint32_t i = 0; i < k; ++i) {
            value = toTheRight ? value >> 1
                               : static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 1);
        }
        return value;
    };
    for (const std::int32_t x : {1, 7, -8, 1000000, -123456}) {
        for (const std::int32_t n : {0, 1, 3, 31, 32, 33, 64, -1, -3, -32, -33}) {
            for (const bool right : {false, true}) {
                const std::string op = right ? " >> " : " << ";
                EXPECT_EQ(run("x" + op + "y", x, n), shifted(x, n, right, true))
                    << "x" << op << n << " with x = " << x << " at run time";
                EXPECT_EQ(run("x" + op + std::to_string(n), x, 0), shifted(x, n, right, false))
                    << "x" << op << n << " with x = " << x;
            }
            // A compile-time value shifted by a run-time count.
            EXPECT_EQ(run("5 << y", 0, n), shifted(5, n, false, true)) << "5 << " << n;
        }
    }
}

TEST(OperatorExecution, IncrementAndAssignmentStoreIntoTheVariable) {
    OperatorLowering l;
    const auto [main, result] =
        l.run("var x = 41; var y = 0; var z = 0;\ny = x++;\nz = ++x;\nx--;\nx += 10;\n");
    ASSERT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    const auto regs = execute(testing::listing(result->asmList));
    // x, y and z are R1, R2 and R3 in the order of their declarations.
    EXPECT_EQ(regs.at(2), 41);
    EXPECT_EQ(regs.at(3), 43);
    EXPECT_EQ(regs.at(1), 52);
}

}  // namespace
}  // namespace tarvek
