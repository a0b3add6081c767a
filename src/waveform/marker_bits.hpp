#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tarvek {

// The marker bits a signal uses, one byte per channel: the OR of the marker
// bytes of that channel's samples. A type of its own, so that overloads of the
// signal constructors can tell it from the per-sample marker bytes.
class MarkerBitsPerChannel : public std::vector<std::uint8_t> {
  public:
    using std::vector<std::uint8_t>::vector;
    MarkerBitsPerChannel() = default;
    explicit MarkerBitsPerChannel(std::vector<std::uint8_t> bits)
        : std::vector<std::uint8_t>(std::move(bits)) {}
};

}  // namespace tarvek
