#pragma once

// Dense ids for names, such as the label names of a program list: each
// distinct name gets the next id (0, 1, 2, ...) the first time it is added.
// The table holds views, so the texts must stay unchanged while it is in use.
// One flat array of 8-byte slots (a 32-bit hash beside the id) with linear
// probing: no allocation per name, and probes stay within a small array even
// for tens of thousands of names; a name's text is read only when its hash
// matches.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/large_buffer_allocator.hpp"
#include "foundation/pool_allocator.hpp"

namespace tarvek {

class NameIds {
  public:
    static constexpr std::int32_t none = -1;

    // Room for `names` names without growing.
    explicit NameIds(std::size_t names = 0) {
        names_.reserve(names);
        hashes_.reserve(names);
        grow(names);
    }

    // The id of `name`, a new one when it was not there.
    std::int32_t add(std::string_view name) {
        if ((names_.size() + 1) * 2 > slots_.size()) {
            grow(names_.size() + 1);
        }
        const std::uint32_t hash = hashOf(name);
        std::uint64_t& slot = slots_[probe(name, hash)];
        if (slot == 0) {
            const auto id = static_cast<std::int32_t>(names_.size());
            names_.push_back(name);
            hashes_.push_back(hash);
            slot = pack(hash, id);
            return id;
        }
        return idIn(slot);
    }

    // The id of `name`, or `none`.
    std::int32_t find(std::string_view name) const {
        if (names_.empty()) {
            return none;
        }
        const std::uint64_t slot = slots_[probe(name, hashOf(name))];
        return slot == 0 ? none : idIn(slot);
    }

    bool contains(std::string_view name) const { return find(name) != none; }
    std::size_t size() const { return names_.size(); }
    // The name of an id.
    std::string_view name(std::int32_t id) const { return names_[static_cast<std::size_t>(id)]; }

    // A cheap hash of short texts: eight bytes at a time, multiplied and
    // folded; the length goes in too.
    static std::uint32_t hashOf(std::string_view text) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
        const char* p = text.data();
        std::size_t left = text.size();
        while (left >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
            p += 8;
            left -= 8;
        }
        if (left > 0) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, left);
            h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
        }
        h *= 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>(h >> 32);
    }

  private:
    // A slot: the hash in the high half, the id plus one in the low half;
    // 0 is an empty slot.
    static std::uint64_t pack(std::uint32_t hash, std::int32_t id) {
        return (std::uint64_t{hash} << 32) | (static_cast<std::uint32_t>(id) + 1u);
    }
    static std::int32_t idIn(std::uint64_t slot) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) - 1u);
    }

    // The slot holding `name`, or the empty slot where it would go.
    std::size_t probe(std::string_view name, std::uint32_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint64_t slot = slots_[at];
            if (slot == 0 ||
                (static_cast<std::uint32_t>(slot >> 32) == hash && names_[static_cast<std::size_t>(idIn(slot))] == name)) {
                return at;
            }
        }
    }

    // At least twice `names` slots, a power of two, the names placed again
    // by their kept hashes (their texts are not read).
    void grow(std::size_t names) {
        std::size_t size = 16;
        while (size < names * 2) {
            size *= 2;
        }
        if (size <= slots_.size()) {
            return;
        }
        // A power of two of 8-byte slots fills its block exactly.
        slots_ = PoolVector<std::uint64_t>(size, 0);
        const std::size_t mask = size - 1;
        for (std::size_t id = 0; id < names_.size(); ++id) {
            const std::uint32_t hash = hashes_[id];
            std::size_t at = hash & mask;
            while (slots_[at] != 0) {
                at = (at + 1) & mask;
            }
            slots_[at] = pack(hash, static_cast<std::int32_t>(id));
        }
    }

    PoolVector<std::uint64_t> slots_;
    LargeBufferVector<std::string_view> names_;
    LargeBufferVector<std::uint32_t> hashes_;  // by id
};

}  // namespace tarvek
