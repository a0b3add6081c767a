#pragma once

// The properties of an AWG sequencer kind that the compile entry needs before
// any stage exists: image size limit, memory offset, sample format and FIFO
// allocation.

#include <cstdint>
#include <string>

#include "device/awg_device_type.hpp"
#include "device/device_type.hpp"
#include "device/sample_format.hpp"

namespace tarvek {

// Instrument setting path patterns of a sequencer, with the placeholders
// "$device$" and "$index$" (never replaced by the compiler).
struct AwgPathPatterns {
    std::string elfDataPath;
    std::string elfProgressPath;
    std::string enablePath;
};

struct AwgDeviceProps {
    AwgDeviceType type;
    AwgPathPatterns paths;
    std::uint64_t maxElfSize;
    std::uint32_t memoryOffset;
    SampleFormat sampleFormat;
    bool fifoAllocation;
    std::string revisionNode;
};

// Instantiated for the nine kinds only. Only quensa reads the device (option
// ME raises its image size limit).
template <AwgDeviceType T>
AwgDeviceProps getAwgDeviceProps(const DeviceType& device);

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::baltor>(const DeviceType&);
template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::quensa>(const DeviceType&);
template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::fendral>(const DeviceType&);
template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::vardel_qa>(const DeviceType&);
template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::vardel_sg>(const DeviceType&);
template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::vardel_qc_sg>(const DeviceType&);
template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::vardel_li>(const DeviceType&);
template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::palmevo>(const DeviceType&);
template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::duvrik>(const DeviceType&);

// The largest image any instrument of `kind` accepts, whatever its options
// (the maxElfSize of the best-equipped model); 0 for a value that is not one
// of the nine kinds.
std::uint64_t largestImageBytes(AwgDeviceType kind);

// Dispatches to the instantiation of `kind`. Throws RIZUZCompilerException
// for a value that is not one of the nine kinds.
AwgDeviceProps getAwgDeviceProps(AwgDeviceType kind, const DeviceType& device);

}  // namespace tarvek
