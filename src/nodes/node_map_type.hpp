#pragma once

// How a node's value is encoded on the device, and the ways a program may
// use a node.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvek {

// The encoding of a node's value and so the number of 32-bit words it takes.
enum class NodeMapType : std::uint32_t {
    Integer = 0,    // 1 word: 32-bit integer
    Long = 1,       // 2 words: 64-bit integer
    Float = 2,      // 1 word: single-precision bits
    Double = 3,     // 2 words: double-precision bits
    Frequency = 4,  // 2 words: 64-bit fixed-point frequency (NodeMap::toFrequency)
    Phase = 5,      // 1 word: 23-bit phase word (NodeMap::toPhase)
};

// 32-bit words of a value of `type`; any value outside the enumeration
// counts as one word.
constexpr std::uint32_t wordCount(NodeMapType type) {
    return type == NodeMapType::Long || type == NodeMapType::Double ||
                   type == NodeMapType::Frequency
               ? 2
               : 1;
}

// How a program uses a node: through the general node-write mailbox (soft),
// through the node's fast address (direct), or through registers of a
// built-in of its own (custom).
enum class AccessMode : std::uint32_t {
    Soft = 0,
    Direct = 1,
    Custom = 2,
};

inline constexpr std::array<std::string_view, 3> accessModes{"soft", "direct", "custom"};

// The mode's name; std::out_of_range "array::at" for a value outside the
// enumeration.
std::string toString(AccessMode mode);

}  // namespace tarvek
