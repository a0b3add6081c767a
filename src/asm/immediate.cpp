#include "asm/immediate.hpp"

#include <ostream>

namespace tarvek {

std::int32_t Immediate::toInt() const {
    switch (value_.index()) {
        case 0:
            return static_cast<std::int32_t>(std::get<0>(value_).value());
        case 1:
            return std::get<1>(value_);
        default:
            return -1;
    }
}

std::uint32_t Immediate::toUnsigned() const {
    switch (value_.index()) {
        case 0:
            return std::get<0>(value_).value();
        case 1:
            return static_cast<std::uint32_t>(std::get<1>(value_));
        default:
            return 0;
    }
}

const std::string& Immediate::text() const {
    static const std::string empty;
    const auto* text = std::get_if<std::string>(&value_);
    return text ? *text : empty;
}

std::string toString(const Immediate& immediate) {
    if (immediate.holdsText()) {
        return immediate.text();
    }
    if (immediate.holdsUnsigned()) {
        return std::to_string(immediate.toUnsigned());
    }
    return std::to_string(immediate.toInt());
}

std::ostream& operator<<(std::ostream& out, const Immediate& immediate) {
    return out << toString(immediate);
}

}  // namespace tarvek
