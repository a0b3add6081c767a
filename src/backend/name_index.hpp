#pragma once

// Dense ids for the label names of a program list: each distinct name gets
// the next id (0, 1, 2, ...) the first time it is added. The table holds
// views, so the texts must stay unchanged while it is in use. One flat array
// with linear probing: no allocation per name, which matters for lists with
// tens of thousands of labels and branches.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvek {

class NameIndex {
  public:
    static constexpr std::int32_t none = -1;

    // Room for `names` names without growing.
    explicit NameIndex(std::size_t names = 0) { grow(names); }

    // The id of `name`, a new one when it was not there.
    std::int32_t add(std::string_view name) {
        if ((count_ + 1) * 2 > slots_.size()) {
            grow(count_ + 1);
        }
        const std::size_t hash = hashOf(name);
        Slot& slot = slots_[probe(name, hash)];
        if (slot.id == none) {
            slot = Slot{name, hash, static_cast<std::int32_t>(count_++)};
        }
        return slot.id;
    }

    // The id of `name`, or `none`.
    std::int32_t find(std::string_view name) const {
        if (count_ == 0) {
            return none;
        }
        return slots_[probe(name, hashOf(name))].id;
    }

    bool contains(std::string_view name) const { return find(name) != none; }
    std::size_t size() const { return count_; }

  private:
    struct Slot {
        std::string_view name;
        std::size_t hash = 0;
        std::int32_t id = none;
    };

    static std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

    // The slot holding `name`, or the empty slot where it would go.
    std::size_t probe(std::string_view name, std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.id == none || (slot.hash == hash && slot.name == name)) {
                return at;
            }
        }
    }

    // At least twice `names` slots, a power of two, the names moved over.
    void grow(std::size_t names) {
        std::size_t size = 16;
        while (size < names * 2) {
            size *= 2;
        }
        if (size <= slots_.size()) {
            return;
        }
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        for (const Slot& slot : old) {
            if (slot.id != none) {
                slots_[probe(slot.name, slot.hash)] = slot;
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace tarvek
