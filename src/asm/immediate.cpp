/*
 * Gives out an operand's text and its printed form; streaming goes through toString.
 */
#include "asm/immediate.hpp"

#include <ostream>

namespace tarvek {

const std::string& Immediate::text() const noexcept {
    static const std::string empty;
    return holdsText() ? *textPointer() : empty;
}

std::string toString(const Immediate& immediate) {
    if (immediate.holdsText()) {
        return immediate.text();
    }
    // Must be asked before the signed form: address 0xFFFFFFFF prints as 4294967295, not as -1.
    if (immediate.holdsUnsigned()) {
        return std::to_string(immediate.toUnsigned());
    }
    return std::to_string(immediate.toInt());
}

std::ostream& operator<<(std::ostream& out, const Immediate& immediate) {
    return out << toString(immediate);
}

}  // namespace tarvek
