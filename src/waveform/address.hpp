#pragma once

// Byte addresses and byte sizes in the sequencer's memory, as a type of their
// own so that overloads can tell an address from a plain integer (an
// instruction operand built from an address is unsigned, one built from an int
// is signed).

#include <compare>
#include <cstdint>
#include <type_traits>

namespace tarvek {
namespace detail {

template <typename T>
class AddressImpl {
    static_assert(std::is_unsigned_v<T>);

  public:
    using value_type = T;

    constexpr AddressImpl() = default;
    constexpr explicit AddressImpl(T value) : value_(value) {}

    constexpr T value() const { return value_; }
    // Reads as the plain number, so arithmetic and comparisons with integers
    // work; making an address from a number stays explicit.
    constexpr operator T() const { return value_; }

    // Arithmetic wraps modulo 2^bits like the underlying unsigned type.
    constexpr AddressImpl& operator+=(T v) {
        value_ = static_cast<T>(value_ + v);
        return *this;
    }
    constexpr AddressImpl& operator-=(T v) {
        value_ = static_cast<T>(value_ - v);
        return *this;
    }

    friend constexpr bool operator==(AddressImpl, AddressImpl) = default;
    friend constexpr auto operator<=>(AddressImpl, AddressImpl) = default;

  private:
    T value_ = 0;
};

}  // namespace detail

using Address32 = detail::AddressImpl<std::uint32_t>;
using MemSize32 = Address32;

}  // namespace tarvek
