/*
 * Reads a number by its stored type into 64 bits, then narrows it to a 32-bit word only if it fits
 * as signed or unsigned.
 */
#include "builtins/compile_time_number.hpp"

#include <cmath>
#include <variant>

namespace tarvek {

std::optional<std::int64_t> truncatedNumber(const Value& value) {
    switch (value.type) {
        case Value::Type::Int:
            // Tag and stored alternative must agree; a mismatch yields nothing instead of
            // throwing.
            if (const auto* i = std::get_if<std::int32_t>(&value.data)) {
                return *i;
            }
            break;
        case Value::Type::Bool:
            if (const auto* b = std::get_if<bool>(&value.data)) {
                return *b ? 1 : 0;
            }
            break;
        case Value::Type::Double:
            if (const auto* d = std::get_if<double>(&value.data)) {
                // 2^63 is exact in a double; the truncation of anything below
                // fits the 64-bit range.
                constexpr double limit = 9223372036854775808.0;
                // Both limits are exclusive, so -2^63 itself gives nothing.
                if (std::isfinite(*d) && *d > -limit && *d < limit) {
                    return static_cast<std::int64_t>(std::trunc(*d));
                }
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::optional<std::int32_t> wordValue(const Value& value) {
    const auto number = truncatedNumber(value);
    if (!number || *number < INT32_MIN || *number > std::int64_t{UINT32_MAX}) {
        return std::nullopt;
    }
    // Going through the unsigned type keeps the low 32 bits: 4294967295 becomes -1, and -1 stays
    // -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*number));
}

}  // namespace tarvek
