#pragma once

// The constants of one AWG sequencer kind that every stage of a compilation
// reads. The driver fetches one record per compilation; the other stages hold
// const references to that copy.

#include <cstdint>

#include "device/awg_device_type.hpp"

namespace tarvek {

// Sizes in bytes, lengths in samples, waits in sequencer cycles.
struct DeviceConstants {
    // Register addresses of the sequencer.
    struct Register {
        // The Baltor unsync block stores the zero register to these two.
        enum : std::uint32_t { unsyncFirst = 68, unsyncSecond = 69 };
    };

    AwgDeviceType kind;
    bool fifoPlayMode;
    std::uint32_t versionWord;
    std::uint32_t waveformMemoryBytes;
    std::int32_t cachePageSize;
    std::uint32_t cacheLineBytes;
    std::uint32_t loadBlockLines;
    std::uint32_t linesPerBlock;
    std::int32_t fixedPlayMaxLines;
    std::uint32_t allocationAlignment;
    std::uint64_t registerCount;
    std::uint64_t userRegisterCount;
    std::uint32_t unreadValue;
    std::int32_t waitOverheadCycles;
    std::int32_t fillerWaveLength;
    std::int32_t lengthGranularity;
    std::int32_t minDigTriggerWaveLength;
    std::int32_t minIndexedWaveLength;
    std::int32_t bitsPerSample;
    std::int32_t counterCount;
    std::uint64_t maxInstructions;
    std::uint64_t maxWaveforms;
    std::int32_t userRegReadWaitCycles;
    double sampleRate;
    std::int32_t dataTypeShiftBase;
    std::int32_t oscPhaseResetWaitCycles;
    bool mappedWaveformPlacement;
    std::int32_t oscillatorCount;
    bool holdPlaysKeepConfig;
};

// A fresh record of `kind`. Throws RIZUZCompilerException "Instantiated
// compiler for unsupported device type" for any value that is not one of the
// nine kinds.
DeviceConstants getDeviceConstants(AwgDeviceType kind);

}  // namespace tarvek
