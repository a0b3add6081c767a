#pragma once

// Reading the arguments of the sequencer control built-ins: their kinds, and
// their compile-time values as whole numbers within the range a built-in
// accepts. A count, time, index or register number that a built-in narrows
// to a 32-bit word is checked on the value as given, so that a value beyond
// the word (or a NaN) is refused with a clear message instead of reaching the
// program as a wrapped or saturated word.

#include <cstdint>
#include <optional>
#include <string>

#include "lowering/eval_results.hpp"
#include "value/value.hpp"

namespace tarvek::builtin_args {

inline bool isCompileTime(const EvalResultValue& value) {
    return value.type == VarType::Const || value.type == VarType::CVar;
}

inline bool isRunTime(const EvalResultValue& value) {
    return value.type == VarType::Var;
}

// A parameter of a user function while its body is checked at the
// definition: its value is a stand-in, and the code of that check is dropped.
inline bool isFormalParameter(const EvalResultValue& value) {
    return value.subType == VarSubType::Arg;
}

// The value truncated toward zero when that lies in `lowest`..`highest`;
// nothing for a NaN, an infinity, a text that is no number and any value
// whose truncation lies outside.
std::optional<std::int32_t> truncatedWithin(const Value& value, std::int64_t lowest,
                                            std::int64_t highest);

// The value truncated toward zero and saturated to the int range (a NaN or
// a text that is no number gives 0). Only for values whose code is dropped
// (formal parameters) or whose range was checked before.
std::int32_t saturatedInt(const Value& value);

// "<name> expects <what> from <lowest> to <highest>, <value> given".
std::string outOfRangeText(const std::string& name, const std::string& what, std::int64_t lowest,
                           std::int64_t highest, const Value& value);

// The value as a user reads it in a message: whole numbers without
// exponent, others with up to 15 significant digits.
std::string valueText(const Value& value);

}  // namespace tarvek::builtin_args
