// The comparisons and the bitwise and logical operators: folding, the run-time
// sequences that leave 0 or 1 in a register, and the refusals.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/operator_test_support.hpp"

namespace tarvek {
namespace {

using testing::lowerStatement;
using testing::Outcome;
using Lines = std::vector<std::string>;

using Case = testing::StatementCase;
using testing::check;

// The setup puts x in R1, so the first free register is R2. The expected listings hold only the
// code of the statement, not the instructions of this setup.
constexpr const char* kVarX = "var x = 7;";
// Here y takes R2, so scratch and result registers start at R3, one higher than in the kVarX rows.
constexpr const char* kVarXY = "var x = 7; var y = 2;";
constexpr const char* kNaN = "cvar n = nan();";

// Each row gives setup, statement, expected values, then reports and code where a row needs them.
// A result is a cvar as soon as one operand is a cvar, on either side.
TEST(EvaluateComparison, FoldsToIntsOfSubtypeBool) {
    // In doubles 0.1 + 0.2 is 0.30000000000000004, so an exact comparison would give 0; the
    // expected 1 pins a tolerant equality. The nan rows show that the inverted operators negate
    // the opposite strict one: n > 1 is 0, hence n <= 1 is 1, and n >= 1 is 1 for the same reason.
    const Case cases[] = {
        {"", "1 > 2;", {"const/bool int 0"}},
        {"", "1 < 2;", {"const/bool int 1"}},
        {"cvar c = 2;", "c > 1;", {"cvar/bool int 1"}},
        {"cvar c = 2;", "1 < c;", {"cvar/bool int 1"}},
        // Equality always folds to a cvar.
        {"", "1 == 1;", {"cvar/bool int 1"}},
        {"", "0.1 + 0.2 == 0.3;", {"cvar/bool int 1"}},
        // A folded comparison is an int, the literal a double: never equal.
        {"", "(1 > 0) == 1;", {"cvar/bool int 0"}},
        // The inverted ones lose the subtype.
        {"", "1 <= 2;", {"const int 1"}},
        {"", "1 >= 2;", {"const int 0"}},
        {"", "2 != 2;", {"cvar int 0"}},
        {kNaN, "n > 1;", {"cvar/bool int 0"}},
        {kNaN, "n < 1;", {"cvar/bool int 0"}},
        {kNaN, "n <= 1;", {"cvar int 1"}},
        {kNaN, "n >= 1;", {"cvar int 1"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

// The operands are subtracted into a scratch register, and a branch on that difference decides
// whether a preloaded result survives. The result has its own register, so x and y keep their
// values.
TEST(EvaluateComparison, RunTimeComparisonsLeaveZeroOrOneInAFreshRegister) {
    // The result is preloaded with 1, and a positive difference jumps over the line that resets it
    // to 0. For x > 2.5 with x = 7, R2 is 7 - 2 = 5, the branch is taken and R3 stays 1; with x =
    // 2, R2 is 0 and R3 becomes 0.
    const auto greater = [](const char* offset, const char* label) {
        return Lines{offset, "addi R3, R0, 1", std::string("brgz R2, ") + label, "addi R3, R0, 0",
                     std::string(label) + ":"};
    };
    // For x below a constant the roles are swapped: x < 3 is tested as not x > 2, which is the
    // same for integers. With x = 2, R2 is 0, no jump is made and R3 becomes 1; with x = 3, R2 is
    // 1 and the jump keeps the 0. The constant is therefore lowered by one in the offset, -2 for
    // 3.
    const auto lowerForm = [](const char* offset, const char* label) {
        return Lines{offset, "addi R3, R0, 0", std::string("brgz R2, ") + label, "addi R3, R0, 1",
                     std::string(label) + ":"};
    };
    // Between two registers, x < y is y - x > 0, so only the order of the subtraction changes.
    // Large constants are split into a low 12-bit part and an addiu part counted in units of 4096:
    // 732421 * 4096 + 3584 = 3000000000, and its negative modulo 2^32 is 1294967296 = 316154 *
    // 4096 + 512. In the last row xnori with -2 flips only the lowest bit, turning 0 into 1 and 1
    // into 0, which negates x > y.
    const Case cases[] = {
        // The compile-time side is truncated toward zero.
        {kVarX, "x > 2.5;", {"var/bool R3"}, {}, greater("addi R2, R1, -2", "true0")},
        {kVarX, "x > -2.5;", {"var/bool R3"}, {}, greater("addi R2, R1, 2", "true0")},
        {kVarX, "3 > x;", {"var/bool R3"}, {}, lowerForm("addi R2, R1, -2", "false0")},
        {kVarX, "x < 3;", {"var/bool R3"}, {}, lowerForm("addi R2, R1, -2", "false0")},
        {kVarX, "3 < x;", {"var/bool R3"}, {}, greater("addi R2, R1, -3", "true0")},
        {kVarX,
         "x == 3;",
         {"var/bool R3"},
         {},
         {"addi R2, R1, -3", "addi R3, R0, 1", "brz R2, true0", "addi R3, R0, 0", "true0:"}},
        {kVarX,
         "3 == x;",
         {"var/bool R3"},
         {},
         {"addi R2, R1, -3", "addi R3, R0, 1", "brz R2, true0", "addi R3, R0, 0", "true0:"}},
        {kVarXY,
         "x > y;",
         {"var/bool R4"},
         {},
         {"addi R3, R1, 0", "subr R3, R2", "addi R4, R0, 1", "brgz R3, true0", "addi R4, R0, 0",
          "true0:"}},
        {kVarXY,
         "x < y;",
         {"var/bool R4"},
         {},
         {"addi R3, R2, 0", "subr R3, R1", "addi R4, R0, 1", "brgz R3, true0", "addi R4, R0, 0",
          "true0:"}},
        {kVarXY,
         "x == y;",
         {"var/bool R4"},
         {},
         {"addi R3, R1, 0", "subr R3, R2", "addi R4, R0, 1", "brz R3, true0", "addi R4, R0, 0",
          "true0:"}},
        // Above the signed range, equality loads the unsigned pattern into a
        // register of its own; on the left it takes the ordinary form.
        {kVarX,
         "x == 3000000000.0;",
         {"var/bool R3"},
         {},
         {"addi R2, R1, 0", "addi R4, R0, 3584", "addiu R4, R4, 732421", "subr R2, R4",
          "addi R3, R0, 1", "brz R2, true0", "addi R3, R0, 0", "true0:"}},
        {kVarX,
         "3000000000.0 == x;",
         {"var/bool R3"},
         {},
         {"addi R2, R1, 512", "addiu R2, R2, 316154", "addi R3, R0, 1", "brz R2, true0",
          "addi R3, R0, 0", "true0:"}},
        // The immediates wrap at 32 bits: -(-2^31) is -2^31.
        {kVarX, "x > -2147483648;", {"var/bool R3"}, {}, greater("addi R2, R1, 0", "true0")},
        {kVarXY,
         "x <= y;",
         {"var R5"},
         {},
         {"addi R3, R1, 0", "subr R3, R2", "addi R4, R0, 1", "brgz R3, true0", "addi R4, R0, 0",
          "true0:", "xnori R5, R4, -2"}},
    };
    for (const Case& c : cases) {
        // This row is picked out by its statement text, so the text here and in the table must
        // stay identical. Its negated constant needs two instructions, which the five-line helper
        // cannot express.
        if (std::string(c.statement) == "x > -2147483648;") {
            // The split form of the wrapped immediate.
            const Outcome outcome = lowerStatement(c.setup, c.statement);
            // Six lines are the helper's five plus the extra addiu. The fatal form of the check
            // keeps the indexing below within bounds.
            ASSERT_EQ(outcome.code.size(), 6u);
            EXPECT_EQ(outcome.code[0], "addi R2, R1, 0");
            // 524288 * 4096 is 2^31, the same 32-bit pattern as -2^31, so nothing is left for the
            // low part above.
            EXPECT_EQ(outcome.code[1], "addiu R2, R2, 524288");
            continue;
        }
        check(c);
    }
}

TEST(EvaluateComparison, RefusesWhatCannotBeCompared) {
    // The <= row reports three errors because it is built from > in steps: the comparison fails
    // and yields no type, then the conversion to a boolean and the inversion each refuse that
    // notype.
    const Case cases[] = {
        {"", "'a' == 'b';", {}, {"E 2: can't compare data type string with string"}},
        {"wave w = ones(2);", "w == w;", {}, {"E 2: can't compare data type wave with wave"}},
        {"",
         "'a' <= 'b';",
         {},
         {"E 2: can't compare data type string with string",
          "E 2: can't interpret notype as boolean expression",
          "E 2: can't logically invert a variable of type notype"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(EvaluateComparison, TheTextIsTheOperandsAroundTheSign) {
    // The text must follow the source even where the code does not: x < y is computed with its
    // operands swapped and x <= y as an inverted >, yet neither shows here. The ^ row needs its
    // text although the operator itself is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"x > y;", "x > y"},   {"x < 1;", "x < 1"},   {"x <= y;", "x <= y"}, {"x >= y;", "x >= y"},
        {"1 == y;", "1 == y"}, {"x != y;", "x != y"}, {"x & y;", "x & y"},   {"x | 1;", "x | 1"},
        {"x && y;", "x && y"}, {"x || y;", "x || y"}, {"x ^ y;", "x ^ y"},
    };
    for (const auto& [statement, text] : cases) {
        EXPECT_EQ(lowerStatement(kVarXY, statement).text, text) << statement;
    }
}

TEST(EvaluateBitwise, FoldsInThirtyTwoBitIntegers) {
    // Operands become 32-bit integers first: 0.5 turns into 0, and 3000000000 into 3000000000 -
    // 2^32 = -1294967296, which is why that row reports a negative operand. A negative operand is
    // reported but still folded, so -1 & 3 gives 3 beside its error; a string or notype operand
    // gives no value.
    const Case cases[] = {
        {"", "6 & 3;", {"const int 2"}},
        {"", "6 | 3;", {"const int 7"}},
        {"cvar c = 6;", "c & 3;", {"cvar int 2"}},
        {"cvar c = 6;", "3 | c;", {"cvar int 7"}},
        {"", "0.5 & 1;", {"const int 0"}},
        {"",
         "-1 & 3;",
         {"const int 3"},
         {"E 2: attempting to perform a bitwise operation on a negative operand. Operands "
          "supplied: -1 and 3."}},
        {"",
         "3000000000.0 & 1;",
         {"const int 0"},
         {"E 2: attempting to perform a bitwise operation on a negative operand. Operands "
          "supplied: -1294967296 and 1."}},
        {"", "'a' & 1;", {}, {"E 2: can't apply bitwise AND on a string and a const variable"}},
        {"", "1 | 'a';", {}, {"E 2: can't apply bitwise OR on a const and a string variable"}},
        {"",
         "nothing() | 1;",
         {},
         {"E 2: can't apply bitwise OR on a notype and a const variable"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(EvaluateBitwise, RunTimeOperandsAreCombinedInAFreshRegister) {
    // With a small constant the immediate form serves both operand orders. The register forms
    // overwrite their first operand, so x is copied to R3 first and keeps its own value. 1000000
    // is split as 244 * 4096 + 576.
    const Case cases[] = {
        {kVarX, "x & 3;", {"var R2"}, {}, {"andi R2, R1, 3"}},
        {kVarX, "3 & x;", {"var R2"}, {}, {"andi R2, R1, 3"}},
        {kVarX, "x | 3;", {"var R2"}, {}, {"ori R2, R1, 3"}},
        {kVarXY, "x | y;", {"var R3"}, {}, {"addi R3, R1, 0", "orr R3, R2"}},
        {kVarXY, "x & y;", {"var R3"}, {}, {"addi R3, R1, 0", "andr R3, R2"}},
        // A constant beyond the immediate range is built in the result
        // register first.
        {kVarX,
         "x & 1000000;",
         {"var R2"},
         {},
         {"addi R2, R0, 576", "addiu R2, R2, 244", "andr R2, R1"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(EvaluateBitwise, TheExclusiveOrIsRefused) {
    // Constants are refused as well, not folded. The compound form reports twice, since the
    // assignment then receives a notype from the failed operator.
    const Case cases[] = {
        {"", "1 ^ 2;", {}, {"E 2: XOR operations are not supported"}},
        {kVarX, "x ^ 1;", {}, {"E 2: XOR operations are not supported"}},
        {kVarX,
         "x ^= 1;",
         {},
         {"E 2: XOR operations are not supported", "E 2: can't assign a notype to a var variable"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(EvaluateLogical, OperandsBecomeBooleansFirst) {
    // Each operand is reduced to 0 or 1 before the bitwise instruction, because nonzero values may
    // share no bits: 4 & 2 is 0 although both are true. With x = 7 and y = 2, R3 and R4 both
    // become 1, and so does R5.
    const Lines conversions = {"addi R3, R0, 0", "brz R1, bool0", "addi R3, R0, 1", "bool0:",
                               "addi R4, R0, 0", "brz R2, bool1", "addi R4, R0, 1", "bool1:"};
    Lines andCode = conversions;
    andCode.insert(andCode.end(), {"addi R5, R3, 0", "andr R5, R4"});
    Lines orCode = conversions;
    orCode.insert(orCode.end(), {"addi R5, R3, 0", "orr R5, R4"});
    // This is the code of x > 0 alone: with a constant that does not decide, neither a conversion
    // nor an andr or orr may follow it.
    const Lines comparison = {"addi R2, R1, 0", "addi R3, R0, 1", "brgz R2, true0",
                              "addi R3, R0, 0", "true0:"};
    // 0.5 counts as false, so 2 && 0.5 is 0. The wave rows name the bitwise operator in their
    // second error because the logical operators hand their converted operands on to it.
    const Case cases[] = {
        {kVarXY, "x && y;", {"var/bool R5"}, {}, andCode},
        {kVarXY, "x || y;", {"var/bool R5"}, {}, orCode},
        // A constant that keeps the other side leaves that side's boolean.
        {kVarX, "(x > 0) && (1 > 0);", {"var/bool R3"}, {}, comparison},
        {kVarX, "(x > 0) || (1 > 2);", {"var/bool R3"}, {}, comparison},
        // A constant that decides alone drops the other side.
        {kVarX, "(x > 0) && (1 > 2);", {"const/bool int 0"}},
        {kVarX, "(x > 0) || (1 > 0);", {"const/bool int 1"}},
        {"", "2 && 0.5;", {"const int 0"}},
        {"", "'abc' && 1;", {"const int 1"}},
        {"", "\"\" && 1;", {"const int 0"}},
        {"cvar c = 3;", "c || 0;", {"cvar int 1"}},
        {"wave w = ones(2);",
         "w && 1;",
         {},
         {"E 2: can't interpret wave as boolean expression",
          "E 2: can't apply bitwise AND on a notype and a const variable"}},
        {"wave w = ones(2);",
         "1 || w;",
         {},
         {"E 2: can't interpret wave as boolean expression",
          "E 2: can't apply bitwise OR on a const and a notype variable"}},
    };
    for (const Case& c : cases) {
        check(c);
    }
    // Two comparisons are booleans already: combined as they are.
    const Outcome both = lowerStatement(kVarXY, "(x > 0) && (y > 0);");
    // Five lines for each comparison plus a copy and the andr make 12. Each comparison uses a
    // scratch and a result register, R3 and R4, then R5 and R6, so the combination lands in R7; a
    // repeated boolean conversion would add lines and shift the registers.
    ASSERT_EQ(both.code.size(), 12u);
    EXPECT_EQ(both.code[10], "addi R7, R4, 0");
    EXPECT_EQ(both.code[11], "andr R7, R6");
    EXPECT_EQ(both.values, (Lines{"var/bool R7"}));
}

}  // namespace
}  // namespace tarvek
