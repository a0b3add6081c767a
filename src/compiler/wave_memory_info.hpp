#pragma once

// The waveform memory summary of a compiled program: how much of the
// waveform memory its leading blocks take, and whether a block that is not
// prefetched shares a cache line with no prefetched one.

#include <cstdint>
#include <optional>

#include <boost/json/object.hpp>

#include "compilation/awg_compiler_config.hpp"
#include "device/device_constants.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {

struct WaveMemoryInfo {
    // Bytes of waveform memory used: the highest end, relative to the memory
    // offset, of a loaded waveform with samples; 0 when none.
    std::uint64_t usedBytes = 0;
    // {"exceedsFpgaMemory": bool, "fpgaMemoryUsed": fraction of the
    // waveform memory taken by the leading blocks}.
    boost::json::object json;
};

// Walks the used waveforms by address; waveforms without allocation are
// passed over. The cache lines of the blocks are compared as ranges, so the
// work grows with the number of waveforms, not with their sizes.
WaveMemoryInfo waveMemoryInfo(const WavetableIR& table, const DeviceConstants& constants,
                              const AWGCompilerConfig& config);

// The waveform memory a compiled program may use, in bytes: only the Tavik
// kind has a limit, chosen by the pipeliner and the exact option "ME".
std::optional<std::uint64_t> waveformMemoryLimit(const AWGCompilerConfig& config);

}  // namespace tarvek
