#pragma once

// One instrument setting a program accesses, as the image's ".nodes" and
// ".nodes_json" sections describe it. The node built-ins record the nodes
// they touch (NodeMapItem with its access modes); after evaluation the
// compiler turns that record into these, which the image stage writes.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/json/object.hpp>

#include "nodes/node_map_item.hpp"

namespace tarvek {

struct NodeAccessRecord {
    // The setting's own JSON form.
    boost::json::object json;
    // The fixed register address; none for a setting with a symbolic
    // location (the kinds other than 1 and 4 use those).
    std::optional<std::uint32_t> address;
    // 32-bit words of its value.
    std::uint32_t size = 0;
    // Names of the ways it is accessed ("soft", "direct", "custom"), in
    // ascending mode order.
    std::vector<std::string> modes;
};

using NodeAccessModes = std::unordered_map<NodeMapItem, std::set<AccessMode>>;

// The records of the nodes of `list`, in order, each with its modes from
// `modes`. A node without modes raises std::out_of_range
// "unordered_map::at: key not found" (recording always gives both).
std::vector<NodeAccessRecord> makeNodeAccessRecords(const std::vector<NodeMapItem>& list,
                                                    const NodeAccessModes& modes);

}  // namespace tarvek
