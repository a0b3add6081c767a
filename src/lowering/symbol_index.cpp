/*
 * Hashes names and fills the slot table, growing it ahead of need so that a probe can stop at an
 * empty slot.
 */
#include "lowering/symbol_index.hpp"

#include "value/resources_exception.hpp"

#include <functional>
#include <limits>
#include <utility>

namespace tarvek::detail {

std::uint32_t SymbolIndex::hash(std::string_view name) {
    const std::size_t full = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(full ^ (full >> 32));
}

void SymbolIndex::insert(std::uint32_t hash, std::size_t position) {
    // Position 2^32 - 2 is the last accepted: it is stored as 2^32 - 1, and one more would wrap to
    // the empty mark.
    if (position >= std::numeric_limits<std::uint32_t>::max()) {
        throw ResourcesException("Internal compiler exception, too many symbols in one scope");
    }
    // The 17th insert finds 34 > 32 and doubles to 64 slots; stored hashes spare rehashing names.
    if (2 * (count_ + 1) > slots_.size()) {
        PoolVector<Slot> old = std::move(slots_);
        slots_ = PoolVector<Slot>(old.empty() ? 32 : 2 * old.size(), Slot{});
        for (const Slot& slot : old) {
            if (slot.position != 0) {
                place(slot);
            }
        }
    }
    place(Slot{hash, static_cast<std::uint32_t>(position + 1)});
    ++count_;
}

void SymbolIndex::place(Slot slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].position != 0) {
        i = (i + 1) & mask;
    }
    slots_[i] = slot;
}

}  // namespace tarvek::detail
