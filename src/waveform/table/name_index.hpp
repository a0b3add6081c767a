#pragma once

// Name -> position in a waveform list whose records hold the names. The
// index keeps a 64-bit hash of each name rather than a copy of it, in one
// open-addressing table: a lookup confirms the name against the record at
// the stored position. A name whose hash collides with an indexed name of
// other text is kept in full beside, so every name stays found.
//
// `List` is any random-access list of pointers to records with a `name`
// (the waveform list of a table). The index is only right while a record
// indexed under a name keeps that name: rename through `erase` and
// `assign`. `Hash` is a parameter so that collisions can be forced.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/unordered/unordered_flat_map.hpp>

#include "waveform/compilation_memory.hpp"

namespace tarvek::detail {

template <class Hash = std::hash<std::string_view>>
class BasicNameIndex {
  public:
    template <class List>
    std::optional<std::size_t> find(std::string_view name, const List& list) const {
        const auto it = byHash_.find(hashOf(name));
        if (it != byHash_.end() && list[it->second]->name == name) {
            return it->second;
        }
        return findCollided(name);
    }

    bool contains(std::string_view name, const auto& list) const {
        return find(name, list).has_value();
    }

    // Binds `name` to `position` unless the name is bound already (the first
    // registration keeps it).
    template <class List>
    void insert(std::string_view name, std::size_t position, const List& list) {
        bind(name, position, list, false);
    }

    // Binds `name` to `position`, replacing what it was bound to.
    template <class List>
    void assign(std::string_view name, std::size_t position, const List& list) {
        bind(name, position, list, true);
    }

    // Unbinds `name` if it is bound to `position`; call it before the record
    // at `position` changes its name.
    template <class List>
    void erase(std::string_view name, std::size_t position, const List& list) {
        const auto it = byHash_.find(hashOf(name));
        if (it != byHash_.end() && it->second == position && list[position]->name == name) {
            byHash_.erase(it);
            return;
        }
        if (!collided_.empty()) {
            const auto c = collided_.find(std::string(name));
            if (c != collided_.end() && c->second == position) {
                collided_.erase(c);
            }
        }
    }

    std::size_t size() const { return byHash_.size() + collided_.size(); }
    void reserve(std::size_t count) { byHash_.reserve(count); }

    // The same names bound to the same positions (each index read against
    // its own list).
    template <class List>
    bool sameAs(const BasicNameIndex& other, const List& list, const List& otherList) const {
        if (size() != other.size()) {
            return false;
        }
        for (const auto& [hash, position] : byHash_) {
            if (other.find(list[position]->name, otherList) != position) {
                return false;
            }
        }
        for (const auto& [name, position] : collided_) {
            if (other.find(name, otherList) != position) {
                return false;
            }
        }
        return true;
    }

  private:
    static std::uint64_t hashOf(std::string_view name) {
        return Hash{}(name);
    }

    std::optional<std::size_t> findCollided(std::string_view name) const {
        if (collided_.empty()) {
            return std::nullopt;
        }
        const auto c = collided_.find(std::string(name));
        return c == collided_.end() ? std::nullopt : std::optional<std::size_t>(c->second);
    }

    template <class List>
    void bind(std::string_view name, std::size_t position, const List& list, bool replace) {
        // A name kept beside stays there: its hash slot belongs to another.
        if (!collided_.empty()) {
            const auto c = collided_.find(std::string(name));
            if (c != collided_.end()) {
                if (replace) {
                    c->second = position;
                }
                return;
            }
        }
        const auto [it, inserted] = byHash_.try_emplace(hashOf(name), position);
        if (inserted) {
            return;
        }
        if (list[it->second]->name == name) {
            if (replace) {
                it->second = position;
            }
            return;
        }
        if (replace) {
            collided_[std::string(name)] = position;
        } else {
            collided_.try_emplace(std::string(name), position);
        }
    }

    using HashMap = CompilationFlatMap<std::uint64_t, std::size_t>;
    // In the memory of the compilation that makes the index.
    HashMap byHash_ = emptyInCompilationMemory<HashMap>();
    boost::unordered_flat_map<std::string, std::size_t> collided_;
};

using NameIndex = BasicNameIndex<>;

}  // namespace tarvek::detail
