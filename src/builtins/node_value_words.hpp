#pragma once

// Compile-time values of the node and oscillator built-ins turned into the
// device's words. Every conversion checks its input first: a value that is
// not a finite number, or whose word would not fit, raises
// NodeValueException naming the value, never an undefined conversion.

#include <cstdint>
#include <optional>

#include "lowering/eval_results.hpp"
#include "nodes/node_value_exception.hpp"
#include "value/value.hpp"

namespace tarvek {

// A value known at compile time (const or cvar).
bool isCompileTime(const EvalResultValue& value);

// A compile-time number truncated toward zero; nothing for a value that is
// not a finite number or lies beyond 63 bits.
std::optional<std::int64_t> wholeNumber(const Value& value);

// The word of an integer node: Value::toInt (a double in [2^31, 2^32) gives
// its unsigned bit pattern). Refuses NaN, infinities and values beyond
// that range.
std::int32_t integerWord(const Value& value);

// The IEEE-754 single-precision bits of `value` (refused beyond the float
// range and when not finite).
std::uint32_t singleBits(double value);

// The IEEE-754 double-precision bits of `value` (refused when not finite).
std::uint64_t doubleBits(double value);

// The low and high 32-bit halves of a 64-bit word, as the signed
// immediates that load them.
inline std::int32_t lowHalf(std::uint64_t word) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}
inline std::int32_t highHalf(std::uint64_t word) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32));
}

}  // namespace tarvek
