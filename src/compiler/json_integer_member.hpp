#pragma once

// Whether a member of a JSON object is written as an integer: a number
// without fraction or exponent. The parsed value cannot tell when the integer
// is too large for 64 bits, which the JSON reader turns into a floating-point
// number.

#include <string_view>

namespace tarvek {

// True when `text` is a JSON object whose member `name` (at the top level; the
// last one when it repeats, as the JSON reader keeps it) is a number written
// without '.', 'e' or 'E'. False for anything else, malformed text included.
bool isIntegerLiteralMember(std::string_view text, std::string_view name);

}  // namespace tarvek
