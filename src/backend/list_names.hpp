#pragma once

// Dense ids for the label names carried by entries of a program list (labels
// and branches): each distinct name gets the next id the first time an entry
// carrying it is added, and the id remembers an entry position that carries
// it. The table reads the names from the list, so it keeps no text or view of
// its own: 8-byte slots (a 32-bit hash beside the id), at most two thirds of
// them filled, and one 32-bit position per name. Its room is fixed when it is
// made, from the number of entries the caller will add at most; the names of
// the added entries must stay unchanged while it is in use.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "asm/asm_list.hpp"
#include "foundation/large_buffer_allocator.hpp"
#include "foundation/name_ids.hpp"
#include "foundation/pool_allocator.hpp"

namespace tarvek {

class ListNames {
  public:
    static constexpr std::int32_t none = -1;

    // Room for `entries` added entries (distinct names or not).
    ListNames(const AsmList& list, std::size_t entries) : list_(list) {
        std::size_t size = 16;
        while (size * 2 < entries * 3) {
            size *= 2;
        }
        slots_.assign(size, 0);
        positions_.reserve(entries);
    }

    // The id of the name that entry `position` carries, a new one (which
    // remembers `position`) when no entry added so far carries it. Throws
    // std::length_error beyond the room it was made with.
    std::int32_t add(std::size_t position) {
        const std::string_view name = nameAt(position);
        const std::uint32_t hash = NameIds::hashOf(name);
        std::uint64_t& slot = slots_[probe(name, hash)];
        if (slot != 0) {
            return idIn(slot);
        }
        if ((positions_.size() + 1) * 3 > slots_.size() * 2) {
            throw std::length_error("list names");
        }
        const auto id = static_cast<std::int32_t>(positions_.size());
        positions_.push_back(static_cast<std::int32_t>(position));
        slot = (std::uint64_t{hash} << 32) | (static_cast<std::uint32_t>(id) + 1u);
        return id;
    }

    // The id of `name`, or `none`.
    std::int32_t find(std::string_view name) const {
        const std::uint64_t slot = slots_[probe(name, NameIds::hashOf(name))];
        return slot == 0 ? none : idIn(slot);
    }

    std::size_t size() const { return positions_.size(); }
    // The entry position an id remembers.
    std::int32_t position(std::int32_t id) const {
        return positions_[static_cast<std::size_t>(id)];
    }
    // Makes an id remember another entry carrying its name.
    void setPosition(std::int32_t id, std::size_t position) {
        positions_[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(position);
    }

  private:
    static std::int32_t idIn(std::uint64_t slot) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) - 1u);
    }
    std::string_view nameAt(std::size_t position) const {
        return list_[position].instruction.label.str();
    }

    // The slot holding `name`, or the empty slot where it would go.
    std::size_t probe(std::string_view name, std::uint32_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint64_t slot = slots_[at];
            if (slot == 0 || (static_cast<std::uint32_t>(slot >> 32) == hash &&
                              nameAt(static_cast<std::size_t>(position(idIn(slot)))) == name)) {
                return at;
            }
        }
    }

    const AsmList& list_;
    // A power of two of 8-byte slots, filling its block exactly.
    PoolVector<std::uint64_t> slots_;
    LargeBufferVector<std::int32_t> positions_;  // by id
};

}  // namespace tarvek
