#pragma once

// Numbers of waveform files, read in the "C" locale whatever the host locale.
// Doubles are read as strtod reads them and integer words as strtol with
// base 0 reads them: leading white space and one sign are accepted, the
// longest numeric prefix is taken and the rest of the field is ignored.
// Parsing works in place on the field text; the common decimal forms never
// allocate.

#include <cstdint>
#include <string_view>

namespace tarvek::csv {

enum class NumberStatus {
    ok,
    noNumber,    // nothing numeric at the start of the field
    outOfRange,  // the number over- or underflows its type
};

struct ParsedDouble {
    double value = 0.0;
    NumberStatus status = NumberStatus::noNumber;
};

struct ParsedWord {
    std::int64_t value = 0;
    NumberStatus status = NumberStatus::noNumber;
};

// Decimal and hexadecimal floating-point forms, "inf", "infinity" and "nan"
// (any case). A result that overflows, or underflows to zero or to a
// subnormal number, is out of range.
ParsedDouble parseDouble(std::string_view field);

// Signed 64-bit integer with automatic base: "0x" or "0X" before a hexadecimal
// digit selects base 16, a leading "0" base 8, anything else base 10.
ParsedWord parseWord(std::string_view field);

// The white space that strtod and strtol skip in the "C" locale.
constexpr bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace tarvek::csv
