/*
 * Converts an argument to a 32-bit integer, either refusing what lies out of range or saturating
 * it, and words the refusal. Both conversions and the message text start from the same double,
 * where a failed parse becomes an empty optional instead of an exception.
 */
#include "builtins/builtin_arguments.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace tarvek::builtin_args {

namespace {

// The value as a double; nothing for a text that is no number.
std::optional<double> numberOf(const Value& value) {
    try {
        return value.toDouble();
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> truncatedWithin(const Value& value, std::int64_t lowest,
                                            std::int64_t highest) {
    const std::optional<double> number = numberOf(value);
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    // Truncation comes before the range test, so with bounds 0 to 10 both -0.5 and 10.9 pass, as 0
    // and 10, while 11 is refused.
    const double whole = std::trunc(*number);
    // Both bounds are exact doubles (|bound| < 2^53), so the comparison is
    // exact, and a value inside fits the int range.
    if (whole < static_cast<double>(lowest) || whole > static_cast<double>(highest) ||
        whole < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(whole);
}

std::int32_t saturatedInt(const Value& value) {
    const std::optional<double> number = numberOf(value);
    // A NaN would pass through the clamp unchanged, and casting it to an int is undefined.
    if (!number || std::isnan(*number)) {
        return 0;
    }
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // Clamping must precede the cast: 1e10 and positive infinity both end at 2147483647.
    return static_cast<std::int32_t>(std::clamp(std::trunc(*number), lowest, highest));
}

std::string valueText(const Value& value) {
    const std::optional<double> number = numberOf(value);
    if (!number) {
        return "'" + value.toString() + "'";
    }
    std::ostringstream text;
    // The magnitude limit keeps the 64-bit cast in range; fractions, NaN and infinities go to the
    // stream as doubles.
    if (std::isfinite(*number) && std::trunc(*number) == *number && std::fabs(*number) < 1e15) {
        text << static_cast<std::int64_t>(*number);
    } else {
        text << std::setprecision(15) << *number;
    }
    return text.str();
}

std::string outOfRangeText(const std::string& name, const std::string& what, std::int64_t lowest,
                           std::int64_t highest, const Value& value) {
    return name + " expects " + what + " from " + std::to_string(lowest) + " to " +
           std::to_string(highest) + ", " + valueText(value) + " given";
}

}  // namespace tarvek::builtin_args
