/*
 * Looks up ids and positions by register number, using whichever of the two id tables the build
 * filled.
 */
#include "backend/register_positions.hpp"

#include <algorithm>

namespace tarvek {

std::int64_t RegisterPositions::idOf(std::int32_t number) const {
    if (number < 0) {
        return -1;
    }
    // Gaps inside the direct table hold -1 themselves; with no numbers at all, the size test gives
    // -1 for every number.
    if (!directIds_.empty() || numbers_.empty()) {
        return static_cast<std::size_t>(number) < directIds_.size()
                   ? directIds_[static_cast<std::size_t>(number)]
                   : -1;
    }
    const auto it = std::lower_bound(numbers_.begin(), numbers_.end(), number);
    return it != numbers_.end() && *it == number ? it - numbers_.begin() : -1;
}

std::span<const std::int32_t> RegisterPositions::positionsOf(std::int32_t number) const {
    const auto id = idOf(number);
    return id < 0 ? std::span<const std::int32_t>{} : positions(static_cast<std::size_t>(id));
}

}  // namespace tarvek
