/*
 * Tests parsing, printing, packing and ordering of versions, mostly on 26.07.2 build 5.
 * PackedForms, DecimalText and OwnVersionTexts compare literals with the suite's own version, so
 * these literals change whenever that version does.
 */
#include "foundation/calver.hpp"

#include <cstring>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <boost/lexical_cast.hpp>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

// One row of the ParsesText table: a text and the four numbers it must give.
struct Parsed {
    const char* text;
    std::uint64_t year, month, patch, build;
};

TEST(CalVer, ParsesText) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // The limits are in the last rows: a build of "-1" wraps to 2^64 - 1, a year of 2^64 - 1 still
    // fits, and a year of 2^64 overflows, which zeros the triple.
    const Parsed cases[] = {
        {"26.07.2.5", 26, 7, 2, 5},
        {"26.07.2", 26, 7, 2, 0},
        {"26.07", 26, 7, 0, 0},
        {"26", 26, 0, 0, 0},
        {"1.2.3.4.5", 1, 2, 3, 0},
        {"26.x.2", 0, 0, 0, 0},
        {"26..2", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"26.07.x.5", 0, 0, 0, 5},
        {"+26.07.2", 26, 7, 2, 0},
        {" 26.07.2", 0, 0, 0, 0},
        {"26.07.2.-1", 26, 7, 2, max},
        {"18446744073709551615.0.0", max, 0, 0, 0},
        {"18446744073709551616.0.0", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const CalVer version(c.text);
        EXPECT_EQ(version.year(), c.year) << c.text;
        EXPECT_EQ(version.month(), c.month) << c.text;
        EXPECT_EQ(version.patch(), c.patch) << c.text;
        EXPECT_EQ(version.build(), c.build) << c.text;
    }
    EXPECT_FALSE(isSet(CalVer("26..2")));
    EXPECT_FALSE(isSet(CalVer("")));
    // Build 5 alone makes the version count as set, although its triple is all zero.
    EXPECT_TRUE(isSet(CalVer("26.07.x.5")));
    EXPECT_FALSE(isSet(CalVer("26.07.x.5").triple()));
}

TEST(CalVer, MalformedBuildThrows) {
    // A letter, an empty build after the trailing dot, a leading space, and a number beyond 64
    // bits.
    for (const char* text :
         {"26.07.2.x", "26.07.2.", "26.07.2. 5", "26.07.2.99999999999999999999"}) {
        EXPECT_THROW(CalVer{text}, boost::bad_lexical_cast) << text;
    }
}

TEST(CalVer, PrintsWithoutBuild) {
    const CalVer version("26.07.2.5");
    EXPECT_EQ(toString(version), "26.7.2");
    EXPECT_EQ(toString(extractVersionTriple("3.04.05.6")), "3.4.5");
    std::ostringstream os;
    os << version;
    EXPECT_EQ(os.str(), "26.7.2");
    // Printing and parsing again keeps the triple.
    EXPECT_EQ(CalVer(toString(version)).triple(), version.triple());
}

TEST(CalVer, PackedForms) {
    const CalVer own = getPendraVersion();
    EXPECT_EQ(own, CalVer("26.07.2.5"));
    // Byte by byte: 0x1A is year 26, 0x07 the month, then 2 for the patch and 0x005 for the build.
    EXPECT_EQ(asBinary(own), 0x1A072005u);
    EXPECT_EQ(asBinary(own), 436674565u);
    EXPECT_EQ(asDecimal(own), 260720005u);
    EXPECT_EQ(fromBinary(0x1A072005u), own);
    EXPECT_EQ(fromDecimal(260720005u), own);
    EXPECT_EQ(fromDecimal(std::string("260720005")), own);
    // 300 is 0x12C, of which the year's eight bits keep 0x2C.
    EXPECT_EQ(asBinary(CalVer::fromNumbers(300, 7, 2, 5)), 0x2C072005u);
    // Each number is one bit wider than its field, and the bits that remain fill the word.
    EXPECT_EQ(asBinary(CalVer::fromNumbers(0x1FF, 0x1FF, 0x1F, 0x1FFF)), 0xFFFFFFFFu);
    // The remainders are 26, 7, 2 and 5, the same digits as the suite's own version.
    EXPECT_EQ(asDecimal(CalVer::fromNumbers(126, 107, 12, 10005)), 260720005u);
    EXPECT_EQ(asDecimal(CalVer::fromNumbers(99, 99, 9, 9999)), 999999999u);
    // Every word round-trips through the binary form.
    for (std::uint32_t word : {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x1234ABCDu}) {
        EXPECT_EQ(asBinary(fromBinary(word)), word) << word;
    }
    // Numbers up to 999999999 come back unchanged; a tenth digit would be lost in the year's
    // remainder.
    for (std::uint32_t number : {0u, 999999999u, 10000u, 123456789u}) {
        EXPECT_EQ(asDecimal(fromDecimal(number)), number) << number;
    }
}

TEST(CalVer, DecimalText) {
    EXPECT_FALSE(isSet(fromDecimal(std::string())));
    // The leading space is skipped and reading ends at the "x".
    EXPECT_EQ(fromDecimal(std::string(" 260720005xyz")), getPendraVersion());
    // "abc" and "-" hold no digits, the long one is out of range; all must surface as the same
    // Exception.
    for (const char* text : {"abc", "99999999999999999999999", "-"}) {
        try {
            (void)fromDecimal(std::string(text));
            ADD_FAILURE() << text << " did not throw";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid revision '") + text + "'.");
            // The code carried by an Exception that was built from a message alone.
            EXPECT_EQ(e.code().value(), 0x8000);
        }
    }
}

TEST(CalVer, Ordering) {
    const auto v = [](std::uint64_t patch, std::uint64_t build) {
        return CalVer::fromNumbers(26, 7, patch, build);
    };
    EXPECT_LT(v(2, 5), v(2, 6));
    EXPECT_LT(v(2, 5), v(3, 0));
    // The patch outranks the build, so 3 with build 0 is not below 2 with build 9.
    EXPECT_FALSE(v(3, 0) < v(2, 9));
    EXPECT_FALSE(v(2, 5) == v(2, 6));
    EXPECT_FALSE(v(2, 5) < v(2, 5));
    EXPECT_LT(CalVer::fromNumbers(25, 12, 9, 9), CalVer::fromNumbers(26, 1, 0, 0));
    // The numbers compare as unsigned: read as signed, the maximum would be -1 and sort before 1.
    EXPECT_LT(CalVer::fromNumbers(1, 0, 0, 0),
              CalVer::fromNumbers(std::numeric_limits<std::uint64_t>::max(), 0, 0, 0));
}

TEST(CalVer, OwnVersionTexts) {
    EXPECT_STREQ(PendraVersion::fullVersionWithBuild, "26.07.2.5");
    const std::string hash = PendraVersion::commitHash;
    // The digit check below would also pass for a shorter or empty text, so the length is tested
    // first.
    ASSERT_EQ(hash.size(), 40u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
    EXPECT_EQ(getPendraVersionWithCommitHash(), "26.07.2.5 (" + hash.substr(0, 12) + ")");
}

}  // namespace
}  // namespace tarvek
