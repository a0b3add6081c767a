#pragma once

// The row forms in which the node maps of the sequencer kinds are written,
// and the expansion of rows into map entries. In a path, each "{}" stands
// for a decimal number without leading zeros.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "nodes/node_map.hpp"

namespace tarvek::node_tables {

// A setting at a fixed register address: one leaf of a group of settings.
// A "{}" in the leaf path is an inner index running over `count` values,
// `step` bytes apart.
struct DirectLeaf {
    const char* path;
    std::uint32_t offset;
    NodeMapType type = NodeMapType::Integer;
    int count = 1;
    std::uint32_t step = 0;
    // The fast address of the group's instance 0, and its step per
    // instance; none for most settings.
    std::optional<std::uint32_t> fastBase = std::nullopt;
    std::uint32_t fastStep = 0;
};

// `count` instances of a group of leaves: instance n starts at
// base + n × stride, and its path prefix has n in place of its "{}" (a
// prefix without "{}" has one instance).
struct DirectGroup {
    const char* prefix;
    int count;
    std::uint32_t base;
    std::uint32_t stride;
    std::span<const DirectLeaf> leaves;
};

// A symbolic setting: one entry for every combination of the numbers of
// its path, whose indices are those numbers in path order (then
// `extraIndex`, when given).
struct SymbolicRow {
    const char* path;
    // Values of each "{}" of the path, in order.
    std::array<int, 3> counts = {};
    const char* name = "";
    NodeMapType type = NodeMapType::Integer;
    std::optional<std::int32_t> extraIndex = std::nullopt;
    // Fast address: fastBase + fastStep × k, k being the first number of
    // the path, or that number's parity when `fastByParity`.
    std::optional<std::uint32_t> fastBase = std::nullopt;
    std::uint32_t fastStep = 0;
    bool fastByParity = false;
};

void addDirect(NodeMap::Entries& entries, std::span<const DirectGroup> groups);
void addSymbolic(NodeMap::Entries& entries, std::span<const SymbolicRow> rows);

}  // namespace tarvek::node_tables
