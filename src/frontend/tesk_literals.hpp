#pragma once

// Values of the number literals of the Tesk scanner. Each takes the literal's
// text as scanned (prefix included) and gives the 64-bit float the parser
// receives.

#include <optional>
#include <string>
#include <string_view>

namespace tarvek::detail {

// Read as a signed 64-bit integer saturating at 2^63 - 1, of which the low 32
// bits are taken as a signed 32-bit integer: 4294967295 gives -1.
double decimalLiteral(std::string_view digits);
// The warning for a decimal literal whose value the low 32 bits do not keep
// (above 2^31 - 1): it names the literal and the value used; none for a
// literal that keeps its value.
std::optional<std::string> decimalLiteralWarning(std::string_view digits, double value);
// "0x" and the digits, read as unsigned 64-bit saturating at 2^64 - 1; the
// low 32 bits as an unsigned 32-bit integer.
double hexLiteral(std::string_view text);
// The same for a hexadecimal literal beyond 0xFFFFFFFF (masks up to 32 bits
// keep their value).
std::optional<std::string> hexLiteralWarning(std::string_view text, double value);
// "0b" and the digits; none when more than 64 bits are significant.
std::optional<double> binaryLiteral(std::string_view text);
// The nearest double, independent of the process locale; beyond the range
// infinity, below it zero or a subnormal.
double floatLiteral(std::string_view text);

}  // namespace tarvek::detail
