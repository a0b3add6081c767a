/*
 * Turns the digit text of number and register tokens into 32-bit values in two layers. The asm
 * functions convert through digitsUpTo and answer a refusal with an empty optional, without
 * touching a context. The scan functions wrap them: a refusal is raised through the context and
 * the value becomes 0, so the scanner still has a value for its token.
 */
#include "asm/asm_scanner_support.hpp"

#include <string>

#include "asm/asm_parser_context.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"

namespace tarvek::detail {

namespace {

// Digits accumulated while the value stays at or below `limit`.
std::optional<std::uint64_t> digitsUpTo(std::string_view digits, unsigned base,
                                        std::uint64_t limit) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // With base 10 the letters arrive here as 10 to 15 and are refused.
        if (digit >= base) {
            return std::nullopt;
        }
        value = value * base + digit;
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and the 64-bit sum cannot wrap, however long the text is.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

constexpr std::uint64_t kInt32Max = 0x7FFFFFFF;

}  // namespace

std::optional<std::int32_t> asmDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The negative side reaches one further: 2147483648 is accepted only after a '-'.
    const auto magnitude = digitsUpTo(text, 10, negative ? kInt32Max + 1 : kInt32Max);
    if (!magnitude) {
        return std::nullopt;
    }
    // Negating in 64 bits keeps -2147483648 exact, since its magnitude does not fit a signed
    // 32-bit value.
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::int32_t> asmHexadecimal(std::string_view text) {
    // Only a lower-case 'x' counts; "0X10" gives none.
    if (text.size() < 2 || text[0] != '0' || text[1] != 'x') {
        return std::nullopt;
    }
    const auto value = digitsUpTo(text.substr(2), 16, 0xFFFFFFFF);
    if (!value) {
        return std::nullopt;
    }
    // Keeps the bit pattern: 0xFFFFFFFF becomes -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<std::int32_t> asmRegisterNumber(std::string_view text) {
    if (text.empty() || (text.front() != 'R' && text.front() != 'r')) {
        return std::nullopt;
    }
    // A lone 'r' leaves no digits here and gives none.
    const auto value = digitsUpTo(text.substr(1), 10, kInt32Max);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

namespace {

std::int32_t numberOrRefusal(AsmParserContext& context, std::string_view text,
                             std::optional<std::int32_t> value) {
    if (!value) {
        context.raiseError(ErrorMessages::format(ErrorMessageT::MSG_5, std::string(text), 32));
    }
    return value.value_or(0);
}

}  // namespace

std::int32_t scanDecimal(AsmParserContext& context, std::string_view text) {
    return numberOrRefusal(context, text, asmDecimal(text));
}

std::int32_t scanHexadecimal(AsmParserContext& context, std::string_view text) {
    return numberOrRefusal(context, text, asmHexadecimal(text));
}

std::int32_t scanRegister(AsmParserContext& context, std::string_view text) {
    const auto number = asmRegisterNumber(text);
    // The 0 returned after a refusal is also the number of r0, so only the raised error tells the
    // two apart.
    if (!number) {
        context.raiseError(errMsg[ErrorMessageT::MSG_3]);
    }
    return number.value_or(0);
}

void asmScannerFailure(const char* message) {
    BOOST_THROW_EXCEPTION(
        RIZUZCompilerException(std::string("Lexer error while assembling machine code: ") +
                               (message != nullptr ? message : "")));
}

}  // namespace tarvek::detail
