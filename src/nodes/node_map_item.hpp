#pragma once

// One writable instrument setting (node) of a node map: where it lives, how
// its value is encoded and, for a few settings, the fast address through
// which the sequencer writes it directly.
//
// A setting lives either at a fixed register address (DirectAddrNodeMapData)
// or under a symbolic name with up to three indices (VirtAddrNodeMapData);
// the instrument resolves a symbolic node from the node list of the image.
// Items compare and hash by type, fast address and location (not by path),
// so two paths naming one location are one node.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "nodes/node_map_type.hpp"

namespace tarvek {

class NodeMapData {
  public:
    virtual ~NodeMapData() = default;
    virtual std::uint64_t hash() const = 0;
    virtual std::unique_ptr<NodeMapData> clone() const = 0;
    // Adds the location's keys to `json`.
    virtual void getJson(boost::json::object& json) const = 0;
    // `other` is of the same concrete type (the caller checks).
    virtual bool compareEq(const NodeMapData& other) const = 0;
};

class DirectAddrNodeMapData final : public NodeMapData {
  public:
    explicit DirectAddrNodeMapData(std::uint32_t address_) : address(address_) {}
    std::uint64_t hash() const override;
    std::unique_ptr<NodeMapData> clone() const override;
    // "directAddress": the register address.
    void getJson(boost::json::object& json) const override;
    bool compareEq(const NodeMapData& other) const override;

    std::uint32_t address;
};

class VirtAddrNodeMapData final : public NodeMapData {
  public:
    VirtAddrNodeMapData(std::string name_, std::vector<std::int32_t> index_)
        : name(std::move(name_)), index(std::move(index_)) {}
    std::uint64_t hash() const override;
    std::unique_ptr<NodeMapData> clone() const override;
    // "name", then "index" (an array, empty for a node without indices).
    void getJson(boost::json::object& json) const override;
    bool compareEq(const NodeMapData& other) const override;

    std::string name;
    std::vector<std::int32_t> index;
};

struct NodeMapItem {
    NodeMapItem(std::unique_ptr<NodeMapData> data_, NodeMapType type_,
                std::optional<std::uint32_t> fastAddr_ = std::nullopt);
    // Copies clone the location.
    NodeMapItem(const NodeMapItem& other);
    NodeMapItem& operator=(const NodeMapItem& other);
    NodeMapItem(NodeMapItem&&) noexcept = default;
    NodeMapItem& operator=(NodeMapItem&&) noexcept = default;
    ~NodeMapItem() = default;

    // The fast address, 0 when there is none.
    std::uint32_t fastAddress() const { return fastAddr.value_or(0); }
    // 32-bit words of the value.
    std::uint32_t size() const { return wordCount(type); }
    // The register address of a node at a fixed address; none for a
    // symbolic node.
    std::optional<std::uint32_t> directAddress() const;
    // Type, fast address (presence and value), kind of location, location.
    bool operator==(const NodeMapItem& other) const;
    // The location's keys, then "size".
    boost::json::object toJson() const;
    std::uint64_t hash() const;

    // Never empty in a map.
    std::unique_ptr<NodeMapData> data;
    NodeMapType type;
    std::optional<std::uint32_t> fastAddr;
};

}  // namespace tarvek

template <>
struct std::hash<tarvek::NodeMapItem> {
    std::size_t operator()(const tarvek::NodeMapItem& item) const noexcept {
        return static_cast<std::size_t>(item.hash());
    }
};
