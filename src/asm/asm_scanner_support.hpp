#pragma once

// What the generated assembly-text scanner calls: the conversion of its
// numbers and register numbers, which refuses anything outside 32 bits, and
// the failure path of the scanner machinery.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/compiler_limits.hpp"

namespace tarvek {
class AsmParserContext;
}

namespace tarvek::detail {

// An optional '+' or '-' and decimal digits (leading zeros allowed, never
// octal); none when the value lies outside the signed 32-bit range.
std::optional<std::int32_t> asmDecimal(std::string_view text);

// "0x" and hexadecimal digits: the value's 32-bit pattern; none when the
// value needs more than 32 bits.
std::optional<std::int32_t> asmHexadecimal(std::string_view text);

// 'R' or 'r' and decimal digits; none when the number exceeds the signed
// 32-bit range.
std::optional<std::int32_t> asmRegisterNumber(std::string_view text);

// The scanner's NUMBER and REGISTER values: the converted number, or 0 after
// raising through the context "value <text> is out of range for 32 bits"
// (numbers) or "register does not exist" (register numbers).
std::int32_t scanDecimal(AsmParserContext& context, std::string_view text);
std::int32_t scanHexadecimal(AsmParserContext& context, std::string_view text);
std::int32_t scanRegister(AsmParserContext& context, std::string_view text);

// Raises RIZUZCompilerException "Lexer error while assembling machine code: "
// and the scanner's message.
[[noreturn]] void asmScannerFailure(const char* message);

}  // namespace tarvek::detail
