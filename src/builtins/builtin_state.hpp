#pragma once

// What the built-ins of one compilation share with each other and hand to
// the driver after evaluation: the trigger source the program chose, the
// device options it relied on, the waveform names it indexed, the node map
// and the record of the nodes the program accesses, and whatever further
// state a group of built-ins keeps across calls.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "nodes/node_access_record.hpp"
#include "nodes/node_map.hpp"

namespace tarvek {

struct BuiltinState {
    // 0 none, 1 digital I/O triggering, 2 Telar triggering.
    int triggerSource = 0;
    // The device options the program relied on.
    std::set<std::string> usedOptions;
    // The names given to waveforms by assignWaveIndex.
    std::unordered_set<std::string> indexedWaveNames;
    // The waveforms that DIO plays select among, and their bytes, each
    // waveform counted once (saturating).
    std::unordered_set<std::string> dioTableWaves;
    std::uint64_t dioTableBytes = 0;

    // The node map of the target kind; built on the first node lookup.
    std::unique_ptr<NodeMap> nodeMap;
    // The node access record (node_lookup.cpp): the nodes the program
    // accesses, each once, in order of first access; each node's position
    // in that list; and the ways each is accessed.
    std::vector<NodeMapItem> nodeAccessList;
    std::unordered_map<NodeMapItem, unsigned> nodeNumbers;
    NodeAccessModes nodeAccessModes;

    // Characters of text the message built-ins produced so far, counted
    // against kMaxMessageBytes (user_messages.cpp).
    std::uint64_t messageBytes = 0;
    // Directives times arguments of the message built-ins so far, counted
    // against kMaxMessageFormatWork.
    std::uint64_t messageFormatWork = 0;
};

}  // namespace tarvek
