#pragma once

#include <cstdint>
#include <vector>

#include "waveform/table/wave_memory_geometry.hpp"

namespace tarvek {

// One used waveform as FIFO-mode allocation sees it, in used-list order.
struct FifoSlot {
    bool fixed = false;           // in: needs a fixed place in waveform memory
    uint32_t allocationSize = 0;  // in: bytes; 0 gets no address
    uint32_t globalAddress = 0;   // out
    bool preloaded = false;       // out
    bool placed = false;          // out: globalAddress and preloaded are set
};

// FIFO-mode allocation: first the fixed waveforms, each taking cache lines
// for itself where it can and recording the lines it holds, then the others,
// which fall back to a reloading place clear of the fixed lines. Returns the
// next segment address (the end of the highest block, or `nextSegmentAddress`
// when nothing was placed). Throws WavetableException; slots placed before a
// failure keep their results.
uint32_t allocateFifo(std::vector<FifoSlot>& slots, const WaveMemoryGeometry& geometry,
                      uint32_t nextSegmentAddress);

}  // namespace tarvek
