/*
 * These tests exercise the Regex wrapper through its public interface: whole, anchored and
 * repeated matching, replacement, case folding, and the refusal of malformed patterns. Expected
 * spans are half-open offsets, so {4, 6} in "a1bb22c333" covers the two characters "22".
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/regex.hpp"

namespace tarvek {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(Regex, MatchSearchAndReplaceInPerlSyntax) {
    const Regex digits("[0-9]+");
    EXPECT_TRUE(digits.matchesWhole("2024"));
    EXPECT_FALSE(digits.matchesWhole("20x24"));
    EXPECT_FALSE(digits.matchesWhole(""));
    EXPECT_EQ(digits.matchAtStart("12ab"), std::optional<std::size_t>(2));
    EXPECT_EQ(digits.matchAtStart("ab12"), std::nullopt);
    EXPECT_EQ(digits.findAll("a1bb22c333"), (Spans{{1, 2}, {4, 6}, {7, 10}}));
    EXPECT_TRUE(digits.findAll("none").empty());

    // "$&" is the match, "$1" a group, "\\" a backslash.
    EXPECT_EQ(digits.replaceAll("a1b22", "<$&>"), "a<1>b<22>");
    EXPECT_EQ(Regex("(a+)b").replaceAll("aab ab b", "$1"), "aa a b");
    // After C++ unescaping the format is two backslashes and $&, which puts one backslash before
    // each quote.
    EXPECT_EQ(Regex("\"").replaceAll("say \"hi\"", "\\\\$&"), "say \\\"hi\\\"");
    // The lookahead skips an ampersand that already begins "&amp;", so that one is not escaped
    // twice.
    EXPECT_EQ(Regex("&(?!amp;)").replaceAll("a & b &amp; c", "&amp;"), "a &amp; b &amp; c");

    const Regex reserved("COM[1-9]|PRN", Regex::Case::ignored);
    EXPECT_TRUE(reserved.matchesWhole("com3"));
    EXPECT_TRUE(reserved.matchesWhole("Prn"));
    EXPECT_FALSE(Regex("COM[1-9]|PRN").matchesWhole("prn"));

    // Embedded NUL bytes are text like any other.
    EXPECT_EQ(Regex("b").findAll(std::string("a\0b", 3)), (Spans{{2, 3}}));
}

TEST(Regex, AnInvalidPatternIsRefused) {
    // boost::regex_error derives from std::runtime_error, so the check needs no Boost header.
    EXPECT_THROW(Regex("(unbalanced"), std::runtime_error);
    EXPECT_THROW(Regex("[z-a]"), std::runtime_error);
}

}  // namespace
}  // namespace tarvek
