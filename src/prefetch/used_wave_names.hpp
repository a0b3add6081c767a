#pragma once

// The waveforms one device of a group loads, numbered 0, 1, 2 ... in the
// order in which the planner first meets them.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvek {

class UsedWaveNames {
  public:
    // Gives the name the next number; a name already there keeps its own.
    void add(const std::string& name) {
        if (index_.try_emplace(name, static_cast<std::uint32_t>(names_.size())).second) {
            names_.push_back(name);
        }
    }

    std::optional<std::uint32_t> indexOf(const std::string& name) const {
        const auto it = index_.find(name);
        return it == index_.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    }

    // The names by number.
    const std::vector<std::string>& names() const { return names_; }
    std::size_t size() const { return names_.size(); }

  private:
    std::unordered_map<std::string, std::uint32_t> index_;
    std::vector<std::string> names_;
};

}  // namespace tarvek
