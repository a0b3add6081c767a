#pragma once

// The AWG sequencer kinds a compilation can target, and the mapping from an
// instrument model and the caller's sequencer choice to a kind.

#include <cstdint>
#include <string>

#include "device/device_type_code.hpp"

namespace tarvek {

// The caller's sequencer choice; it decides the kind only for KELONO.
enum class AwgSequencerType : std::uint32_t {
    autoSelect = 0,
    QA = 1,
    SG = 2,
};

// One bit per kind so that kinds can be tested against a mask of kinds;
// 0 is an unsupported target.
enum class AwgDeviceType : std::uint32_t {
    unsupported = 0,
    baltor = 1,
    quensa = 2,
    fendral = 4,
    vardel_qa = 8,
    vardel_sg = 16,
    vardel_qc_sg = 32,
    vardel_li = 64,
    palmevo = 128,
    duvrik = 256,
};

// A set of kinds.
using AwgDeviceMask = std::uint32_t;

constexpr AwgDeviceMask operator|(AwgDeviceType a, AwgDeviceType b) {
    return static_cast<AwgDeviceMask>(a) | static_cast<AwgDeviceMask>(b);
}
constexpr AwgDeviceMask operator|(AwgDeviceMask mask, AwgDeviceType kind) {
    return mask | static_cast<AwgDeviceMask>(kind);
}
constexpr bool isIn(AwgDeviceType kind, AwgDeviceMask mask) {
    return (static_cast<AwgDeviceMask>(kind) & mask) != 0;
}

// The nine kinds in ascending order.
inline constexpr AwgDeviceType allAwgDeviceTypes[] = {
    AwgDeviceType::baltor,    AwgDeviceType::quensa,    AwgDeviceType::fendral,
    AwgDeviceType::vardel_qa, AwgDeviceType::vardel_sg, AwgDeviceType::vardel_qc_sg,
    AwgDeviceType::vardel_li, AwgDeviceType::palmevo,   AwgDeviceType::duvrik,
};

// "auto", "QA", "SG"; any other value "unknown".
std::string toString(AwgSequencerType sequencer);

// The kind of a model; the sequencer choice is read only for KELONO (SG gives
// vardel_qc_sg, QA vardel_qa, anything else unsupported).
AwgDeviceType toAwgDeviceType(DeviceTypeCode code, AwgSequencerType sequencer);

// "Unsupported device or sequencer type (<model>, sequencer: <choice>)."
std::string makeUnsupportedAwgSequencerErrorMessage(DeviceTypeCode code,
                                                    AwgSequencerType sequencer);

}  // namespace tarvek
