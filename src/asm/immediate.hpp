#pragma once

// An operand of a sequencer instruction: an unsigned byte address, a signed
// integer, or a text (a label-like name, or the text of a print statement).
// An unsigned number always becomes an address, so the text form tells the
// two apart ("%u" against signed decimal).

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <variant>

#include "waveform/address.hpp"

namespace tarvek {

class Immediate {
  public:
    // The integer 0.
    Immediate() : value_(std::int32_t{0}) {}
    Immediate(Address32 address) : value_(address) {}
    Immediate(unsigned int address) : value_(Address32(address)) {}
    Immediate(int value) : value_(std::int32_t{value}) {}
    Immediate(std::string text) : value_(std::move(text)) {}
    Immediate(const char* text) : value_(std::string(text)) {}

    bool holdsUnsigned() const { return value_.index() == 0; }
    bool holdsInt() const { return value_.index() == 1; }
    bool holdsText() const { return value_.index() == 2; }

    // The address's bit pattern, the integer, or -1 for a text.
    std::int32_t toInt() const;
    // The address, the integer's bit pattern, or 0 for a text.
    std::uint32_t toUnsigned() const;
    // The text; empty for a number.
    const std::string& text() const;

    explicit operator int() const { return toInt(); }
    explicit operator unsigned int() const { return toUnsigned(); }

    // Equal when both hold the same alternative with equal contents.
    friend bool operator==(const Immediate& a, const Immediate& b) { return a.value_ == b.value_; }

  private:
    std::variant<Address32, std::int32_t, std::string> value_;
};

// An address in unsigned decimal, an integer in signed decimal, a text as it
// stands.
std::string toString(const Immediate& immediate);
std::ostream& operator<<(std::ostream& out, const Immediate& immediate);

}  // namespace tarvek
