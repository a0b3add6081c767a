#pragma once

// Numbers of waveform files, read in the "C" locale whatever the host locale.
// Doubles are read as strtod reads them and integer words as strtol with
// base 0 reads them: leading white space and one sign are accepted, the
// longest numeric prefix is taken and the rest of the field is ignored.
// Parsing works in place on the field text; the common decimal forms never
// allocate.

#include <cstdint>
#include <string_view>

namespace tarvek::csv {

enum class NumberStatus {
    ok,
    noNumber,    // nothing numeric at the start of the field
    outOfRange,  // the number over- or underflows its type
};

struct ParsedDouble {
    double value = 0.0;
    NumberStatus status = NumberStatus::noNumber;
};

struct ParsedWord {
    std::int64_t value = 0;
    NumberStatus status = NumberStatus::noNumber;
};

namespace detail {
ParsedDouble parseDoubleInFull(std::string_view field);
inline constexpr double kExactPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace detail

// The common plain decimal forms: an optional sign, at most 19 digits with
// an optional point, an optional exponent within 4 digits, a mantissa not
// above 2^53 and a decimal exponent within 22. Such a number is one exact
// IEEE multiplication or division, which rounds exactly as strtod does. On
// success `p` is advanced past the number; false (and `p` unchanged) means
// the text needs parseDouble's full rules.
inline bool parsePlainDecimal(const char*& p, const char* end, double& result) {
    const char* q = p;
    bool negative = false;
    if (q != end && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    while (q != end && static_cast<unsigned>(*q - '0') < 10) {
        if (++digits > 19) {
            return false;
        }
        mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
        ++q;
    }
    if (q != end && *q == '.') {
        ++q;
        while (q != end && static_cast<unsigned>(*q - '0') < 10) {
            if (++digits > 19) {
                return false;
            }
            mantissa = mantissa * 10 + static_cast<unsigned>(*q - '0');
            ++q;
            --exponent;
        }
    }
    // No digit ("inf", "nan", blanks, a lone sign or point) or a hexadecimal form.
    if (digits == 0 || (q != end && (*q == 'x' || *q == 'X'))) {
        return false;
    }
    if (q != end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        bool negativeExponent = false;
        if (e != end && (*e == '-' || *e == '+')) {
            negativeExponent = *e == '-';
            ++e;
        }
        int value = 0;
        int exponentDigits = 0;
        while (e != end && static_cast<unsigned>(*e - '0') < 10) {
            if (++exponentDigits > 4) {
                return false;
            }
            value = value * 10 + (*e - '0');
            ++e;
        }
        if (exponentDigits > 0) {
            exponent += negativeExponent ? -value : value;
            q = e;
        }
    }
    if (mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) {
        return false;
    }
    double value = static_cast<double>(mantissa);
    value = exponent < 0 ? value / detail::kExactPowersOf10[-exponent]
                         : value * detail::kExactPowersOf10[exponent];
    result = negative ? -value : value;
    p = q;
    return true;
}

// Decimal and hexadecimal floating-point forms, "inf", "infinity" and "nan"
// (any case). A result that overflows, or underflows to zero or to a
// subnormal number, is out of range.
inline ParsedDouble parseDouble(std::string_view field) {
    const char* p = field.data();
    double value = 0.0;
    if (parsePlainDecimal(p, p + field.size(), value)) {
        return {value, NumberStatus::ok};
    }
    return detail::parseDoubleInFull(field);
}

// Signed 64-bit integer with automatic base: "0x" or "0X" before a hexadecimal
// digit selects base 16, a leading "0" base 8, anything else base 10.
ParsedWord parseWord(std::string_view field);

// The white space that strtod and strtol skip in the "C" locale.
constexpr bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace tarvek::csv
