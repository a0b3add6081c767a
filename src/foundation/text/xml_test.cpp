/*
 * Table-driven tests of the XML text helpers and the entity conversions. Each row pairs an input
 * with the exact bytes expected. The xml functions edit their argument in place, so the loops work
 * on a copy and keep the original to print on failure, whereas the entity functions return a new
 * string that is compared directly.
 */
#include "foundation/text/xml.hpp"

#include <gtest/gtest.h>

#include "foundation/text/entities.hpp"

namespace tarvek {
namespace {

using namespace std::string_literals;

struct Case {
    std::string input;
    std::string expected;
};

// The rows pin down which ampersands count as the start of a reference. Hexadecimal needs a
// lower-case x, so "&#X4A;" is escaped, and at least one digit is required, so "&#;" is too.
TEST(XmlEscape, Critical) {
    const Case cases[] = {
        {"", ""},
        {"a & b", "a &amp; b"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"&amp;&quot;&#65;&#x4a;&lt;&gt;", "&amp;&quot;&#65;&#x4a;&lt;&gt;"},
        {"&apos;", "&amp;apos;"},
        {"&#X4A;", "&amp;#X4A;"},
        {"&#;", "&amp;#;"},
        {"end&", "end&amp;"},
        {"'\"", "'\""},
    };
    for (const auto& c : cases) {
        std::string text = c.input;
        xmlEscapeCritical(text);
        EXPECT_EQ(text, c.expected) << c.input;
    }
}

// Angle brackets pass through untouched here. The bytes need not form valid UTF-8: a lone 0x80
// becomes "&#128;" just as a byte inside a sequence would.
TEST(XmlEscape, Utf8Critical) {
    const Case cases[] = {
        {"", ""},
        {"plain <ascii>", "plain <ascii>"},
        {"\xC3\xA9", "&#195;&#169;"},
        {"a\x80z\xFF", "a&#128;z&#255;"},
    };
    for (const auto& c : cases) {
        std::string text = c.input;
        xmlEscapeUtf8Critical(text);
        EXPECT_EQ(text, c.expected) << c.input;
    }
}

// A surrogate pair is joined as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 for D83D and DE00, in
// hexadecimal or decimal form. Decoding is not repeated on its own output: "&#38;#65;" stops at
// "&#65;".
TEST(XmlUnescape, Cases) {
    // The expected value for "&#0;" needs the s suffix, because a plain "\0" literal would convert
    // to an empty string and lose the null byte.
    const Case cases[] = {
        {"", ""},
        {"no references & more", "no references & more"},
        {"&#65;&#x42;", "AB"},
        {"&#X42;", "&#X42;"},
        {"&#233;", "\xC3\xA9"},
        {"&#xD83D;&#xDE00;", "\xF0\x9F\x98\x80"},
        {"&#55357;&#56832;", "\xF0\x9F\x98\x80"},
        {"&#xD800;", "&amp;#xD800;"},
        {"a&#xD800;b&#xD801;c", "a&amp;#xD800;b&amp;#xD801;c"},
        {"&#xD800;x&#65;", "&amp;#xD800;xA"},
        // A low surrogate first yields whatever the formula gives (here U+10FC00).
        {"&#xDC00;&#xD800;", "\xF4\x8F\xB0\x80"},
        // Two low surrogates give a value above U+10FFFF: dropped.
        {"[&#xDFFF;&#xDFFF;]", "[]"},
        {"[&#xDBFF;&#xDBFF;]", "[\xF4\x8F\xAF\xBF]"},
        {"&#38;#1;", "&amp;#1;"},
        {"&#38;#65;", "&#65;"},
        {"&#38;#xD800;", "&amp;#xD800;"},
        {"&#x110000;", ""},
        {"&#9;", "\t"},
        {"&#0;", "\0"s},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        // Beyond the range of int: read as INT_MAX, not a code point, dropped.
        {"a&#99999999999999999999999;b", "ab"},
        {"a&#xFFFFFFFFFFFFFFFFFFFF;b", "ab"},
        {"&#00000000000000000000065;", "A"},
    };
    for (const auto& c : cases) {
        std::string text = c.input;
        xmlUnescape(text);
        EXPECT_EQ(text, c.expected) << c.input;
        EXPECT_EQ(xmlUnescapeCopy(c.input), c.expected) << c.input;
    }
}

// A limit that falls inside a reference moves the cut back to its ampersand: "&gt;" fills bytes 1
// to 4 of "x&gt;y", so limit 4 leaves "x" and limit 5 keeps it whole. An unknown name such as
// "&unknown;" is cut like plain text, yet "&apos;" is kept whole although xmlEscapeCritical does
// not recognise it.
TEST(XmlTruncate, NeverSplitsAReference) {
    struct Row {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Row rows[] = {
        {"x&gt;y", 4, "x"},
        {"x&gt;y", 5, "x&gt;"},
        {"x&gt;y", 0, ""},
        {"x&gt;y", 6, "x&gt;y"},
        {"a & b&amp;c", 3, "a &"},
        {"abcdef&amp;", 3, "abc"},
        {"ab&#x1F600;", 5, "ab"},
        {"ab&#128512;cd", 11, "ab&#128512;"},
        {"&apos;&apos;", 8, "&apos;"},
        {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"},
        {"&unknown;xyz", 4, "&unk"},
        {"&amp;\xC3\xA9", 6, "&amp;"},
    };
    for (const auto& r : rows) {
        std::string text = r.text;
        truncateXmlSafe(text, r.limit);
        EXPECT_EQ(text, r.expected) << r.text << " limit " << r.limit;
    }
}

TEST(Entities, NamesNumbersAndText) {
    // The ampersand that comes out of "&amp;" joins the following "lt;", and the reference so
    // formed is converted as well.
    EXPECT_EQ(entityNameToNumber("&amp;lt;"), "&#60;");
    EXPECT_EQ(entityNameToNumber("&Omega;&deg;&Theta;&plusmn;&lt;&gt;"),
              "&#937;&#176;&#952;&#177;&#60;&#62;");
    EXPECT_EQ(entityNameToNumber("&omega;"), "&omega;");
    EXPECT_EQ(entityNumberToTxt("5 &#215; 3 &#8486;"), "5 x 3 Ohm");
    EXPECT_EQ(entityNumberToTxt("&#8201;&#178;&#179;&#956;&#60;&#62;&#38;&#43;&#8722;"),
              " ^2^3u<>&+-");
    // A reference formed by one step is converted by a later one.
    EXPECT_EQ(entityNumberToTxt("&#38;#43;"), "+");
}

// Characters without a counterpart are dropped: the "e" in superscripts, and signs and the point
// in subscripts.
TEST(Entities, SuperscriptAndSubscript) {
    EXPECT_EQ(toSuperscript("-1.5e3"), "&#8315;&#185;&#183;&#8309;&#179;");
    EXPECT_EQ(toSuperscript("+0123456789"),
              "&#8314;&#8304;&#185;&#178;&#179;&#8308;&#8309;&#8310;&#8311;&#8312;&#8313;");
    EXPECT_EQ(toSuperscript("abc"), "");
    EXPECT_EQ(toSubscript(-12LL), "&#8321;&#8322;");
    EXPECT_EQ(toSubscript(""), "");
    EXPECT_EQ(toSubscript("x0+9."), "&#8320;&#8329;");
    // The smallest long long has 19 digits, its minus sign is dropped, and each digit becomes a
    // seven-byte reference such as "&#8329;".
    EXPECT_EQ(toSubscript(std::numeric_limits<long long>::min()).size(), 19u * 7u);
}

}  // namespace
}  // namespace tarvek
