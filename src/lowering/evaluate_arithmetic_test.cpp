// The unary operators, + - * / % and the shifts: folding, register code,
// waveform arithmetic and the refusals.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/operator_test_support.hpp"

namespace tarvek {
namespace {

using testing::lowerStatement;
using testing::OperatorLowering;
using testing::Outcome;
using Lines = std::vector<std::string>;

using Case = testing::StatementCase;
using testing::check;

// With this setup x sits in R1, so the first register an operator takes for its result is R2. R0
// reads as zero in the expected listings, which is why "addi R2, R0, 3" loads the plain number 3.
constexpr const char* kVarX = "var x = 7;";
// Expected where finite operands fold to something a double cannot hold: 1e308 * 10 would be
// 1e309, while the largest double is about 1.8e308. The refused fold leaves no value behind.
constexpr const char* kOverflow =
    "E 2: numeric overflow: the result of the constant expression is out of the range of a double";
// Declaration order fixes the registers: x is R1 and y is R2, so results start at R3. Swapping the
// two declarations would invalidate the listings that use this setup.
constexpr const char* kVarXY = "var x = 7; var y = 2;";

TEST(EvaluateUnary, FoldsCompileTimeOperandsIntoPlainConsts) {
    const Case cases[] = {
        {"", "-3;", {"const double -3.000000"}},
        {"cvar c = 2;", "-c;", {"const double -2.000000"}},
        {"", "~5;", {"const int -6"}},
        {"", "~2.7;", {"const int -3"}},
        {"",
         "~(-1);",
         {"const int 0"},
         {"E 2: attempting to perform a bitwise operation on a negative operand. Operand "
          "supplied: -1."}},
        {"", "!0;", {"const int 1"}},
        {"", "!3;", {"const int 0"}},
        {"", "!(-2);", {"const int 0"}},
        {"", "!0.5;", {"const int 1"}},
        {"", "!'abc';", {"const int 0"}},
        {"", "!\"\";", {"const int 1"}},
        {"", "+'s';", {"string string s"}},
        {"cvar c = 2;", "+c;", {"cvar double 2.000000"}},
        {"",
         "-'s';",
         {"string string s"},
         {"E 2: only const or var types can be negated, string given"}},
        {"",
         "~'s';",
         {"string string s"},
         {"E 2: only const or var types can be inverted, string given"}},
        {"", "-nothing();", {}, {"E 2: only const or var types can be negated, notype given"}},
        {"",
         "!nothing();",
         {},
         {"E 2: const or var types can be logically inverted, notype given"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// There is no negate or invert instruction in these listings; both are a subtraction from a loaded
// constant. -x is 0 - x, and ~x is -1 - x, which for x = 7 gives -8. For !x the result starts at
// 0; a zero x branches to nzero0, where it becomes 1, and any other x falls to "brz R0, end1", a
// jump that is taken every time because R0 is zero.
TEST(EvaluateUnary, RunTimeOperandsGetAFreshRegister) {
    const Case cases[] = {
        {kVarX, "-x;", {"var R2"}, {}, {"addi R2, R0, 0", "subr R2, R1"}},
        {kVarX, "~x;", {"var R2"}, {}, {"addi R2, R0, -1", "subr R2, R1"}},
        {kVarX,
         "!x;",
         {"var R2"},
         {},
         {"addi R2, R0, 0", "brz R1, nzero0", "brz R0, end1", "nzero0:", "addi R2, R0, 1",
          "end1:"}},
        // The operand's own code comes first.
        {kVarX,
         "-(-x);",
         {"var R3"},
         {},
         {"addi R2, R0, 0", "subr R2, R1", "addi R3, R0, 0", "subr R3, R2"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// Negation goes through the waveform function for scaling with factor -1, so it yields a new
// waveform, not an instruction sequence. Bit inversion has no such counterpart and ends in a
// report.
TEST(EvaluateUnary, NegatingAWaveScalesItAndInvertingOneIsRefused) {
    OperatorLowering l;
    const Outcome negated = lowerStatement(l, "wave w = ones(4);", "-w;");
    EXPECT_TRUE(negated.report.empty()) << ::testing::PrintToString(negated.report);
    // An assertion, not an expectation, because the next lines index calls[0].
    ASSERT_EQ(l.waves->calls.size(), 1u);
    EXPECT_EQ(l.waves->calls[0].substr(0, 6), "scale(");
    // The waveform's name in the middle of the call is generated, so just the start and the last
    // 12 characters, the factor and the closing bracket, are compared.
    EXPECT_EQ(l.waves->calls[0].substr(l.waves->calls[0].size() - 12), ", -1.000000)");
    ASSERT_EQ(negated.values.size(), 1u);
    EXPECT_EQ(negated.values[0].substr(0, 12), "wave string ");

    const Outcome inverted = lowerStatement("wave w = ones(4);", "~w;");
    EXPECT_EQ(inverted.report, (Lines{"E 2: only const or var types can be inverted, wave given"}));
}

// The node is built by hand and lowered directly, without going through source text.
TEST(EvaluateUnary, TheEmptyStatementEmitsNothing) {
    testing::Lowering l;
    // The 4 is the node's line; it comes back in the last expectation of this test.
    const TeskNoCmd node(EValueCategory::eNOVALUECATEGORY, 4, EDirection::eIN, VarType::NoType);
    const auto [main, result] = l.lowerNode(node);
    EXPECT_TRUE(result->asmList.empty());
    EXPECT_TRUE(result->values.empty());
    EXPECT_TRUE(l.report().empty());
    // Lowering a node that yields nothing still moves the message line to that node.
    EXPECT_EQ(l.messages.lineNr(), 4);
}

// Constant arithmetic stays in doubles even for whole numbers, so 7 / 2 is 3.5 and not 3. The
// remainder takes the sign of the dividend: -7 % 2 is -1. One cvar operand is enough to make the
// result a cvar. Negative zero counts as a zero divisor, so 1 / -0.0 is refused like 1 / 0.
TEST(EvaluateArithmetic, FoldsCompileTimeNumbersInDoublePrecision) {
    const Case cases[] = {
        {"", "1 + 2;", {"const double 3.000000"}},
        {"cvar c = 2;", "1 + c;", {"cvar double 3.000000"}},
        {"cvar c = 2;", "c - 5;", {"cvar double -3.000000"}},
        // A folded comparison is a bool; the sum keeps that subtype.
        {"", "(1 < 2) + 1;", {"const/bool double 2.000000"}},
        {"", "2.5 * 4;", {"const double 10.000000"}},
        {"", "7 / 2;", {"const double 3.500000"}},
        {"", "7 % 2;", {"const double 1.000000"}},
        {"", "-7 % 2;", {"const double -1.000000"}},
        {"", "7.5 % 2;", {"const double 1.500000"}},
        {"", "'ab' + 'cd';", {"string string abcd"}},
        {"", "1 / 0;", {}, {"E 2: division by zero"}},
        {"", "1 / -0.0;", {}, {"E 2: division by zero"}},
        // A zero divisor of the modulo would fold to NaN: refused as well.
        {"", "7 % 0;", {}, {"E 2: division by zero"}},
        // The double holds what 32 bits cannot.
        {"const m = -2147483647 - 1;", "m / -1;", {"const double 2147483648.000000"}},
        {"const m = -2147483647 - 1;", "m * -1;", {"const double 2147483648.000000"}},
        {"const m = -2147483647 - 1;", "-m;", {"const double 2147483648.000000"}},
        // Finite operands whose result leaves the range of a double.
        {"", "1e308 * 10;", {}, {kOverflow}},
        {"", "1e308 + 1e308;", {}, {kOverflow}},
        {"cvar c = -1e308;", "c - 1e308;", {}, {kOverflow}},
        {"", "1e308 / 1e-10;", {}, {kOverflow}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// A constant is truncated before it enters an instruction, so 2.7 adds 2. One too wide for a
// single ADDI is split into its low 12 bits and a multiple of 4096: 1000000 is 244 * 4096 + 576,
// and 2^31 is 524288 * 4096. ADDR and SUBR overwrite their first register, so the left operand is
// copied to a fresh one first and x keeps its value. That is also why 3 - x has to load 3 before
// it can subtract.
TEST(EvaluateArithmetic, RunTimeOperandsGetRegisterArithmetic) {
    const Case cases[] = {
        {kVarX, "x + 3;", {"var R2"}, {}, {"addi R2, R1, 3"}},
        {kVarX, "3 + x;", {"var R2"}, {}, {"addi R2, R1, 3"}},
        {kVarX, "x + 2.7;", {"var R2"}, {}, {"addi R2, R1, 2"}},
        {kVarX, "x + 1000000;", {"var R2"}, {}, {"addi R2, R1, 576", "addiu R2, R2, 244"}},
        {kVarX, "x - 3;", {"var R2"}, {}, {"addi R2, R1, -3"}},
        {kVarX, "3 - x;", {"var R2"}, {}, {"addi R2, R0, 3", "subr R2, R1"}},
        {kVarXY, "x + y;", {"var R3"}, {}, {"addi R3, R1, 0", "addr R3, R2"}},
        {kVarXY, "x - y;", {"var R3"}, {}, {"addi R3, R1, 0", "subr R3, R2"}},
        // x - (-2^31) wraps to x + 2^31, as the sequencer computes it.
        {kVarX, "x - (-2147483648);", {"var R2"}, {}, {"addi R2, R1, 0", "addiu R2, R2, 524288"}},
        // Operands' code first, in order.
        {kVarXY,
         "(x + 1) - (y + 2);",
         {"var R5"},
         {},
         {"addi R3, R1, 1", "addi R4, R2, 2", "addi R5, R3, 0", "subr R5, R4"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// The factor's bits are worked through from the highest down: each further bit shifts the result
// left, and a set bit then adds x. For x * 10, binary 1010, with x = 7 the register goes 7, 14,
// 28, 35, 70. A factor of 0 needs no x at all and just loads 0; negative and fractional factors
// are refused.
TEST(EvaluateArithmetic, AVarIsMultipliedByShiftsAndAdds) {
    const Case cases[] = {
        {kVarX, "x * 3;", {"var R2"}, {}, {"addi R2, R1, 0", "ssl R2, R2", "addr R2, R1"}},
        {kVarX, "3 * x;", {"var R2"}, {}, {"addi R2, R1, 0", "ssl R2, R2", "addr R2, R1"}},
        {kVarX, "x * 1;", {"var R2"}, {}, {"addi R2, R1, 0"}},
        {kVarX, "x * 0;", {"var R2"}, {}, {"addi R2, R0, 0"}},
        {kVarX,
         "x * 10;",
         {"var R2"},
         {},
         {"addi R2, R1, 0", "ssl R2, R2", "ssl R2, R2", "addr R2, R1", "ssl R2, R2"}},
        {kVarX,
         "x * 2.5;",
         {},
         {"E 2: a var variable can just be multiplied with a natural number"}},
        {kVarX,
         "(x + 1) * -2;",
         {},
         {"E 2: a var variable can just be multiplied with a natural number"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
    // A factor of 2^31 and more is used through its 32-bit pattern: one
    // ADDI and 31 shifts.
    const Outcome big = lowerStatement(kVarX, "x * 2147483648.0;");
    // Bit 31 is the one bit set in this factor, so no ADDR appears between the shifts. The
    // assertion also ends the test before front() and back() could be called on an empty list.
    ASSERT_EQ(big.code.size(), 32u);
    EXPECT_EQ(big.code.front(), "addi R2, R1, 0");
    EXPECT_EQ(big.code.back(), "ssl R2, R2");
}

// The messages name the kinds in operand order, left before right. For division a var on either
// side decides the message, even when the other operand is a string ('a' / x). A wave may be
// divided by a number but not the other way round, and w / 0 is reported as a division by zero
// before any scaling.
TEST(EvaluateArithmetic, RefusesKindsWithoutAnOperationNamingBoth) {
    const Case cases[] = {
        {"", "1 + 'a';", {}, {"E 2: can't add variables of type const and string"}},
        {"", "'a' - 'b';", {}, {"E 2: can't subtract variables of type string and string"}},
        {"", "nothing() + 1;", {}, {"E 2: can't add variables of type notype and const"}},
        {"", "1 - nothing();", {}, {"E 2: can't subtract variables of type const and notype"}},
        {kVarXY, "x * y;", {}, {"E 2: can't multiply a var and a var variable"}},
        {"", "'a' * 2;", {}, {"E 2: can't multiply a string and a const variable"}},
        {kVarX, "x / 2;", {}, {"E 2: division is not supported for var, only for const"}},
        {kVarX, "2 / x;", {}, {"E 2: division is not supported for var, only for const"}},
        {kVarX, "'a' / x;", {}, {"E 2: division is not supported for var, only for const"}},
        {"", "'a' / 2;", {}, {"E 2: can't divide a string and a const variable"}},
        {"", "2 % 'a';", {}, {"E 2: can't apply modulo on a const with a string variable"}},
        {kVarX, "x % 2;", {}, {"E 2: can't apply modulo on a var with a const variable"}},
        {"wave w = ones(4);", "4 / w;", {}, {"E 2: can't divide a const by a wave"}},
        {"wave w = ones(4);", "w / 0;", {}, {"E 2: division by zero"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// The text is assembled from the operands' own texts, not cut from the source. Quotes and brackets
// are therefore lost: (x + 1) * 2 reads "x + 1 * 2", so the text cannot be parsed back into the
// same expression. A refused operation such as 1 + 'a' still has one.
TEST(EvaluateArithmetic, TheTextIsTheOperandsAroundTheSign) {
    const std::pair<const char*, const char*> cases[] = {
        {"x + 3;", "x + 3"},   {"x - y;", "x - y"},           {"x * 2;", "x * 2"},
        {"6 / 3;", "6 / 3"},   {"6 % 4;", "6 % 4"},           {"1 + 'a';", "1 + a"},
        {"x << 1;", "x << 1"}, {"(x + 1) * 2;", "x + 1 * 2"}, {"y >> x;", "y >> x"},
    };
    for (const auto& [statement, text] : cases) {
        EXPECT_EQ(lowerStatement(kVarXY, statement).text, text) << statement;
    }
}

// A number added to a wave first becomes a rect of the wave's length, here 4. Subtraction is built
// from addition: w - 0.5 adds a rect of -0.5, and w - v adds v scaled by -1. Division scales by
// the reciprocal, so w / 4 uses 0.25.
TEST(EvaluateArithmetic, WaveformArithmeticCallsTheWaveformFunctions) {
    struct WaveCase {
        const char* statement;
        Lines calls;
    };
    // w is ones(4), v is ones(2); N0, N1, ... are the new waveforms in the
    // order they were made.
    const WaveCase cases[] = {
        {"w + v;", {"add(w, v)"}},
        {"w + 0.5;", {"rect(4, 0.500000)", "add(w, N0)"}},
        {"0.5 + w;", {"rect(4, 0.500000)", "add(N0, w)"}},
        {"w - 0.5;", {"rect(4, -0.500000)", "add(w, N0)"}},
        {"w - v;", {"scale(v, -1.000000)", "add(w, N0)"}},
        {"0.5 - w;", {"rect(4, 0.500000)", "scale(w, -1.000000)", "add(N0, N1)"}},
        {"w * v;", {"multiply(w, v)"}},
        {"w * 0.5;", {"scale(w, 0.500000)"}},
        {"0.5 * w;", {"scale(w, 0.500000)"}},
        {"w / 4;", {"scale(w, 0.250000)"}},
    };
    for (const WaveCase& c : cases) {
        // A new lowering for each case keeps earlier waveforms and recorded calls out of the table
        // and the list read below.
        OperatorLowering l;
        const Outcome outcome =
            lowerStatement(l, "wave w = ones(4); wave v = ones(2);", c.statement);
        EXPECT_TRUE(outcome.report.empty())
            << c.statement << ::testing::PrintToString(outcome.report);
        // Everything happens on waveforms at compile time, so no instruction is emitted.
        EXPECT_TRUE(outcome.code.empty()) << c.statement;
        // Pairs of a generated waveform name and the short name used in the expected calls, in
        // table order.
        std::vector<std::pair<std::string, std::string>> names;
        for (const auto& wave : *l.table) {
            if (wave->genFunc == "ones") {
                // Both declared waves come from the same generator, so their length tells them
                // apart: 4 samples is w, 2 is v.
                names.emplace_back(wave->name, wave->signal.length == 4 ? "w" : "v");
            } else if (!wave->genFunc.empty() && wave->genFunc != "ones") {
                // Relies on w and v standing in the table before the new waveforms: with those two
                // already collected, the next one gets 2 - 2, that is N0. Met earlier, a new
                // waveform would make the unsigned subtraction wrap.
                names.emplace_back(wave->name, "N" + std::to_string(names.size() - 2));
            }
        }
        Lines calls = l.waves->calls;
        for (std::string& call : calls) {
            // Names are replaced as substrings, the latest first. If an earlier name is the
            // beginning of a later one, going forwards would break up the later name before its
            // own turn came.
            for (auto it = names.rbegin(); it != names.rend(); ++it) {
                std::size_t at;
                // Repeats until the name is gone from the call, which ends because the short name
                // does not contain the generated one.
                while ((at = call.find(it->first)) != std::string::npos) {
                    call.replace(at, it->first.size(), it->second);
                }
            }
        }
        EXPECT_EQ(calls, c.calls) << c.statement;
        ASSERT_EQ(outcome.values.size(), 1u) << c.statement;
        // The result must be the waveform made last. For 0.5 - w that is N2, the sum, after N0 for
        // the rect and N1 for the scaled w.
        EXPECT_EQ(outcome.values[0], "wave string " + names.back().first) << c.statement;
    }
}

TEST(EvaluateArithmetic, AFailedWaveformFunctionIsReportedWithItsText) {
    OperatorLowering l;
    // Functions named in this set fail with "<name> refused", the text expected below.
    l.waves->failing.insert("rect");
    const Outcome outcome = lowerStatement(l, "wave w = ones(4);", "w + 0.5;");
    EXPECT_EQ(outcome.report, (Lines{"E 2: rect refused"}));
    EXPECT_TRUE(outcome.values.empty());
    // The sum is not attempted without its constant waveform.
    EXPECT_EQ(l.waves->calls.size(), 1u);
}

// A wave declared without value has no length to match: adding a number to
// it is an error at its line, and evaluation goes on.
TEST(EvaluateArithmetic, AWaveWithoutValueIsReportedWhereItsLengthIsNeeded) {
    const char* uninitialized = "E 2: tried to access uninitialized waveform";
    for (const char* statement : {"w + 1;", "1 + w;", "w - 1;", "1 - w;"}) {
        check({"wave w;", statement, {}, {uninitialized}});
    }
    // The second statement fails on purpose: its report can appear only if evaluation continued
    // after the first error.
    const Outcome outcome = lowerStatement("wave w;", "1 - w; 2 / 0;");
    EXPECT_EQ(outcome.report, (Lines{uninitialized, "E 2: division by zero"}));
}

// Inside a user function's definition a wave parameter stands for no
// waveform yet: the arithmetic passes it through instead of measuring it.
TEST(EvaluateArithmetic, WaveParametersPassThroughAtTheDefinition) {
    for (const char* expression :
         {"w + 1", "1 + w", "w - 1", "1 - w", "w * 2", "w / 2", "-w", "w + w", "w - w", "w * w"}) {
        OperatorLowering l;
        // f is defined but not called, so just the evaluation of its definition is checked.
        l.run(std::string("void f(wave w) { ") + expression + "; }");
        EXPECT_TRUE(l.report().empty()) << expression << ::testing::PrintToString(l.report());
        EXPECT_TRUE(l.waves->calls.empty()) << expression;
    }
}

// A NaN (from a math function) has no 32-bit integer: wherever the
// operators would need one it is refused instead of becoming -2^31; the
// double folds and the truth of a NaN (true, as not zero) stay.
TEST(EvaluateArithmetic, ANaNHasNoIntegerValue) {
    const char* setup = "var x = 7; cvar n = nan();";
    const char* refused = "E 2: not a number (NaN) can't be used as a 32-bit integer";
    // The list mixes two groups. With x the operation would need an immediate or a register; with
    // two constants, as in n >> 1 or n & 1, the fold itself is done in integers. The assignment x
    // = n belongs here too, since it checks for NaN before it touches the variable or emits its
    // ADDI.
    for (const char* statement :
         {"x + n;", "n + x;", "x - n;", "n - x;", "x << n;", "n << x;", "n >> 1;", "1 << n;",
          "x > n;", "n < x;", "x == n;", "x & n;", "n | x;", "n & 1;", "~n;", "x = n;"}) {
        const Outcome outcome = lowerStatement(setup, statement);
        EXPECT_EQ(outcome.report, (Lines{refused})) << statement;
        EXPECT_TRUE(outcome.values.empty()) << statement;
        // The refusal has to come before the first instruction, so that no half-built sequence
        // remains.
        EXPECT_TRUE(outcome.code.empty()) << statement;
    }
    // n + 1 is still NaN, and comparing it with 0 is done on doubles, where NaN > 0 is false: the
    // result is 0 without a report.
    check({setup, "n + 1 > 0;", {"cvar/bool int 0"}});
    check({setup, "!n;", {"const int 0"}});
    check({setup, "n && 1;", {"cvar int 1"}});
    // A NaN factor fails the test for a natural number, so the multiplication's own message
    // appears instead of the one about NaN.
    check({setup,
           "x * n;",
           {},
           {"E 2: a var variable can just be multiplied with a natural number"}});
}

// Only the low five bits of the count matter, so 33 shifts by 1 and 32 not at all. A negative
// count shifts the other way by its magnitude: 8 >> -1 is 8 << 1, which is 16. Right shifts keep
// the sign (-8 >> 1 is -4), and bits pushed past bit 31 are dropped, so 2^30 << 2 is 0. A
// fractional value is truncated first: 2.9 counts as 2.
TEST(EvaluateShift, FoldsInThirtyTwoBitIntegers) {
    const Case cases[] = {
        {"", "1 << 33;", {"const int 2"}},
        {"", "1 << 32;", {"const int 1"}},
        {"", "8 >> -1;", {"const int 16"}},
        {"", "8 << -2;", {"const int 2"}},
        {"", "-8 >> 1;", {"const int -4"}},
        {"", "1073741824 << 2;", {"const int 0"}},
        {"", "1 << 31;", {"const int -2147483648"}},
        {"", "-1 << 31;", {"const int -2147483648"}},
        {"", "-2147483648 >> 31;", {"const int -1"}},
        {"", "1 << -2147483648;", {"const int 1"}},
        {"", "2.9 << 1;", {"const int 4"}},
        {"cvar c = 1;", "c << 2;", {"cvar int 4"}},
        {"cvar c = 1;", "2 >> c;", {"cvar int 1"}},
        {"", "'a' << 2;", {}, {"E 2: can't shift a string variable depending on a const"}},
        {"wave w = ones(2);",
         "1 << w;",
         {},
         {"E 2: can't shift a const variable depending on a wave"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// The count follows the same rules as in the fold, but is spent on one instruction per position: x
// >> 33 is a single SSR, x >> -2 is two SSL, and a count of 0 leaves just the copy. The refused
// string count still yields a var register as its value.
TEST(EvaluateShift, AConstantCountBecomesSingleShifts) {
    const Case cases[] = {
        {kVarX,
         "x << 3;",
         {"var R2"},
         {},
         {"addi R2, R1, 0", "ssl R2, R2", "ssl R2, R2", "ssl R2, R2"}},
        {kVarX, "x >> 0;", {"var R2"}, {}, {"addi R2, R1, 0"}},
        {kVarX, "x >> -2;", {"var R2"}, {}, {"addi R2, R1, 0", "ssl R2, R2", "ssl R2, R2"}},
        {kVarX, "x >> 33;", {"var R2"}, {}, {"addi R2, R1, 0", "ssr R2, R2"}},
        {kVarX, "x << 'a';", {"var R2"}, {"E 2: can't shift a var variable depending on a string"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(EvaluateShift, ARunTimeCountBecomesACountingLoop) {
    // The sign of the count in R1 picks the path. Positive goes to shift0 and shifts left; zero
    // leaves at once, because both loops test their counter only after a shift; negative falls
    // through, is negated into R4 and shifts right. With n = 3 loop3 runs three times, with n = -2
    // iloop2 runs twice. R4 is a working copy, so n itself is unchanged.
    const Lines loop = {"addi R3, R2, 0",  "brgz R1, shift0", "brz R1, end1",
                        "addi R4, R0, 0",  "subr R4, R1",     "andi R4, R4, 31",
                        "iloop2:",         "ssr R3, R3",      "addi R4, R4, -1",
                        "brgz R4, iloop2", "brz R0, end1",    "shift0:",
                        "andi R4, R1, 31", "loop3:",          "ssl R3, R3",
                        "addi R4, R4, -1", "brgz R4, loop3",  "end1:"};
    // n is declared first here, so it is R1 and x is R2, the reverse of what the other setups
    // suggest.
    check({"var n = 1; var x = 7;", "x << n;", {"var R3"}, {}, loop});
    // A compile-time value is loaded into a register of its own first.
    const Outcome constant = lowerStatement("var n = 1;", "5 >> n;");
    ASSERT_GE(constant.code.size(), 2u);
    // The result has already taken R2, the first register after n, so the constant 5 gets R3.
    EXPECT_EQ(constant.code[0], "addi R3, R0, 5");
    EXPECT_EQ(constant.code[1], "addi R2, R3, 0");
    // The extra load moves each line one place down compared with the list above: the shift of the
    // negative path goes from index 7 to 8, that of the positive path from 14 to 15. Since the
    // operator is >> this time, SSL and SSR have changed places.
    EXPECT_EQ(constant.code[8], "ssl R2, R2");   // negative count: the other way
    EXPECT_EQ(constant.code[15], "ssr R2, R2");  // positive count
}

}  // namespace
}  // namespace tarvek
