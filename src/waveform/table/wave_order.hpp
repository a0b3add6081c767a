#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace tarvek {

// The order in which the back-end table visits its used waveforms. Equal keys
// keep the order of the used list.
enum class WaveOrder : std::int32_t {
    usedList = 0,
    waveIndex = 1,      // ascending, signed
    globalAddress = 2,  // ascending, unsigned
};

// Positions 0 .. n-1 stably sorted by key(position).
template <class Key>
std::vector<std::size_t> stableOrder(std::size_t n, Key key) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return order;
}

}  // namespace tarvek
