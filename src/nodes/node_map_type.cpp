/*
 * Gives the name of an access mode, with a bounds check for values cast from outside the
 * enumeration.
 */
#include "nodes/node_map_type.hpp"

#include <stdexcept>

namespace tarvek {

std::string toString(AccessMode mode) {
    const auto index = static_cast<std::size_t>(mode);
    if (index >= accessModes.size()) {
        throw std::out_of_range("array::at");
    }
    return std::string(accessModes[index]);
}

}  // namespace tarvek
