#include "backend/register_positions.hpp"

#include <algorithm>

namespace tarvek {

RegisterPositions::RegisterPositions(std::span<const Occurrence> occurrences) {
    std::int32_t highest = -1;
    for (const auto& o : occurrences) {
        highest = std::max(highest, o.number);
    }
    // A direct table costs one int per number up to the highest; take it when
    // that is not much more than the pairs themselves.
    const bool direct = static_cast<std::uint64_t>(highest) < 4 * occurrences.size() + 4096;
    if (direct) {
        directIds_.assign(static_cast<std::size_t>(highest) + 1, -1);
        for (const auto& o : occurrences) {
            directIds_[static_cast<std::size_t>(o.number)] = 0;
        }
        for (std::size_t n = 0; n < directIds_.size(); ++n) {
            if (directIds_[n] == 0) {
                directIds_[n] = static_cast<std::int32_t>(numbers_.size());
                numbers_.push_back(static_cast<std::int32_t>(n));
            }
        }
    } else {
        numbers_.reserve(occurrences.size());
        for (const auto& o : occurrences) {
            numbers_.push_back(o.number);
        }
        std::sort(numbers_.begin(), numbers_.end());
        numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
    }
    // Counting sort by id keeps the positions of each id ascending.
    offsets_.assign(numbers_.size() + 1, 0);
    LargeBufferVector<std::int32_t> ids(occurrences.size());
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
        ids[i] = static_cast<std::int32_t>(idOf(occurrences[i].number));
        ++offsets_[static_cast<std::size_t>(ids[i]) + 1];
    }
    for (std::size_t id = 0; id < numbers_.size(); ++id) {
        offsets_[id + 1] += offsets_[id];
    }
    positions_.resize(occurrences.size());
    tags_.resize(occurrences.size());
    LargeBufferVector<std::size_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
        const std::size_t at = fill[static_cast<std::size_t>(ids[i])]++;
        positions_[at] = occurrences[i].position;
        tags_[at] = occurrences[i].tag;
    }
}

std::int64_t RegisterPositions::idOf(std::int32_t number) const {
    if (number < 0) {
        return -1;
    }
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
