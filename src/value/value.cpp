/*
 * Implements the conversions and the equality of a tagged value. Each method switches on the tag
 * and then fetches the matching alternative through a checked pointer. An unspecified or unknown
 * tag, or one that disagrees with the stored data, falls out of the switch into failConversion,
 * which throws. Doubles take their edge cases from helpers: doubleToInt for ranges, parseDouble
 * and fixedSixDecimals for texts.
 */
#include "value/value.hpp"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/throw_exception.hpp>

#include "value/value_exception.hpp"

namespace tarvek {
namespace {

// Serves both as the smallest magnitude that counts as true and as the bound for equality. It is
// absolute, not relative: from 1.0 upward neighbouring doubles are at least this far apart, so
// there a value matches only itself.
constexpr double kDoubleTolerance = 2.220446049250313e-16;  // 2^-52

// The alternative that belongs to the tag, or null when the tag is unknown or
// the public fields were set out of step.
template <typename T>
const T* alternative(const Value& v) {
    return std::get_if<T>(&v.data);
}

// Gives texts such as "unspecified value type detected in toInt conversion". A known tag whose
// data holds another alternative is also reported as "unknown".
[[noreturn]] void failConversion(const Value& v, const char* conversion) {
    const char* kind = v.type == Value::Type::Unspecified ? "unspecified" : "unknown";
    BOOST_THROW_EXCEPTION(
        ValueException(std::string(kind) + " value type detected in " + conversion));
}

// NaN is handled first because it fails every comparison below and would reach the final cast,
// which is undefined for it.
std::int32_t doubleToInt(double x) {
    if (std::isnan(x)) {
        return INT32_MIN;
    }
    // Truncation drops the fraction, so -2147483648.9 still fits as INT32_MIN; -2147483649.0 is
    // the first whole number that does not.
    if (x <= -2147483649.0) {
        boost::throw_exception(boost::numeric::negative_overflow());
    }
    if (x >= 4294967296.0) {
        boost::throw_exception(boost::numeric::positive_overflow());
    }
    // Larger values must go through the unsigned type, as a direct cast to int32 would be
    // undefined: 3000000000.0 becomes 3000000000 - 4294967296 = -1294967296.
    if (x < 2147483648.0) {
        return static_cast<std::int32_t>(x);  // in range after truncation
    }
    // [2^31, 2^32): the unsigned 32-bit pattern read as signed.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
}

// Number texts are always in the "C" locale: a host program that switches
// the process to a locale with a decimal comma must not turn 2.5 into
// "2,500000" or read "2.5" as 2.
locale_t cLocale() {
    // Created once, on first use, and kept for the life of the process. A failed newlocale leaves
    // it null, and parseDouble then falls back to std::stod.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

// std::stod with the "C" locale: the same failures for text without a number
// and for a result out of range.
double parseDouble(const std::string& text) {
    const locale_t c = cLocale();
    if (c == locale_t{}) {
        return std::stod(text);
    }
    // A range error shows only in errno, so it is cleared before the call; the earlier value is
    // put back if the parse leaves errno at zero.
    const int savedErrno = errno;
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, c);
    // The end pointer stays at the start when no number was found. Trailing text is accepted: "
    // 2.5e1x" gives 25.
    if (end == text.c_str()) {
        throw std::invalid_argument("stod");
    }
    if (errno == ERANGE) {
        throw std::out_of_range("stod");
    }
    if (errno == 0) {
        errno = savedErrno;
    }
    return value;
}

// "%f": fixed notation with six decimals.
std::string fixedSixDecimals(double value) {
    // With a sign, the point and six decimals that makes 317 characters, so to_chars cannot run
    // out of room and its error code needs no test.
    char buffer[400];  // the largest double has 309 integral digits
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::int32_t Value::toInt() const {
    switch (type) {
        case Type::Int:
            if (auto p = alternative<std::int32_t>(*this)) {
                return *p;
            }
            break;
        case Type::Bool:
            if (auto p = alternative<bool>(*this)) {
                return *p ? 1 : 0;
            }
            break;
        case Type::Double:
            if (auto p = alternative<double>(*this)) {
                return doubleToInt(*p);
            }
            break;
        case Type::String:
            if (auto p = alternative<std::string>(*this)) {
                // std::stoll stops at the first character that is not a digit, so "12abc" gives
                // 12. The casts keep the low 32 bits: 4294967297 is 2^32 + 1 and gives 1. Text
                // without a number throws std::invalid_argument, and one beyond 64 bits
                // std::out_of_range.
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(
                    static_cast<std::uint64_t>(std::stoll(*p, nullptr, 10))));
            }
            break;
        default:
            break;
    }
    failConversion(*this, "toInt conversion");
}

double Value::toDouble() const {
    switch (type) {
        case Type::Int:
            if (auto p = alternative<std::int32_t>(*this)) {
                return *p;
            }
            break;
        case Type::Bool:
            if (auto p = alternative<bool>(*this)) {
                return *p ? 1.0 : 0.0;
            }
            break;
        case Type::Double:
            if (auto p = alternative<double>(*this)) {
                return *p;
            }
            break;
        case Type::String:
            if (auto p = alternative<std::string>(*this)) {
                return parseDouble(*p);
            }
            break;
        default:
            break;
    }
    failConversion(*this, "toDouble conversion");
}

bool Value::toBool() const {
    switch (type) {
        case Type::Int:
            if (auto p = alternative<std::int32_t>(*this)) {
                return *p != 0;
            }
            break;
        case Type::Bool:
            if (auto p = alternative<bool>(*this)) {
                return *p;
            }
            break;
        case Type::Double:
            if (auto p = alternative<double>(*this)) {
                return std::fabs(*p) >= kDoubleTolerance;  // false for NaN
            }
            break;
        case Type::String:
            if (auto p = alternative<std::string>(*this)) {
                // Any other text is false without an error, including "True" and "1".
                return *p == "true";
            }
            break;
        default:
            break;
    }
    failConversion(*this, "toBool conversion");
}

std::string Value::toString() const {
    switch (type) {
        case Type::Int:
            if (auto p = alternative<std::int32_t>(*this)) {
                return std::to_string(*p);
            }
            break;
        case Type::Bool:
            if (auto p = alternative<bool>(*this)) {
                // toBool does not read this form back, since it accepts only the text "true".
                return *p ? "1" : "0";
            }
            break;
        case Type::Double:
            if (auto p = alternative<double>(*this)) {
                return fixedSixDecimals(*p);
            }
            break;
        case Type::String:
            if (auto p = alternative<std::string>(*this)) {
                return *p;
            }
            break;
        default:
            break;
    }
    failConversion(*this, "toString conversion");
}

// Tags are compared before data, so an int 1 and a double 1.0 are unequal without a throw. Two
// unspecified values do have equal tags, reach the end and throw.
bool Value::operator==(const Value& other) const {
    if (type != other.type) {
        return false;
    }
    switch (type) {
        case Type::Int:
            if (auto p = alternative<std::int32_t>(*this)) {
                // The tags already agree, so the call on `other` converts nothing; it throws if
                // the right side's data does not fit its tag.
                return *p == other.toInt();
            }
            break;
        case Type::Bool:
            if (auto p = alternative<bool>(*this)) {
                return *p == other.toBool();
            }
            break;
        case Type::Double:
            if (auto p = alternative<double>(*this)) {
                // With a NaN on either side the difference is NaN and the test false, so a NaN
                // does not equal itself.
                return std::fabs(*p - other.toDouble()) < kDoubleTolerance;
            }
            break;
        case Type::String:
            if (auto p = alternative<std::string>(*this)) {
                return *p == other.toString();
            }
            break;
        default:
            break;
    }
    failConversion(*this, "comparison");
}

}  // namespace tarvek
