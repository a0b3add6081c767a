/*
 * Checks the double and word parsers in two ways: tables of chosen fields with expected results,
 * and long random runs compared with strtod_l and strtol_l in the "C" locale. The reference
 * functions return the parsers' own result types, so status and value compare directly. A further
 * test switches the process to a locale with a decimal comma and expects the point to keep its
 * meaning. The random engines have fixed seeds, so a failing text comes up again on the next run.
 */
#include "waveform/files/csv_number.hpp"

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "waveform/files/scratch_directory.hpp"

namespace tarvek::csv {
namespace {

// The C library in the "C" locale is the reference for both forms.
ParsedDouble referenceDouble(const std::string& text) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    char* end = nullptr;
    // Cleared first, because a successful call leaves errno alone and the ERANGE test below would
    // see an old value.
    errno = 0;
    const double v = strtod_l(text.c_str(), &end, c);
    if (end == text.c_str()) {
        return {0.0, NumberStatus::noNumber};
    }
    return {v, errno == ERANGE ? NumberStatus::outOfRange : NumberStatus::ok};
}

// Base 0 makes strtol_l choose the base from the prefix, the rule parseWord follows. The range
// limits agree only where long has 64 bits.
ParsedWord referenceWord(const std::string& text) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    char* end = nullptr;
    errno = 0;
    const long v = strtol_l(text.c_str(), &end, 0, c);
    if (end == text.c_str()) {
        return {0, NumberStatus::noNumber};
    }
    return {v, errno == ERANGE ? NumberStatus::outOfRange : NumberStatus::ok};
}

// NaN never equals itself and -0.0 equals 0.0, so a plain == would reject a matching NaN and miss
// a lost sign on zero.
bool sameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// "1e" reads as 1 because an exponent without digits is left unread, and "0xg" as 0 because only
// its first character is a number. Out-of-range fields have their values checked too: infinity
// with its sign, 0 for "1e-400" and the subnormal number for "1e-310".
TEST(CsvNumber, DoubleForms) {
    struct Case {
        const char* text;
        NumberStatus status;
        double value;
    };
    const double inf = HUGE_VAL;
    const Case cases[] = {
        {"0.1", NumberStatus::ok, 0.1},
        {"  \t-2.5e3xyz", NumberStatus::ok, -2500.0},
        {"+.5", NumberStatus::ok, 0.5},
        {"1.e5", NumberStatus::ok, 1e5},
        {"1e", NumberStatus::ok, 1.0},
        {"1E3", NumberStatus::ok, 1000.0},
        {"0x1p3", NumberStatus::ok, 8.0},
        {"-0X1.8", NumberStatus::ok, -1.5},
        {"0xg", NumberStatus::ok, 0.0},
        {"inf", NumberStatus::ok, inf},
        {"-Infinity", NumberStatus::ok, -inf},
        {"0e-500", NumberStatus::ok, 0.0},
        {"-0", NumberStatus::ok, -0.0},
        {"1e-400", NumberStatus::outOfRange, 0.0},
        {"1e-310", NumberStatus::outOfRange, 1e-310},
        {"1e400", NumberStatus::outOfRange, inf},
        {"-1e400", NumberStatus::outOfRange, -inf},
        {"abc", NumberStatus::noNumber, 0.0},
        {"", NumberStatus::noNumber, 0.0},
        {"   ", NumberStatus::noNumber, 0.0},
        {".", NumberStatus::noNumber, 0.0},
        {"+-1", NumberStatus::noNumber, 0.0},
        {"--1", NumberStatus::noNumber, 0.0},
        {"e5", NumberStatus::noNumber, 0.0},
    };
    for (const Case& c : cases) {
        const ParsedDouble got = parseDouble(c.text);
        EXPECT_EQ(got.status, c.status) << "'" << c.text << "'";
        if (c.status != NumberStatus::noNumber) {
            EXPECT_TRUE(sameDouble(got.value, c.value)) << "'" << c.text << "' -> " << got.value;
        }
    }
    // Any NaN will do here; its sign and payload are not compared.
    EXPECT_TRUE(std::isnan(parseDouble("nan").value));
    EXPECT_TRUE(std::isnan(parseDouble(" -NaN(1)").value));
}

// The prefix decides the base, and reading stops at the first character outside it: "010" is 8,
// "09" is 0 and "1E3" is 1. The longest decimal cases sit at the int64 limits and one step beyond
// them.
TEST(CsvNumber, WordForms) {
    struct Case {
        const char* text;
        NumberStatus status;
        std::int64_t value;
    };
    const Case cases[] = {
        {"4", NumberStatus::ok, 4},
        {" +32767", NumberStatus::ok, 32767},
        {"0x7FFF", NumberStatus::ok, 0x7FFF},
        {"0X1e", NumberStatus::ok, 0x1E},
        {"010", NumberStatus::ok, 8},
        {"09", NumberStatus::ok, 0},
        {"0x", NumberStatus::ok, 0},
        {"0xg", NumberStatus::ok, 0},
        {"1E3", NumberStatus::ok, 1},
        {"1.5", NumberStatus::ok, 1},
        {"-1", NumberStatus::ok, -1},
        {"-0", NumberStatus::ok, 0},
        {"9223372036854775807", NumberStatus::ok, INT64_MAX},
        {"-9223372036854775808", NumberStatus::ok, INT64_MIN},
        {"9223372036854775808", NumberStatus::outOfRange, INT64_MAX},
        {"-9223372036854775809", NumberStatus::outOfRange, INT64_MIN},
        {"0xFFFFFFFFFFFFFFFFFF", NumberStatus::outOfRange, INT64_MAX},
        {"x1", NumberStatus::noNumber, 0},
        {"-", NumberStatus::noNumber, 0},
        {"", NumberStatus::noNumber, 0},
        {"nan", NumberStatus::noNumber, 0},
        {"+-3", NumberStatus::noNumber, 0},
    };
    for (const Case& c : cases) {
        const ParsedWord got = parseWord(c.text);
        EXPECT_EQ(got.status, c.status) << "'" << c.text << "'";
        if (c.status == NumberStatus::ok) {
            EXPECT_EQ(got.value, c.value) << "'" << c.text << "'";
        }
    }
}

// Sets LC_NUMERIC to a locale whose decimal point is a comma for the life of
// the object, building one with localedef when none is installed.
class CommaLocale {
  public:
    // Tries an installed locale first and otherwise builds one in the scratch directory. If both
    // fail, active_ stays false and the test is skipped.
    CommaLocale() {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        // Copied, because a later setlocale call may overwrite the returned string.
        saved_ = current ? current : "C";
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            active_ = true;
            return;
        }
        const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                    (dir_.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            return;
        }
        const char* path = std::getenv("LOCPATH");
        savedLocPath_ = path ? std::optional<std::string>(path) : std::nullopt;
        // glibc looks for locales under LOCPATH, so it must name the scratch directory before
        // setlocale is tried again.
        setenv("LOCPATH", dir_.path().c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // The locale is process-wide, so a decimal comma left in place would reach tests that run
    // later in the same process.
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (savedLocPath_) {
            setenv("LOCPATH", savedLocPath_->c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
    }
    bool active() const { return active_; }

  private:
    // As a member it is destroyed only after the destructor body has switched the locale back.
    testing::ScratchDirectory dir_;
    std::string saved_;
    std::optional<std::string> savedLocPath_;
    bool active_ = false;
};

// "0.25" takes the inline path, while the hexadecimal and the underflowing field reach strtod_l.
// In "0,25" the comma must end the number, giving 0 where the host locale would give 0.25.
TEST(CsvNumber, HostLocaleDoesNotChangeTheDecimalPoint) {
    const CommaLocale comma;
    if (!comma.active()) {
        GTEST_SKIP() << "no locale with a decimal comma available";
    }
    ASSERT_EQ(std::strtod("0,5", nullptr), 0.5);  // the host locale is really in effect
    EXPECT_EQ(parseDouble("0.25").value, 0.25);
    EXPECT_EQ(parseDouble("0x1.8").value, 1.5);  // the C library's path
    EXPECT_EQ(parseDouble("1.5e-400").status, NumberStatus::outOfRange);
    EXPECT_EQ(parseDouble("0,25").value, 0.0);
}

// Random fields built from the characters numbers are made of must parse
// exactly as the C library parses them.
TEST(CsvNumber, AgreesWithTheCLibraryOnRandomFields) {
    // The digits are repeated so that they outnumber letters, signs and blanks, and many fields
    // begin as real numbers.
    static const char alphabet[] =
        "0123456789012345678901234567890123456789..eeEE++--xXpPaAfFiInNtTyY( )\t";
    std::mt19937 rng(12345);
    // sizeof counts the terminating null, so the last usable index is sizeof - 2.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(alphabet) - 2);
    std::uniform_int_distribution<int> length(0, 24);
    // Steers fields into branches that random characters seldom reach, such as hexadecimal,
    // infinity and leading zeros.
    const char* prefixes[] = {"", "0x", "-0x", "1e-3", "1e3", "0.", "-", "inf", "nan", "00"};
    std::uniform_int_distribution<std::size_t> prefix(0, std::size(prefixes) - 1);
    for (int i = 0; i < 200000; ++i) {
        std::string text = prefixes[prefix(rng)];
        for (int n = length(rng); n > 0; --n) {
            text += alphabet[pick(rng)];
        }
        const ParsedDouble want = referenceDouble(text);
        const ParsedDouble got = parseDouble(text);
        ASSERT_EQ(got.status, want.status) << "'" << text << "'";
        // After a fault only the status has to agree; the values are compared when it is ok.
        if (want.status == NumberStatus::ok) {
            ASSERT_TRUE(sameDouble(got.value, want.value)) << "'" << text << "'";
        }
        const ParsedWord wantWord = referenceWord(text);
        const ParsedWord gotWord = parseWord(text);
        ASSERT_EQ(gotWord.status, wantWord.status) << "'" << text << "'";
        if (wantWord.status == NumberStatus::ok) {
            ASSERT_EQ(gotWord.value, wantWord.value) << "'" << text << "'";
        }
    }
}

// Well-formed decimals of every length and exponent, the forms the exact
// fast path takes and the ones just beyond it, round exactly as strtod does.
TEST(CsvNumber, DecimalsRoundExactlyAsTheCLibrary) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 300000; ++i) {
        std::string text = (rng() & 1) ? "-" : "";
        // Gives 1 to 21 digits; texts with more than 19 leave the inline path.
        const int digits = 1 + static_cast<int>(rng() % 21);
        // The loop never reaches the positions digits and digits + 1, so those texts get no point.
        // With 3 digits, 0 to 2 place a point and 3 or 4 do not.
        const int point = static_cast<int>(rng() % (digits + 2));
        for (int d = 0; d < digits; ++d) {
            if (d == point) {
                text += '.';
            }
            text += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 3 == 0) {
            text += (rng() & 1) ? "e" : "E";
            text += (rng() & 1) ? "-" : "";
            // Exponents up to 39 pass the inline path's limit of 22. With at most 21 digits, a
            // nonzero value still stays between 1e-60 and 1e60, far from the ends of the range.
            text += std::to_string(rng() % 40);
        }
        const ParsedDouble want = referenceDouble(text);
        const ParsedDouble got = parseDouble(text);
        ASSERT_EQ(got.status, want.status) << text;
        ASSERT_TRUE(sameDouble(got.value, want.value)) << text;
    }
    // Shortest round-trip texts of random doubles.
    for (int i = 0; i < 100000; ++i) {
        // Random bit patterns cover the whole exponent range, subnormal numbers included;
        // infinities and NaNs are skipped below.
        const std::uint64_t bits = rng();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        char text[64];
        // The precision runs from 1 to 17 digits: 17 identify any double, while fewer may give a
        // neighbour. Rounding can even overflow, as the largest double printed with 1 digit is
        // "2e+308".
        std::snprintf(text, sizeof text, "%.*g", 1 + static_cast<int>(rng() % 17), value);
        const ParsedDouble want = referenceDouble(text);
        const ParsedDouble got = parseDouble(text);
        ASSERT_EQ(got.status, want.status) << text;
        // Compared whatever the status, so an infinity or subnormal number returned as out of
        // range must match too.
        ASSERT_TRUE(sameDouble(got.value, want.value)) << text;
    }
}

}  // namespace
}  // namespace tarvek::csv
