#pragma once

// The name index of a scope: an open-addressing hash table from a symbol's
// name to its position in the scope's symbol list. Symbols are never
// removed, so the table only grows. Each slot holds the name's 32-bit hash
// and the position, so a probe that misses costs one cache line and a hit
// compares one name. A lookup along a chain of scopes hashes the name once
// and probes every scope with that hash.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/pool_allocator.hpp"

namespace tarvek::detail {

class SymbolIndex {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    static std::uint32_t hash(std::string_view name);

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

    // The position of the symbol named `name`; `nameAt(position)` gives the
    // name stored at a position. npos when it is not indexed.
    template <typename NameAt>
    std::size_t find(std::uint32_t hash, std::string_view name, NameAt&& nameAt) const {
        if (slots_.empty()) {
            return npos;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.position == 0) {
                return npos;
            }
            if (slot.hash == hash && nameAt(slot.position - 1) == name) {
                return slot.position - 1;
            }
        }
    }

    // Indexes `position` under `hash`; the name must not be indexed yet.
    void insert(std::uint32_t hash, std::size_t position);

  private:
    struct Slot {
        std::uint32_t hash = 0;
        // Position + 1; 0 marks an empty slot.
        std::uint32_t position = 0;
    };

    void place(Slot slot);

    // A power of two, at most half full; the compilation's memory in a
    // large compilation (the top scope of a long program indexes thousands).
    PoolVector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace tarvek::detail
