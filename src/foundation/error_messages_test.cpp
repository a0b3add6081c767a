/*
 * Checks the table of numbered error texts and the formatting built on it, from fixed rows up to a
 * sweep over the whole map. Stored texts are compared with literal copies through two ways of
 * reading them, then the set of ids and the behaviour of ids without a text are pinned. Formatting
 * is tried with arguments of several types and with wrong argument counts. The last test derives
 * the expected argument count from each text itself, so a new text is covered there without a new
 * row.
 */
#include "foundation/error_messages.hpp"

#include <cctype>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>
#include <boost/format.hpp>

namespace tarvek {
namespace {

// Turns a plain number into the table's key type. The cast does not look the number up, which the
// tests rely on to pass numbers that have no text, such as 47 or -1.
ErrorMessageT id(int value) {
    return static_cast<ErrorMessageT>(value);
}

// One expected row: a number and a literal copy of its text, with the placeholders not yet filled
// in.
struct StoredText {
    int id;
    const char* text;
};

// Byte for byte: both ends of the id range, both sides of the gaps, the
// longest texts, texts with several or reordered placeholders and the
// printf-like directive.
const StoredText kStoredTexts[] = {
    {0, "%1% command without valid register"},
    {1, "opcode %1% register %2% not given"},
    {3, "register does not exist"},
    {4, "instruction %1% (opcode %2%) expects at least %3% argument(s), %4% argument(s) given"},
    {7, "instruction %1% (opcode %2%) expects %3% arguments"},
    {10, "user register does not exist, just %1% registers available"},
    {11, "%1% is not a valid opcode"},
    {21, "cache memory full"},
    {28, "case should be a natural number, gets rounded from %1% to %2%"},
    {35, "CSV file '%1%' has an inconsistent number of channels"},
    {46, "Invalid constant argument used for executeTableEntry"},
    {48, "Invalid table index used for executeTableEntry"},
    {49,
     "waveforms are not fitting into cache memory, load not aligned across AWGs - every play will "
     "be prepended by sync"},
    {51,
     "waveforms are not fitting into wave memory (%|1$.1f| kSa over a maximum of %|2$.1f| kSa)"},
    {52, "constant '%1%' is deprecated, please use %2%"},
    {54, "function '%1%' called with logical value instead of cycle count"},
    {60, "function '%1% %2%%3%' is empty"},
    {66, "function '%1%' expects no arguments"},
    {70, "invalid argument type %1% in function '%2%'; expects argument '%3%' to be %4%"},
    {92, "function '%1%' expects %2% or %3% arguments, %4% argument(s) given"},
    {93, "function '%1%' expects %2% to %3% arguments, %4% argument(s) given"},
    {99, "%3% value %1% is larger than the maximum possible value 3, will be capped to %2%"},
    {100, "%2% value %1% must be 1 or 2"},
    {123,
     "too many iterations to unroll this loop, use a const variable for infinite loop or a var "
     "variable for this many iterations"},
    {158, "%1% expects at most %2% channels, %3% given"},
    {195, "final value of precompensation flags must be consistent in all branches"},
    {231,
     "inconsistent number of channels in waveform %1% command (waveform %2% has %3%, expected "
     "%4%)"},
    {232,
     "waveform '%1%' size %2% is not aligned to %3% samples and will be zero-extended to %4% "
     "samples"},
    {246, "minimal waveform length for playWaveDigTrigger() command is %1% samples"},
    {252, "waveform index already used"},
    {254,
     "invalid waveform name encountered. Please make sure that the waveform name supplied contains "
     "only alphanumeric characters or underscores and does not start with a digit."},
    {255, "waveform name %1% is already in use, please make sure to use unique waveform names."},
    {256,
     "attempting to perform a bitwise operation on a negative operand. Operands supplied: %1% and "
     "%2%."},
    {257,
     "attempting to perform a bitwise operation on a negative operand. Operand supplied: %1%."},
    {258, "unexpected error"},
};

TEST(ErrorMessages, StoredTextsByteForByte) {
    for (const auto& row : kStoredTexts) {
        // The same id is read through errMsg and directly from the map, so the two ways in cannot
        // drift apart unnoticed.
        EXPECT_EQ(errMsg[id(row.id)], row.text) << "id " << row.id;
        EXPECT_EQ(ErrorMessages::messages.at(id(row.id)), row.text) << "id " << row.id;
    }
}

// The numbers 0 to 258 are 259 values; without 47 and 53 that leaves 257. With the size, both ends
// and the two gaps fixed, each other number in between must be present, so adding or removing a
// text means changing this test.
TEST(ErrorMessages, HoldsExactlyTheNumberedIds) {
    const auto& messages = ErrorMessages::messages;
    EXPECT_EQ(messages.size(), 257u);
    EXPECT_EQ(messages.begin()->first, id(0));
    EXPECT_EQ(messages.rbegin()->first, id(258));
    EXPECT_EQ(messages.count(id(47)), 0u);
    EXPECT_EQ(messages.count(id(53)), 0u);
}

TEST(ErrorMessages, UnknownIdThrowsOutOfRange) {
    // The two gaps, the first number past the end, and negative and extreme values.
    for (int bad : {47, 53, 259, -1, INT32_MIN, INT32_MAX}) {
        try {
            (void)errMsg[id(bad)];
            // Reached only if the lookup returned. ADD_FAILURE records the failure and goes on, so
            // the remaining numbers are still tried.
            ADD_FAILURE() << "lookup of " << bad << " did not throw";
        } catch (const std::out_of_range& e) {
            // The message is compared whole, with its two spaces after the colon, so different
            // wording fails here even when the exception type is right.
            EXPECT_STREQ(e.what(), "map::at:  key not found") << bad;
        }
        // An argument is passed along, yet the failed lookup has to be what surfaces, not a
        // complaint about the argument count.
        try {
            (void)ErrorMessages::format(id(bad), 1);
            ADD_FAILURE() << "format of " << bad << " did not throw";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "map::at:  key not found") << bad;
        }
    }
}

TEST(ErrorMessages, FormatsArgumentsOfEveryKind) {
    const std::string wvfs = "WVFS";
    // Larger than 32 bits can hold: cut down to 32 bits it would print as 705032704.
    const std::uint64_t bytes = 5000000000ull;
    // Each call is wrapped in a std::function so that calls with different argument types fit in
    // one table. Text 99 shows reordering: 5, 3 and "mode" fill %1%, %2% and %3%, and as %3%
    // stands first the result begins "mode value 5".
    const struct {
        std::function<std::string()> format;
        // Doubles under a plain placeholder use the stream's default precision of six digits, so
        // 3.0 becomes 3 and 3e9 becomes 3e+09, while "%|1$.1f|" turns 1234.56 into 1234.6.
        const char* expected;
    } cases[] = {
        {[&] { return ErrorMessages::format(id(11), wvfs); }, "WVFS is not a valid opcode"},
        {[] { return ErrorMessages::format(id(1), 1, 2); }, "opcode 1 register 2 not given"},
        {[] { return ErrorMessages::format(id(51), 1234.56, 1000.0); },
         "waveforms are not fitting into wave memory (1234.6 kSa over a maximum of 1000.0 kSa)"},
        // Each argument keeps its type: an integer ignores the precision of
        // "%|1$.1f|", a char is written as a character.
        {[] { return ErrorMessages::format(id(51), 1234, 1000.0f); },
         "waveforms are not fitting into wave memory (1234 kSa over a maximum of 1000.0 kSa)"},
        {[] { return ErrorMessages::format(id(11), 'x'); }, "x is not a valid opcode"},
        {[] { return ErrorMessages::format(id(51), 0.04, 7.0); },
         "waveforms are not fitting into wave memory (0.0 kSa over a maximum of 7.0 kSa)"},
        {[] { return ErrorMessages::format(id(99), 5, 3, "mode"); },
         "mode value 5 is larger than the maximum possible value 3, will be capped to 3"},
        {[] { return ErrorMessages::format(id(100), 7u, std::string("channel")); },
         "channel value 7 must be 1 or 2"},
        {[] { return ErrorMessages::format(id(28), 2.5, 3); },
         "case should be a natural number, gets rounded from 2.5 to 3"},
        {[] { return ErrorMessages::format(id(28), 3.0, 3e9); },
         "case should be a natural number, gets rounded from 3 to 3e+09"},
        {[] { return ErrorMessages::format(id(195)); },
         "final value of precompensation flags must be consistent in all branches"},
        {[] { return ErrorMessages::format(id(60), "wave", "w", "(1)"); },
         "function 'wave w(1)' is empty"},
        {[&] { return ErrorMessages::format(id(243), bytes, static_cast<short>(-3)); },
         "total waveform memory is too large to fit into device memory - has 5000000000 bytes, "
         "maximum is -3 bytes"},
        {[] {
             // An unsigned short prints as the number 2, unlike a char. The last case below passes
             // "%2%" as an argument and expects it back unchanged: inserted text is not searched
             // for placeholders again.
             return ErrorMessages::format(id(231), "play", "w1", static_cast<unsigned short>(2), 1);
         },
         "inconsistent number of channels in waveform play command (waveform w1 has 2, expected "
         "1)"},
        {[] { return ErrorMessages::format(id(66), "%2%"); },
         "function '%2%' expects no arguments"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.format(), c.expected);
    }
}

// Boost reports surplus arguments as they are fed in and lacking ones when the finished string is
// asked for; both must reach the caller of format. Text 51 has two placeholders, so one argument
// is too few; text 4 has four, so a fifth is too many; text 195 has none, so even one is too many.
TEST(ErrorMessages, WrongArgumentCountThrows) {
    EXPECT_THROW(ErrorMessages::format(id(5), 1), boost::io::too_few_args);
    EXPECT_THROW(ErrorMessages::format(id(11), "a", "b"), boost::io::too_many_args);
    EXPECT_THROW(ErrorMessages::format(id(195), 1), boost::io::too_many_args);
    EXPECT_THROW(ErrorMessages::format(id(51), 1.0), boost::io::too_few_args);
    EXPECT_THROW(ErrorMessages::format(id(4), 1, 2, 3, 4, 5), boost::io::too_many_args);
    // Both are format errors, and so standard exceptions.
    EXPECT_THROW(ErrorMessages::format(id(0)), std::exception);
}

// The numbers of the placeholders of a text: "%N%" and "%|N$...|".
std::set<int> placeholderNumbers(const std::string& text) {
    // A set, so a number used twice in a text counts as one argument.
    std::set<int> numbers;
    // The sum stands on the left because size() is unsigned: size() - 2 would wrap round for a
    // text shorter than two characters.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        // One digit followed at once by the closing sign, so numbers of two digits are not
        // recognised. The closing sign is itself visited later, which does no harm in "%2%%3%":
        // another percent sign follows it, not a digit.
        const bool plain =
            std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0 && text[i + 2] == '%';
        // This form needs a fourth character, which the loop condition does not guarantee, so the
        // length test must come first. In "%|1$.1f|" the digit is at i + 2.
        const bool directive = i + 3 < text.size() && text[i + 1] == '|' &&
                               std::isdigit(static_cast<unsigned char>(text[i + 2])) != 0 &&
                               text[i + 3] == '$';
        if (plain) {
            numbers.insert(text[i + 1] - '0');
        } else if (directive) {
            numbers.insert(text[i + 2] - '0');
        }
    }
    return numbers;
}

// Every text takes exactly as many arguments as it has distinct placeholders,
// numbered from 1 without a hole: one fewer or one more throws.
TEST(ErrorMessages, EveryTextMatchesItsPlaceholderCount) {
    for (const auto& [key, text] : ErrorMessages::messages) {
        const std::set<int> numbers = placeholderNumbers(text);
        const int count = static_cast<int>(numbers.size());
        ASSERT_LE(count, 4) << text;
        if (count > 0) {
            // The largest number equals the count when none is skipped: {1, 2} passes, while {1,
            // 3} has a count of 2 but a largest number of 3 and fails.
            EXPECT_EQ(*numbers.rbegin(), count) << text;
        }
        // Separate format objects, since each keeps the arguments it has been fed.
        boost::format exact(text);
        boost::format overfull(text);
        for (int i = 0; i < count; ++i) {
            exact % 1;
            overfull % 1;
        }
        EXPECT_NO_THROW((void)exact.str()) << text;
        // The object already holds its full count, so the extra argument throws as it is fed,
        // before a string is built.
        EXPECT_THROW(overfull % 1, boost::io::too_many_args) << text;
        // A text without placeholders cannot be given one argument fewer.
        if (count > 0) {
            boost::format shortOne(text);
            for (int i = 0; i + 1 < count; ++i) {
                shortOne % 1;
            }
            EXPECT_THROW((void)shortOne.str(), boost::io::too_few_args) << text;
        }
    }
}

}  // namespace
}  // namespace tarvek
