/*
 * Turns the text of number literals, as the scanner cut it out, into doubles, and words the
 * warning for an integer that loses its value. The conversions do not check the characters: two
 * prefix characters are dropped unseen and digits are computed from their character codes, so the
 * text must already have the literal's form. The warning functions decide from the text alone and
 * take the converted value just to print it, so the conversion has to run first.
 */
#include "frontend/tesk_literals.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>

namespace tarvek::detail {

double decimalLiteral(std::string_view digits) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (const char c : digits) {
        const int digit = c - '0';
        // Tests before multiplying, because signed overflow is undefined: value * 10 + digit stays
        // in range exactly when value is at most (kMax - digit) / 10.
        if (value > (kMax - digit) / 10) {
            value = kMax;
            break;
        }
        value = value * 10 + digit;
    }
    // Going through unsigned types keeps just the low 32 bits, whose top bit then becomes the
    // sign: 2147483648 gives -2147483648 and 4294967296 gives 0.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
    return static_cast<double>(static_cast<std::int32_t>(low));
}

namespace {

// The digits without leading zeros ("0" stays).
std::string_view significant(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? digits.substr(0, 1) : digits.substr(first);
}

std::string cutLiteralWarning(std::string_view literal, double value) {
    return "integer literal " + std::string(literal) +
           " does not fit in 32 bits; the value used is its low 32 bits, " +
           std::to_string(static_cast<std::int64_t>(value));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c - 'A' + 10;
}

locale_t classicLocale() {
    // Made once and kept for the whole process; if newlocale fails, the null result makes
    // floatLiteral fall back to strtod.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

}  // namespace

std::optional<std::string> decimalLiteralWarning(std::string_view digits, double value) {
    constexpr std::string_view kLargest = "2147483647";
    const std::string_view number = significant(digits);
    // Digit strings of equal length without leading zeros sort as their numbers do, so no
    // conversion is needed that could overflow.
    const bool fits =
        number.size() < kLargest.size() || (number.size() == kLargest.size() && number <= kLargest);
    if (fits) {
        return std::nullopt;
    }
    return cutLiteralWarning(digits, value);
}

std::optional<std::string> hexLiteralWarning(std::string_view text, double value) {
    // Eight significant hexadecimal digits are exactly 32 bits.
    if (significant(text.substr(2)).size() <= 8) {
        return std::nullopt;
    }
    return cutLiteralWarning(text, value);
}

double hexLiteral(std::string_view text) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text.substr(2)) {
        // A shift by four would push set bits out at the top, so the value saturates first.
        if (value > (kMax >> 4)) {
            value = kMax;
            break;
        }
        value = (value << 4) | static_cast<std::uint64_t>(hexDigit(c));
    }
    return static_cast<double>(static_cast<std::uint32_t>(value));
}

std::optional<double> binaryLiteral(std::string_view text) {
    std::uint64_t value = 0;
    for (const char c : text.substr(2)) {
        // The top bit is already set, so another digit would lose it; leading zeros never get
        // here.
        if (value >> 63) {
            return std::nullopt;
        }
        value = (value << 1) | static_cast<std::uint64_t>(c - '0');
    }
    // Values above 2^53 may round: 64 ones become 2^64.
    return static_cast<double>(value);
}

double floatLiteral(std::string_view text) {
    // strtod needs a terminating NUL, which a string_view does not promise.
    const std::string copy(text);
    if (classicLocale() == locale_t{}) {
        return std::strtod(copy.c_str(), nullptr);
    }
    // strtod_l gives infinity on overflow and zero or a subnormal on
    // underflow, which is the value wanted; errno is not of interest.
    const int savedErrno = errno;
    const double value = strtod_l(copy.c_str(), nullptr, classicLocale());
    errno = savedErrno;
    return value;
}

}  // namespace tarvek::detail
