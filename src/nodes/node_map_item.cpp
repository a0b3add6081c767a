/*
 * Gives nodes value semantics over a polymorphic location: copying clones it, and comparing,
 * hashing and writing JSON delegate to it. NodeMapItem adds what does not depend on the kind of
 * location, namely type, size and fast address. Equality and hash must change together, since
 * std::hash for items uses this hash and unordered containers need equal items to hash alike.
 */
#include "nodes/node_map_item.hpp"

#include <stdexcept>
#include <typeinfo>

#include <boost/container_hash/hash.hpp>
#include <boost/json/array.hpp>

namespace tarvek {

namespace {

// Boost's combine step on a 64-bit seed.
std::uint64_t combine(std::uint64_t seed, std::uint64_t value) {
    std::size_t s = static_cast<std::size_t>(seed);
    boost::hash_combine(s, value);
    return s;
}

}  // namespace

std::uint64_t DirectAddrNodeMapData::hash() const {
    return combine(0, address);
}

std::unique_ptr<NodeMapData> DirectAddrNodeMapData::clone() const {
    return std::make_unique<DirectAddrNodeMapData>(address);
}

void DirectAddrNodeMapData::getJson(boost::json::object& json) const {
    json["directAddress"] = address;
}

bool DirectAddrNodeMapData::compareEq(const NodeMapData& other) const {
    return address == static_cast<const DirectAddrNodeMapData&>(other).address;
}

std::uint64_t VirtAddrNodeMapData::hash() const {
    const std::uint64_t seed = combine(0, boost::hash<std::string>()(name));
    // The indices are hashed as a range of their own and then mixed in, so their order counts.
    return combine(seed, boost::hash_range(index.begin(), index.end()));
}

std::unique_ptr<NodeMapData> VirtAddrNodeMapData::clone() const {
    return std::make_unique<VirtAddrNodeMapData>(name, index);
}

void VirtAddrNodeMapData::getJson(boost::json::object& json) const {
    json["name"] = name;
    boost::json::array indices;
    indices.reserve(index.size());
    for (const std::int32_t i : index) {
        indices.emplace_back(i);
    }
    json["index"] = std::move(indices);
}

bool VirtAddrNodeMapData::compareEq(const NodeMapData& other) const {
    const auto& that = static_cast<const VirtAddrNodeMapData&>(other);
    return name == that.name && index == that.index;
}

NodeMapItem::NodeMapItem(std::unique_ptr<NodeMapData> data_, NodeMapType type_,
                         std::optional<std::uint32_t> fastAddr_)
    : data(std::move(data_)), type(type_), fastAddr(fastAddr_) {
    // The other methods dereference data without a test. A moved-from item has lost its location,
    // so it may only be assigned to or destroyed.
    if (!data) {
        throw std::invalid_argument("a node needs a location");
    }
}

NodeMapItem::NodeMapItem(const NodeMapItem& other)
    : data(other.data->clone()), type(other.type), fastAddr(other.fastAddr) {}

NodeMapItem& NodeMapItem::operator=(const NodeMapItem& other) {
    if (this != &other) {
        // The clone is made before anything is overwritten, so if it throws, this item is
        // unchanged.
        data = other.data->clone();
        type = other.type;
        fastAddr = other.fastAddr;
    }
    return *this;
}

std::optional<std::uint32_t> NodeMapItem::directAddress() const {
    if (const auto* direct = dynamic_cast<const DirectAddrNodeMapData*>(data.get())) {
        return direct->address;
    }
    return std::nullopt;
}

bool NodeMapItem::operator==(const NodeMapItem& other) const {
    const auto& mine = *data;
    const auto& theirs = *other.data;
    // typeid sees the dynamic type through the references. It must come before compareEq, whose
    // static_cast is valid only for two locations of one class.
    return type == other.type && fastAddr == other.fastAddr && typeid(mine) == typeid(theirs) &&
           mine.compareEq(theirs);
}

boost::json::object NodeMapItem::toJson() const {
    boost::json::object json;
    data->getJson(json);
    json["size"] = size();
    return json;
}

std::uint64_t NodeMapItem::hash() const {
    std::uint64_t seed = combine(0, data->hash());
    // Uses the size where equality uses the type. Equal types have equal sizes, so equal items
    // still hash alike; different types of one size are told apart by operator==.
    seed = combine(seed, size());
    if (fastAddr) {
        seed = combine(seed, *fastAddr);
    }
    return seed;
}

}  // namespace tarvek
