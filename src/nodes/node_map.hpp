#pragma once

// The node map of a sequencer kind: every instrument setting a program may
// write, by device-relative path ("oscs/0/freq"), and the converters that
// turn frequencies, phases and gains into the device's fixed-point words.
//
// Each kind's map is built by GetNodeMap<kind>::get from the kind's tables
// (one file per kind); a compilation builds the map of its kind on first use
// and keeps it, unchanged, to its end. Lookups hand out copies.
//
// The converters check their input first: a value that is not a finite
// number, or whose word would not fit, raises NodeValueException naming the
// value. Within range they are pure functions of their arguments.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "device/awg_device_type.hpp"
#include "nodes/node_map_item.hpp"
#include "nodes/node_value_exception.hpp"

namespace tarvek {

class NodeMap {
  public:
    // Ordered by plain byte-wise comparison of the paths.
    using Entries = std::map<std::string, NodeMapItem>;

    NodeMap() = default;
    explicit NodeMap(Entries entries) : entries_(std::move(entries)) {}

    // A copy of the item stored under exactly `path` (no normalisation: no
    // leading '/', no case folding, no device prefix), or nothing.
    std::optional<NodeMapItem> retrieve(const std::string& path) const;
    const Entries& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

    // frequency × 2^48 / clock, truncated toward zero: the 64-bit frequency
    // word of an oscillator (frequency and clock in Hz).
    static std::int64_t toFrequency(double frequency, double clock);
    // Folds a value into the 23-bit phase range: 0x400000 stays, any other
    // value with bit 22 set is sign-extended from bit 22, any other value
    // keeps its low 22 bits.
    static std::uint32_t pauPoffIwrap(std::uint32_t value);
    // The signed 23-bit phase word of `degrees` (360 degrees span 2^23;
    // +180 gives 0x400000, -180 gives 0xFFC00000). Magnitudes whose scaled
    // value leaves the signed 32-bit range (92160 degrees and more) are
    // refused.
    static std::uint32_t toPhase(float degrees);
    // The unsigned phase word of the lock-in kinds: `degrees` wrapped into
    // [0, 360], 360 degrees spanning 2^27.
    static std::uint32_t toPhaseUnsignedLi(float degrees);
    // The signed 18-bit gain word of the lock-in kinds: -1.0 and below give
    // -131072, 1.0 and above 131071.
    static std::int32_t toGainLi(float gain);

    // Checked conversions of a double to the words the node types take.
    // `value` narrowed to single precision (refused beyond the float range).
    static float toSingle(double value);
    // `value` truncated toward zero to 64 bits (refused beyond that range).
    static std::int64_t toLong(double value);

  private:
    Entries entries_;
};

// The map builder of a kind: `get` builds a new map on every call.
template <AwgDeviceType Kind>
struct GetNodeMap;

template <>
struct GetNodeMap<AwgDeviceType::baltor> {
    static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::quensa> {
    static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::fendral> {
    static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::vardel_qa> {
    static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::vardel_sg> {
    static std::unique_ptr<NodeMap> get();
};
// The signal-generator part of the Kelono model shares the map of Kelovi.
template <>
struct GetNodeMap<AwgDeviceType::vardel_qc_sg> : GetNodeMap<AwgDeviceType::vardel_sg> {};
template <>
struct GetNodeMap<AwgDeviceType::vardel_li> {
    static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::palmevo> {
    static std::unique_ptr<NodeMap> get();
};
template <>
struct GetNodeMap<AwgDeviceType::duvrik> {
    static std::unique_ptr<NodeMap> get();
};

// Chooses among the builders of `Kinds` by kind, in order; the last kind
// serves every value that matches none of the others (so it never fails).
template <AwgDeviceType First, AwgDeviceType... Rest>
struct GetNodeMapDispatcher {
    template <template <AwgDeviceType> class Builder>
    static std::unique_ptr<NodeMap> call(AwgDeviceType kind) {
        if constexpr (sizeof...(Rest) == 0) {
            return Builder<First>::get();
        } else {
            if (kind == First) {
                return Builder<First>::get();
            }
            return GetNodeMapDispatcher<Rest...>::template call<Builder>(kind);
        }
    }
};

// The kinds of the Kelo family and the lock-in kinds; the lock-in map of
// Pirelka is the fallback.
using KeloNodeMapDispatcher =
    GetNodeMapDispatcher<AwgDeviceType::vardel_qa, AwgDeviceType::vardel_sg,
                         AwgDeviceType::vardel_qc_sg, AwgDeviceType::vardel_li,
                         AwgDeviceType::palmevo, AwgDeviceType::duvrik>;

// The map of `kind`: none for the unsupported kind 0, the builders of kinds
// 1, 2 and 4, and the Kelo dispatcher for every other value.
std::unique_ptr<NodeMap> buildNodeMap(AwgDeviceType kind);

}  // namespace tarvek
