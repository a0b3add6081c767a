/*
 * Converts a tagged Value to an int, double, bool or string, and compares two of them. Each
 * conversion switches on the tag, then fetches the matching alternative of the data; when the tag
 * is unknown or disagrees with the data, control drops out of the switch into failConversion,
 * which throws. Equality reads its left operand the same way and its right one through the
 * conversions, so both sides are checked. One tolerance serves double equality and the truth of a
 * double.
 */
#include "lowering/value/value.hpp"

#include <cmath>
#include <cstdlib>

#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/throw_exception.hpp>

#include "lowering/value/value_exception.hpp"

namespace tarvek {
namespace {

constexpr double kDoubleTolerance = 2.220446049250313e-16;  // 2^-52

// The alternative that belongs to the tag, or null when the tag is unknown or
// the public fields were set out of step.
template <typename T>
const T* alternative(const Value& v) {
    return std::get_if<T>(&v.data);
}

// A known tag whose data holds another type is reported as "unknown" too. Being noreturn, it can
// end the non-void functions below without a return statement.
[[noreturn]] void failConversion(const Value& v, const char* conversion) {
    const char* kind = v.type == Value::Type::Unspecified ? "unspecified" : "unknown";
    BOOST_THROW_EXCEPTION(
        ValueException(std::string(kind) + " value type detected in " + conversion));
}

std::int32_t doubleToInt(double x) {
    // NaN fails every comparison below and would reach the unsigned cast, which is undefined for
    // it.
    if (std::isnan(x)) {
        return INT32_MIN;
    }
    // The bound is -2^31 - 1 because the cast truncates toward zero: -2147483648.5 becomes
    // -2147483648, which fits.
    if (x <= -2147483649.0) {
        boost::throw_exception(boost::numeric::negative_overflow());
    }
    // 4294967295.5 still passes, truncates to 4294967295 and comes out as -1; 3000000000.0 gives
    // -1294967296.
    if (x >= 4294967296.0) {
        boost::throw_exception(boost::numeric::positive_overflow());
    }
    if (x < 2147483648.0) {
        return static_cast<std::int32_t>(x);  // in range after truncation
    }
    // [2^31, 2^32): the unsigned 32-bit pattern read as signed.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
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
                // Parses a leading decimal integer and keeps its low 32 bits: "12ab" gives 12,
                // "4294967295" gives -1. std::stoll throws when there are no digits or the number
                // exceeds 64 bits.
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
                // Text after the number is ignored, so "1.5x" gives 1.5; std::stod throws if no
                // number leads.
                return std::stod(*p);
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
                // Consistent with operator==: apart from NaN, a double is false just when it
                // equals 0.0 there.
                return std::fabs(*p) >= kDoubleTolerance;  // false for NaN
            }
            break;
        case Type::String:
            if (auto p = alternative<std::string>(*this)) {
                // Exact match: "1" and "TRUE" are false.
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
                return *p ? "1" : "0";
            }
            break;
        case Type::Double:
            if (auto p = alternative<double>(*this)) {
                // Small values lose their digits: 0.0000001 becomes "0.000000".
                return std::to_string(*p);  // "%f": fixed, six decimals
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

// Tags are compared before any conversion, so Int 1 and Double 1.0 differ. Two unspecified values
// throw instead of comparing equal.
bool Value::operator==(const Value& other) const {
    if (type != other.type) {
        return false;
    }
    switch (type) {
        case Type::Int:
            if (auto p = alternative<std::int32_t>(*this)) {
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
                // The tolerance is absolute. Between values of magnitude 1 or more it amounts to
                // exact equality, as neighbouring doubles there lie at least 2^-52 apart.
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
