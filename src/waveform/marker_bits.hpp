#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <boost/container/small_vector.hpp>

namespace tarvek {

// The marker bits a signal uses, one byte per channel: the OR of the marker
// bytes of that channel's samples. A type of its own, so that overloads of the
// signal constructors can tell it from the per-sample marker bytes. The
// bytes of up to kInlineChannels channels live in the object itself: every
// waveform and every copy of its record carries them, and a heap block for
// one byte each would cost more than the byte.
class MarkerBitsPerChannel
    : public boost::container::small_vector<std::uint8_t, 8> {
  public:
    static constexpr std::size_t kInlineChannels = 8;
    using Base = boost::container::small_vector<std::uint8_t, kInlineChannels>;

    MarkerBitsPerChannel() = default;
    MarkerBitsPerChannel(std::initializer_list<std::uint8_t> bits) : Base(bits) {}
    // `channels` channels, each with no bits.
    explicit MarkerBitsPerChannel(std::size_t channels) : Base(channels, 0) {}
    // `channels` channels, each with `bits`.
    MarkerBitsPerChannel(std::size_t channels, std::uint8_t bits) : Base(channels, bits) {}
    explicit MarkerBitsPerChannel(const std::vector<std::uint8_t>& bits)
        : Base(bits.begin(), bits.end()) {}

    friend bool operator==(const MarkerBitsPerChannel& a, const MarkerBitsPerChannel& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const MarkerBitsPerChannel& a, const std::vector<std::uint8_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
};

}  // namespace tarvek
