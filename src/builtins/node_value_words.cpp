/*
 * Turns compile-time numbers into 32-bit and 64-bit device words, checking the range before each
 * conversion because casting an unrepresentable double is undefined. Integers and booleans skip
 * the range checks, and failures carry the value in a NodeValueException, except in wholeNumber,
 * which returns nothing.
 */
#include "builtins/node_value_words.hpp"

#include <bit>
#include <cmath>
#include <sstream>

#include "nodes/node_map.hpp"

namespace tarvek {

namespace {

std::string number(double value) {
    std::ostringstream text;
    // Default stream formatting keeps six significant digits, so 4294967296 appears in messages as
    // 4.29497e+09.
    text << value;
    return text.str();
}

bool isIntegral(const Value& value) {
    return value.type == Value::Type::Int || value.type == Value::Type::Bool;
}

}  // namespace

bool isCompileTime(const EvalResultValue& value) {
    return value.type == VarType::Const || value.type == VarType::CVar;
}

std::optional<std::int64_t> wholeNumber(const Value& value) {
    if (isIntegral(value)) {
        return value.toInt();
    }
    if (value.type != Value::Type::Double) {
        return std::nullopt;
    }
    // The limits are -2^63, which fits, and 2^63, which does not and is excluded. Truncating first
    // turns -0.5 into zero.
    const double truncated = std::trunc(value.toDouble());
    // Also false for NaN.
    if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(truncated);
}

std::int32_t integerWord(const Value& value) {
    if (!isIntegral(value)) {
        const double d = value.toDouble();
        // The range Value::toInt converts; NaN fails too.
        if (!(d > -2147483649.0 && d < 4294967296.0)) {
            throw NodeValueException("value " + number(d) + " is out of range for 32 bits");
        }
    }
    return value.toInt();
}

std::uint32_t singleBits(double value) {
    return std::bit_cast<std::uint32_t>(NodeMap::toSingle(value));
}

std::uint64_t doubleBits(double value) {
    if (!std::isfinite(value)) {
        throw NodeValueException("value " + number(value) + " is not a finite number");
    }
    return std::bit_cast<std::uint64_t>(value);
}

}  // namespace tarvek
