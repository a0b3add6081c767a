#pragma once

#include <cstdint>

#include "device/device_constants.hpp"
#include "waveform/table/wave_memory_geometry.hpp"
#include "waveform/waveform.hpp"

namespace tarvek {

// Byte sizes of a waveform in waveform memory, in 64 bits. The aligned length
// is 0 for an empty waveform, else the length rounded up to the length
// granularity and at least the filler length; constants that are 0 or
// negative count as no granularity and no minimum.
uint64_t alignedLength(uint64_t length, const DeviceConstants& constants);

// ceil(aligned length x channels x bits per sample / 8); saturates instead of
// wrapping for absurd lengths.
uint64_t payloadBytes(const Waveform& wave);

// The payload rounded up to a multiple of 64. Throws WavetableException when
// it does not fit 32 bits.
uint32_t allocationBytes(const Waveform& wave);

// Throws WavetableException when `length` samples on the waveform's channels
// would not fit 32-bit sizes.
void checkLengthFits(const Waveform& wave, uint64_t length);

WaveMemoryGeometry geometryOf(const DeviceConstants& constants);

}  // namespace tarvek
