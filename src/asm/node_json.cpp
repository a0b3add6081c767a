// The JSON form of a play node, with its links written as node numbers.

#include <iostream>
#include <limits>
#include <stdexcept>

#include <boost/json.hpp>

#include "asm/node.hpp"

namespace tarvek {

namespace {

// An empty link becomes -1, the number resolve turns back into an empty pointer.
std::int64_t linkNumber(const Node::Ptr& node) {
    return node ? node->nodeId : -1;
}

// The weak link is locked first, so one whose target is already gone is written as -1, just like
// one that was never set.
std::int64_t linkNumber(const Node::WeakPtr& link) {
    return linkNumber(link.lock());
}

// An invalid register is written as -1 whatever its index holds; fromJson passes the number
// straight to the AsmRegister constructor.
std::int64_t registerNumber(const AsmRegister& reg) {
    return reg.isValid() ? reg.index : -1;
}

// at throws for a missing member and as_int64 for one that is not held as a signed integer, so a
// malformed record fails here instead of giving a default.
std::int32_t int32Member(const boost::json::object& json, const char* key) {
    return static_cast<std::int32_t>(json.at(key).as_int64());
}

// to_number takes either integer kind: toJson stores these flags as an unsigned number, but after
// a trip through text the parser holds a small value as a signed one, which as_uint64 would
// refuse.
std::uint32_t unsignedMember(const boost::json::object& json, const char* key) {
    return static_cast<std::uint32_t>(json.at(key).to_number<std::uint64_t>());
}

// The node a link number names: none for -1, and none (with a note on
// standard output) for a number that names no node read.
Node::Ptr resolve(const Node::NodesById& nodes, const boost::json::value& number) {
    const std::int64_t id = number.as_int64();
    if (id == -1) {
        return nullptr;
    }
    // The range is checked before the cast, because 4294967301 cut to 32 bits would be 5 and could
    // link to the wrong node.
    if (id >= std::numeric_limits<std::int32_t>::min() &&
        id <= std::numeric_limits<std::int32_t>::max()) {
        const auto it = nodes.find(static_cast<std::int32_t>(id));
        if (it != nodes.end()) {
            return it->second;
        }
    }
    // Reached both for a number outside int32 and for one no node carries; reading goes on with an
    // empty link.
    std::cout << "attempting to install ptr to  node " << id << " which is not present.\n";
    return nullptr;
}

}  // namespace

boost::json::object Node::toJson(const AsmIdNumbering& numbering) const {
    // Looked up before anything is built, so a node whose entry is unknown fails without leaving a
    // partial object.
    const auto number = numbering.find(asmId);
    if (number == numbering.end()) {
        throw std::out_of_range("play node " + std::to_string(nodeId) + " belongs to entry " +
                                std::to_string(asmId) + ", which the program list does not hold");
    }
    boost::json::object json;
    json["nodeId"] = nodeId;
    json["asmId"] = number->second;
    boost::json::array waves;
    waves.reserve(wavesPerDev.size());
    for (const auto& wave : wavesPerDev) {
        // An unnamed device is written as an empty string to hold its position in the array;
        // fromJson turns an empty string back into no name.
        waves.emplace_back(wave ? boost::json::string_view(*wave) : boost::json::string_view());
    }
    json["wavesPerDev"] = std::move(waves);
    json["deviceIndex"] = deviceIndex;
    json["type"] = type2str(type);
    json["length"] = length;
    json["lengthReg"] = registerNumber(lengthReg);
    json["indexOffsetReg"] = registerNumber(indexOffsetReg);
    json["tableIndex"] = tableIndex;
    boost::json::array plays;
    plays.reserve(play.size());
    for (const auto& link : play) {
        plays.emplace_back(linkNumber(link));
    }
    json["play"] = std::move(plays);
    json["next"] = linkNumber(next);
    boost::json::array alternatives;
    alternatives.reserve(branches.size());
    for (const auto& branch : branches) {
        // Empty places, such as Node::remove leaves in a removed branch node, are written as -1
        // and so keep their positions.
        alternatives.emplace_back(linkNumber(branch));
    }
    json["branches"] = std::move(alternatives);
    json["loop"] = linkNumber(loop);
    json["parent"] = linkNumber(parent);
    json["globalRate"] = globalRate;
    json["defaultPrecompFlags"] = defaultPrecompFlags;
    json["loopBodyRunsAtLeastOnce"] = loopBodyRunsAtLeastOnce;
    json["branchMaySkipAllBodies"] = branchMaySkipAllBodies;
    json["trig"] = trig;
    json["config"] = config.toJson();
    json["currentCwvf"] = currentCwvf.toJson();
    json["incomingCwvf"] = incomingCwvf.toJson();
    return json;
}

// First of two steps: the links are not read here because their targets may not exist yet. Once
// the nodes are collected by nodeId, installPointers fills them in from the same JSON.
Node::Ptr Node::fromJson(const boost::json::value& value) {
    const auto& json = value.as_object();
    std::vector<std::optional<std::string>> waves;
    for (const auto& wave : json.at("wavesPerDev").as_array()) {
        const auto& name = wave.as_string();
        waves.push_back(name.empty() ? std::nullopt
                                     : std::optional<std::string>(std::string(name)));
    }
    const auto nodeId = int32Member(json, "nodeId");
    const auto asmId = int32Member(json, "asmId");
    const auto deviceIndex = int32Member(json, "deviceIndex");
    // The text "unknown", which type2str gives for a value outside the named kinds, is refused
    // here, so such a node can be written but not read back.
    const auto type = str2type(std::string(json.at("type").as_string()));
    const auto config = PlayConfig::fromJson(json.at("config"));
    const auto currentCwvf = PlayConfig::fromJson(json.at("currentCwvf"));
    // The one member that may be absent: it then takes a default PlayConfig, where the others
    // throw through at.
    const auto* incoming = json.if_contains("incomingCwvf");
    const auto incomingCwvf = incoming ? PlayConfig::fromJson(*incoming) : PlayConfig{};
    const AsmRegister indexOffsetReg(int32Member(json, "indexOffsetReg"));
    const auto length = int32Member(json, "length");
    const AsmRegister lengthReg(int32Member(json, "lengthReg"));
    const auto tableIndex = int32Member(json, "tableIndex");
    const auto globalRate = int32Member(json, "globalRate");
    const auto defaultPrecompFlags = unsignedMember(json, "defaultPrecompFlags");
    const bool loopBodyRunsAtLeastOnce = json.at("loopBodyRunsAtLeastOnce").as_bool();
    const bool branchMaySkipAllBodies = json.at("branchMaySkipAllBodies").as_bool();
    const auto trig = int32Member(json, "trig");
    return std::make_shared<Node>(nodeId, asmId, std::move(waves), deviceIndex, type, config,
                                  currentCwvf, incomingCwvf, indexOffsetReg, length, lengthReg,
                                  tableIndex, nullptr, std::vector<Ptr>{}, nullptr, WeakPtr{},
                                  globalRate, defaultPrecompFlags, loopBodyRunsAtLeastOnce,
                                  branchMaySkipAllBodies, trig);
}

// Appends to play and branches rather than replacing them, so it must run once per node, on a node
// fresh from fromJson.
void Node::installPointers(const NodesById& nodes, const boost::json::value& value) {
    const auto& json = value.as_object();
    for (const auto& number : json.at("play").as_array()) {
        play.push_back(resolve(nodes, number));
    }
    next = resolve(nodes, json.at("next"));
    for (const auto& number : json.at("branches").as_array()) {
        branches.push_back(resolve(nodes, number));
    }
    loop = resolve(nodes, json.at("loop"));
    // next, branches and loop now share ownership of their targets, but this link is weak: the
    // parent stays alive only while the map or another owner holds it.
    parent = resolve(nodes, json.at("parent"));
}

}  // namespace tarvek
