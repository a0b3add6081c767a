/*
 * Both directions go through the unsigned form of the type and memcpy, reversing the bytes only on
 * a big-endian host.
 */
#pragma once

// Fixed-width integers in the image's byte order (little endian), read from
// and written to unaligned byte buffers.

#include <bit>
#include <concepts>
#include <cstring>
#include <type_traits>

namespace tarvek {

template <std::unsigned_integral T>
constexpr T byteSwapped(T value) {
    T result = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // The lowest byte left in value enters result from below, so the 16-bit 0x1234 gives 0x34,
        // then 0x3412.
        result = static_cast<T>((result << 8) | (value & 0xFF));
        value = static_cast<T>(value >> 8);
    }
    return result;
}

template <std::integral T>
T loadLittleEndian(const char* bytes) {
    using U = std::make_unsigned_t<T>;
    U value;
    // The buffer must hold at least sizeof(T) readable bytes, whatever its alignment.
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = byteSwapped(value);
    }
    return static_cast<T>(value);
}

template <std::integral T>
void storeLittleEndian(char* bytes, T value) {
    using U = std::make_unsigned_t<T>;
    auto raw = static_cast<U>(value);
    if constexpr (std::endian::native == std::endian::big) {
        raw = byteSwapped(raw);
    }
    std::memcpy(bytes, &raw, sizeof raw);
}

}  // namespace tarvek
