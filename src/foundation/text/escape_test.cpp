/*
 * Checks the escaping functions for JSON, Matlab, Python and C#, and quote, against tables of raw
 * and escaped text. Python and C# share one table with a result column each, which shows that they
 * differ on zero bytes. Inputs holding a zero byte use the s suffix, because a plain literal would
 * be cut at that byte when converted to a string.
 */
#include "foundation/text/escape.hpp"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

using namespace std::string_literals;

struct Case {
    std::string input;
    std::string expected;
};

// Turns the in-place function into one that returns its result, so a table row can be checked in a
// single expression.
std::string json(std::string text) {
    escapeStringForJson(text);
    return text;
}

std::string quoted(std::string text) {
    quote(text);
    return text;
}

TEST(EscapeForJson, Cases) {
    // A plain quote first becomes backslash and quote, then the quote alone turns into "&#0034;".
    // In the last row the existing "&quot;" gets its backslash before that reference is written,
    // so the new reference is not prefixed a second time. "&#340;" stays, as the pattern wants the
    // semicolon right after 34.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\"b", "a\\&#0034;b"},
        {"a\\nb", "a\\\\nb"},
        {"\n\b\f\r\t", "\\n\\b\\f\\r\\t"},
        {"\a\v", "\a\v"},
        {"&quot;", "\\&quot;"},
        {"x&QUOT;y", "x\\&QUOT;y"},
        {"&#34;", "\\&#34;"},
        {"&#00034;", "\\&#00034;"},
        {"&#x22;", "\\&#x22;"},
        {"&#X0022;", "\\&#X0022;"},
        {"&#35;", "&#35;"},
        {"&#340;", "&#340;"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\"&quot;", "a\\&#0034;\\&quot;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(EscapeForMatlab, Cases) {
    const Case cases[] = {
        {"", ""},
        {"it's 50%", "it''s 50%%"},
        {"say \"hi\"", "say \"hi\""},
        {"a\\b", "a\\\\b"},
        {"\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v"},
        {"a\0b"s, "a\0b"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeStringForMatlab(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(EscapeForPythonAndCsharp, Cases) {
    struct Row {
        std::string input;
        std::string python;
        std::string csharp;
    };
    // For a backslash followed by a zero byte, C# doubles the backslash first and then writes the
    // zero as "\0", giving three backslashes and a 0; the Python form keeps the raw zero byte.
    const Row rows[] = {
        {"", "", ""},
        {"'\"", "\\'\\\"", "\\'\\\""},
        {"\\n", "\\\\n", "\\\\n"},
        {"\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v", "\\a\\b\\f\\n\\r\\t\\v"},
        {"a\0b"s, "a\0b"s, "a\\0b"},
        {"\0\0"s, "\0\0"s, "\\0\\0"},
        {"\\\0"s, "\\\\\0"s, "\\\\\\0"},
        {"100%", "100%", "100%"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(escapeStringForPython(r.input), r.python) << "input: " << r.input;
        EXPECT_EQ(escapeStringForCsharp(r.input), r.csharp) << "input: " << r.input;
    }
}

TEST(Quote, Cases) {
    const Case cases[] = {
        {"", "\"\""},
        {"abc", "\"abc\""},
        {"a\"b", "\"a\\\"b\""},
        {"ends\\", "\"ends\\\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoted(c.input), c.expected) << "input: " << c.input;
    }
}

}  // namespace
}  // namespace tarvek
