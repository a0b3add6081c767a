#pragma once

// Compile-time numbers as the sequencer control built-ins read them: truncated
// toward zero like Value::toInt, but in 64 bits and never wrapped, so that a
// built-in checks the value the program wrote against its range before it
// narrows it to a word.

#include <cstdint>
#include <optional>

#include "lowering/eval_results.hpp"
#include "value/value.hpp"

namespace tarvek {

// The value truncated toward zero; nothing for a text, a value without
// number, a NaN, an infinity and magnitudes from 2^63 up.
std::optional<std::int64_t> truncatedNumber(const Value& value);

// The value as a 32-bit word: -2^31 .. 2^32 - 1, where values from 2^31 up
// give their unsigned bit pattern (as Value::toInt does); nothing beyond.
std::optional<std::int32_t> wordValue(const Value& value);

inline bool isCompileTimeNumber(const EvalResultValue& value) {
    return value.type == VarType::Const || value.type == VarType::CVar;
}

// A parameter of a user function while its body is checked at the
// definition: its value is a stand-in, and the code of that check is dropped.
inline bool isFormalParameter(const EvalResultValue& value) {
    return value.subType == VarSubType::Arg;
}

}  // namespace tarvek
