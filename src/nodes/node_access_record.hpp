#pragma once

// One instrument setting a program accesses, as the image's ".nodes" and
// ".nodes_json" sections describe it. The node built-ins record one per
// setting they touch; the image stage writes them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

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

}  // namespace tarvek
