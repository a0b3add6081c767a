/*
 * Tests the text codings: UTF-8 checks, repair and cutting, compact JSON, Base64, percent coding
 * and file names. Most tests loop over a table of inputs and expected results and print the input
 * on failure, so a new case is a new row. Base64 and percent coding also run on random bytes from
 * generators with fixed seeds, which makes a failure repeatable. Base64 is compared with
 * Boost.Beast's own coder in both directions, whereas the random percent-coding test relies on the
 * two functions undoing each other.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/json.hpp>

#include "foundation/text/base64.hpp"
#include "foundation/text/compact_json.hpp"
#include "foundation/text/file_name.hpp"
#include "foundation/text/query.hpp"
#include "foundation/text/utf8.hpp"

namespace tarvek {
namespace {

using namespace std::string_literals;

// Draws the length first, 0 to 64 inclusive, then each byte from 0 to 255, so empty strings, zero
// bytes and ill-formed UTF-8 can all occur. The generator is passed by reference so that
// successive calls continue one sequence instead of repeating the same string.
std::string randomBytes(std::mt19937& rng) {
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(static_cast<std::size_t>(length(rng)), '\0');
    for (char& c : text) {
        c = static_cast<char>(byte(rng));
    }
    return text;
}

// Pins down that validity is structural. "\xC0\x80" (overlong), "\xED\xA0\x80" (a surrogate) and
// "\xF7\xBF\xBF\xBF" (too large) pass here, although wellFormedUtf8 would replace their bytes.
TEST(Utf8, Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"ascii \x7F", true},
        {"\xC3\xA9", true},
        {"\xC3", false},
        {"\xE2\x82", false},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF0\x9F\x98", false},
        {"\x80", false},
        {"a\xBF", false},
        {"\xF8\x80\x80\x80", false},
        {"\xFF", false},
        {"\xC0\x80", true},
        {"\xED\xA0\x80", true},
        {"\xF7\xBF\xBF\xBF", true},
        {"\xC3\x41", false},
        {"\0"s, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        // The iterator overload is called directly as well, so both entry points must give the
        // same answer.
        EXPECT_EQ(isValidUtf8(c.bytes.begin(), c.bytes.end()), c.valid);
    }
    EXPECT_TRUE(isPureAscii(""));
    EXPECT_TRUE(isPureAscii("abc\x7F\x01"));
    EXPECT_FALSE(isPureAscii("ab\x80"));
}

// The expected texts are what Python's bytes.decode("utf-8", "replace")
// gives: one U+FFFD for each maximal ill-formed part.
TEST(Utf8, WellFormedReplacesIllFormedParts) {
    // U+FFFD encoded as UTF-8; the expected texts repeat it once per replaced part.
    const std::string r = "\xEF\xBF\xBD";
    // "\xE2\x82(" gives one mark because E2 82 is a proper start that '(' cuts short.
    // "\xED\xA0\x80" gives three, since A0 may not follow ED and each byte then fails alone. The
    // literal "a\xFF" is split before "b" because a hex escape would take the b as another digit.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain \x7F\0"s, "plain \x7F\0"s},
        {"caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x8E\xB5"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC3", r},
        {"\xC3(", r + "("},
        {"\xE2\x82(", r + "("},
        {"\xF0\x9F\x8E", r},
        {"\xC0\xAF", r + r},
        {"\xED\xA0\x80", r + r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"\x80\x80", r + r},
        {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(wellFormedUtf8(bytes), expected) << testing::PrintToString(bytes);
    }
}

TEST(CompactJson, NamesStayReadable) {
    // Boost.JSON objects keep insertion order, and the expected texts depend on it.
    boost::json::object value;
    value["name"] = "w\"1\\\xC3\xA9/\n\x01\x7F";
    value["bad"] = "\xFF\"";
    value["n"] = 3;
    EXPECT_EQ(
        compactJson(value),
        "{\"name\":\"w\\\"1\\\\\xC3\xA9/\\n\\u0001\x7F\",\"bad\":\"\xEF\xBF\xBD\\\"\",\"n\":3}");
    // The same value with slash escaping: just the '/' gains a backslash, while the escapes
    // already present and the two-byte letter stay as they were.
    EXPECT_EQ(
        compactJson(value, SlashEscape::yes),
        "{\"name\":\"w\\\"1\\\\\xC3\xA9\\/\\n\\u0001\x7F\",\"bad\":\"\xEF\xBF\xBD\\\"\",\"n\":3}");
}

TEST(Utf8, TruncateSafe) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // In "a\xC3\xA9b" a limit of 2 falls between C3 and A9, so the cut moves back to 1 byte, while
    // a limit of 3 keeps the whole letter. Bytes without a usable lead, such as "\x80\x80\x80",
    // have nothing whole to protect and are cut exactly at the limit.
    const Case cases[] = {
        {"a\xC3\xA9"
         "b",
         2, "a"},
        {"a\xC3\xA9"
         "b",
         3, "a\xC3\xA9"},
        {"a\xC3\xA9"
         "b",
         1, "a"},
        {"a\xC3\xA9"
         "b",
         0, ""},
        {"a\xC3\xA9"
         "b",
         4,
         "a\xC3\xA9"
         "b"},
        {"a\xC3\xA9"
         "b",
         99,
         "a\xC3\xA9"
         "b"},
        {"\x80\x80\x80", 2, "\x80\x80"},
        {"\xE2\x82\xAC", 2, ""},
        {"x\xF0\x9F\x98\x80", 4, "x"},
        {"x\xF0\x9F\x98\x80", 5, "x\xF0\x9F\x98\x80"},
        // A lead byte with too many continuations: nothing whole is broken.
        {"\xC3\xA9\xA9\xA9", 3, "\xC3\xA9\xA9"},
        {"\xFF\x80\x80", 2, "\xFF\x80"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        truncateUtf8Safe(text, c.limit);
        EXPECT_EQ(text, c.expected) << testing::PrintToString(c.text) << " limit " << c.limit;
        // Checks the size bound apart from the table, so a mistaken expected text cannot hide an
        // overlong result.
        EXPECT_LE(text.size(), c.limit);
    }
}

TEST(Base64, KnownValues) {
    struct Case {
        std::string bytes;
        std::string encoded;
    };
    // Lengths 1, 2 and 3 cover two, one and no padding characters. The bytes FB FF BF split into
    // the six-bit values 62, 63, 62, 63, which exercises both non-alphanumeric characters, "+/+/".
    const Case cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA=="},
        {"\xFB\xFF\xBF", "+/+/"},
        {"\0\0\0"s, "AAAA"},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(base64::encode({data, c.bytes.size()}), c.encoded) << c.encoded;
    }
}

TEST(Base64, RandomRoundTripAgainstIndependentDecoder) {
    namespace ref = boost::beast::detail::base64;
    std::mt19937 rng(12345);
    for (int i = 0; i < 2000; ++i) {
        const std::string bytes = randomBytes(rng);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::string encoded = base64::encode({data, bytes.size()});

        std::string expected(ref::encoded_size(bytes.size()), '\0');
        // The buffer is sized up front and then trimmed to the count the reference coder reports
        // as written.
        expected.resize(ref::encode(expected.data(), bytes.data(), bytes.size()));
        ASSERT_EQ(encoded, expected);

        std::string decoded(ref::decoded_size(encoded.size()), '\0');
        // The size estimate ignores padding: "YQ==" gets room for three bytes, but decoding
        // reports one, and without the resize the zero filler would break the comparison. The
        // pair's first member is the number of bytes written.
        decoded.resize(ref::decode(decoded.data(), encoded.data(), encoded.size()).first);
        ASSERT_EQ(decoded, bytes);
    }
}

TEST(QueryCoding, LinkToQuery) {
    struct Case {
        std::string link;
        std::string query;
    };
    // A '%' is itself coded, so "%41" becomes "%2541" and cannot be mistaken for a code later.
    // Control bytes other than tab, line feed and carriage return, and bytes from 0x80 up, pass
    // through raw.
    const Case cases[] = {
        {"", ""},
        {"a b", "a%20b"},
        {"%41", "%2541"},
        {"\n\t\r \"#$%&+,/:;<=>?@[\\]^`{|}",
         "%0A%09%0D%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
        {"AZaz09!'()*-._~", "AZaz09!'()*-._~"},
        {"\x01\x7F\x80\xFF", "\x01\x7F\x80\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linkToQuery(c.link), c.query) << c.link;
    }
}

TEST(QueryCoding, QueryToLink) {
    struct Case {
        std::string query;
        std::string link;
    };
    // Decoding happens once: "%2541" gives "%41", not "A". In "%%41" the first '%' starts no code
    // and is copied alone, then the scan resumes at the second, giving "%A".
    const Case cases[] = {
        {"", ""},        {"%41%42", "AB"},   {"x%4", "x%4"},
        {"%", "%"},      {"%zz", "%zz"},     {"%%41", "%A"},
        {"a+b", "a+b"},  {"%2541", "%41"},   {"%e9%C3", "\xE9\xC3"},
        {"%00"s, "\0"s}, {"%4g%41", "%4gA"}, {"ab%", "ab%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(queryToLink(c.query), c.link) << c.query;
    }
}

TEST(QueryCoding, RandomRoundTrip) {
    std::mt19937 rng(54321);
    for (int i = 0; i < 2000; ++i) {
        const std::string bytes = randomBytes(rng);
        // Holds for arbitrary bytes, including a random '%' followed by hex digits, because
        // linkToQuery leaves no bare '%' behind.
        ASSERT_EQ(queryToLink(linkToQuery(bytes)), bytes) << testing::PrintToString(bytes);
    }
}

TEST(FileNames, Sanitize) {
    struct Case {
        std::string name;
        std::string clean;
        std::string valid;
    };
    // "....//" loses the "../" in its middle and becomes "../"; that pass does not look again, the
    // next one removes the slash, and the remaining ".." is emptied. The stem ends at the last
    // dot, so "Com9.tar.gz" has the stem "Com9.tar" and is kept, as is "COM1.." with the stem
    // "COM1.".
    const Case cases[] = {
        {"../etc/passwd", "etcpasswd", "etcpasswd"},
        {"a:b*c?d", "abcd", "abcd"},
        {"..\\x\\y", "xy", "xy"},
        {"\"<|>\"", "", ""},
        {"....//", "", ""},
        {"..", "", ""},
        {".", "", ""},
        {"...", "...", "..."},
        {".hidden", ".hidden", ".hidden"},
        {"com1.txt", "com1.txt", ".txt"},
        {"PRN", "PRN", ""},
        {"Com9.tar.gz", "Com9.tar.gz", "Com9.tar.gz"},
        {"prn.gz", "prn.gz", ".gz"},
        {"COM10.txt", "COM10.txt", "COM10.txt"},
        {"CON.txt", "CON.txt", "CON.txt"},
        {"lpt1", "lpt1", "lpt1"},
        {"COM0", "COM0", "COM0"},
        {"dir/com2.csv", "dircom2.csv", "dircom2.csv"},
        {"x/com2.csv", "xcom2.csv", "xcom2.csv"},
        {"/com2.csv", "com2.csv", ".csv"},
        {"PRN.", "PRN.", ""},
        {"com1.", "com1.", ""},
        {"COM1..", "COM1..", "COM1.."},
    };
    for (const auto& c : cases) {
        std::string clean = c.name;
        sanitizeFilename(clean);
        EXPECT_EQ(clean, c.clean) << c.name;
        // Starts again from the raw name, since both functions edit their argument in place.
        std::string valid = c.name;
        sanitizeInvalidFilename(valid);
        EXPECT_EQ(valid, c.valid) << c.name;
    }
}

}  // namespace
}  // namespace tarvek
