#pragma once

// An unsigned number as lower-case hexadecimal with "0x" in front, the form
// addresses and sizes take in the compiler's messages.

#include <cstdint>
#include <string>

namespace tarvek {

inline std::string hexText(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    char text[16];
    int start = 16;
    do {
        text[--start] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return "0x" + std::string(text + start, text + 16);
}

}  // namespace tarvek
