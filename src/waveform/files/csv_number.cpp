/*
 * Holds the full rules for doubles, used when the inline fast path declines a field, and all of
 * the integer word parsing. Both skip white space and strip one sign themselves, because
 * std::from_chars accepts neither blanks nor a plus sign. Ordinary decimals then go through
 * from_chars. Hexadecimal doubles, forms such as "inf" and results at the ends of the range go to
 * strtod_l in a fixed "C" locale.
 */
#include "waveform/files/csv_number.hpp"

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tarvek::csv {
namespace {

// Created on first use and kept for the life of the process.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view skipSpace(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && isCSpace(field[i])) {
        ++i;
    }
    return field.substr(i);
}

// The exact strtod answer for the rare forms: hexadecimal, "inf", "nan", and
// results near the ends of the range, where only the C library's own rules
// decide what counts as out of range.
ParsedDouble parseDoubleWithCLibrary(std::string_view text) {
    // strtod_l needs a terminating null, which a view into a longer text does not provide.
    const std::string copy(text);
    char* end = nullptr;
    // The library sets errno but does not clear it, so an old ERANGE would mark a good number as
    // out of range.
    errno = 0;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end == copy.c_str()) {
        return {0.0, NumberStatus::noNumber};
    }
    if (errno == ERANGE) {
        return {value, NumberStatus::outOfRange};
    }
    return {value, NumberStatus::ok};
}

// Tells a true zero from an underflow. The scan stops at the exponent, so "0e-500" counts as zero,
// while "1e-400" has a nonzero digit.
bool hasNonZeroMantissaDigit(const char* begin, const char* end) {
    for (const char* p = begin; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p >= '1' && *p <= '9') {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace detail {

ParsedDouble parseDoubleInFull(std::string_view field) {
    const std::string_view text = skipSpace(field);
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return {0.0, NumberStatus::noNumber};
    }
    const bool hexadecimal =
        rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
    if (hexadecimal || !(isDecimalDigit(rest[0]) || rest[0] == '.')) {
        return parseDoubleWithCLibrary(text);
    }

    double value = 0.0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc::invalid_argument) {
        return {0.0, NumberStatus::noNumber};
    }
    if (ec != std::errc{} || std::fpclassify(value) == FP_SUBNORMAL ||
        (value == 0.0 && hasNonZeroMantissaDigit(rest.data(), end))) {
        // Passes the text with its sign, so "-1e400" comes back as minus infinity.
        return parseDoubleWithCLibrary(text);
    }
    return {negative ? -value : value, NumberStatus::ok};
}

}  // namespace detail

ParsedWord parseWord(std::string_view field) {
    std::string_view rest = skipSpace(field);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    // Without a hexadecimal digit after the prefix, as in "0xg", base 8 applies and just the 0 is
    // read.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
        isHexDigit(rest[2])) {
        base = 16;
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest[0] == '0') {
        // The zero is not removed, so "0" alone still has a digit, and "09" reads as 0, stopping
        // at the 9.
        base = 8;
    }

    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
    if (ec == std::errc::invalid_argument) {
        return {0, NumberStatus::noNumber};
    }
    constexpr auto maxPositive =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // A negative magnitude may reach 2^63, one more than a positive one: -9223372036854775808
    // fits, 9223372036854775808 does not.
    if (ec == std::errc::result_out_of_range || magnitude > maxPositive + (negative ? 1 : 0)) {
        return {negative ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max(),
                NumberStatus::outOfRange};
    }
    if (!negative) {
        return {static_cast<std::int64_t>(magnitude), NumberStatus::ok};
    }
    // Negate in unsigned arithmetic: the magnitude 2^63 has no positive int64.
    return {static_cast<std::int64_t>(std::uint64_t{0} - magnitude), NumberStatus::ok};
}

}  // namespace tarvek::csv
