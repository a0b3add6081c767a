#pragma once

// An operand of a sequencer instruction: an unsigned byte address, a signed
// integer, or a text (a label-like name, or the text of a print statement).
// An unsigned number always becomes an address, so the text form tells the
// two apart ("%u" against signed decimal).
//
// One machine word: a number is held in the upper half with its kind in the
// two low bits; a text, which only print statements carry, is a pointer to a
// string of its own (the two low bits zero).

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

#include "waveform/address.hpp"

namespace tarvek {

class ImmediateList;

class Immediate {
  public:
    // The integer 0.
    Immediate() noexcept : word_(numberWord(0, kIntTag)) {}
    Immediate(Address32 address) noexcept : word_(numberWord(address.value(), kUnsignedTag)) {}
    Immediate(unsigned int address) noexcept : word_(numberWord(address, kUnsignedTag)) {}
    Immediate(int value) noexcept
        : word_(numberWord(static_cast<std::uint32_t>(value), kIntTag)) {}
    Immediate(std::string text) : word_(textWord(new std::string(std::move(text)))) {}
    Immediate(const char* text) : word_(textWord(new std::string(text))) {}

    Immediate(const Immediate& other)
        : word_(other.holdsText() ? textWord(new std::string(other.text())) : other.word_) {}
    Immediate(Immediate&& other) noexcept : word_(std::exchange(other.word_, kZeroWord)) {}
    Immediate& operator=(const Immediate& other) {
        if (this != &other) {
            Immediate copy(other);
            std::swap(word_, copy.word_);
        }
        return *this;
    }
    Immediate& operator=(Immediate&& other) noexcept {
        std::swap(word_, other.word_);
        return *this;
    }
    ~Immediate() {
        if (holdsText()) {
            delete textPointer();
        }
    }

    bool holdsUnsigned() const noexcept { return (word_ & kTagMask) == kUnsignedTag; }
    bool holdsInt() const noexcept { return (word_ & kTagMask) == kIntTag; }
    bool holdsText() const noexcept { return (word_ & kTagMask) == kTextTag && word_ != 0; }

    // The address's bit pattern, the integer, or -1 for a text.
    std::int32_t toInt() const noexcept {
        return holdsText() ? -1 : static_cast<std::int32_t>(numberBits());
    }
    // The address, the integer's bit pattern, or 0 for a text.
    std::uint32_t toUnsigned() const noexcept { return holdsText() ? 0 : numberBits(); }
    // The text; empty for a number.
    const std::string& text() const noexcept;

    explicit operator int() const { return toInt(); }
    explicit operator unsigned int() const { return toUnsigned(); }

    // Equal when both hold the same alternative with equal contents.
    friend bool operator==(const Immediate& a, const Immediate& b) noexcept {
        if (a.holdsText() || b.holdsText()) {
            return a.holdsText() && b.holdsText() && *a.textPointer() == *b.textPointer();
        }
        return a.word_ == b.word_;
    }

  private:
    friend class ImmediateList;

    static constexpr std::uint64_t kTagMask = 3;
    static constexpr std::uint64_t kTextTag = 0;
    static constexpr std::uint64_t kUnsignedTag = 1;
    // Used by ImmediateList for the word of an out-of-line run.
    static constexpr std::uint64_t kListTag = 2;
    static constexpr std::uint64_t kIntTag = 3;
    static constexpr std::uint64_t kZeroWord = kIntTag;  // the integer 0

    static_assert(sizeof(std::string*) <= sizeof(std::uint64_t));
    static_assert(alignof(std::string) >= 4, "the two low bits of a text pointer carry the kind");

    static constexpr std::uint64_t numberWord(std::uint32_t bits, std::uint64_t tag) noexcept {
        return (static_cast<std::uint64_t>(bits) << 32) | tag;
    }
    static std::uint64_t textWord(std::string* text) noexcept {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
    }
    std::string* textPointer() const noexcept {
        return reinterpret_cast<std::string*>(static_cast<std::uintptr_t>(word_));
    }
    std::uint32_t numberBits() const noexcept { return static_cast<std::uint32_t>(word_ >> 32); }

    // The raw word; only an ImmediateList makes words other than the forms
    // above (0 for no operand, or a tagged pointer to its run).
    struct RawWord {};
    explicit Immediate(RawWord, std::uint64_t word) noexcept : word_(word) {}

    std::uint64_t word_;
};

// An address in unsigned decimal, an integer in signed decimal, a text as it
// stands.
std::string toString(const Immediate& immediate);
std::ostream& operator<<(std::ostream& out, const Immediate& immediate);

}  // namespace tarvek
