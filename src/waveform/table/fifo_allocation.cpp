/*
 * Places waveforms in two passes over the same slot vector and writes each result back into its
 * slot, so the vector keeps its order. The first pass collects lines of the fixed blocks in a set;
 * the second hands that set to the allocator when a normal placement fails. One allocator serves
 * both passes, so later requests meet the blocks already placed.
 */
#include "waveform/table/fifo_allocation.hpp"

#include <set>

#include "waveform/table/memory_allocator.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {

namespace {

void recordFixedLines(const MemoryBlock& block, const WaveMemoryGeometry& geometry,
                      std::set<uint64_t>& fixedLines) {
    if (geometry.waveformMemoryBytes == 0) {
        return;
    }
    uint64_t address = block.start;
    // The address is 64 bits wide, so stepping past a block end near 2^32 cannot wrap to a low
    // address. At most linesPerBlock lines are recorded, however long the block is.
    for (uint32_t step = 0; address < block.end && step < geometry.linesPerBlock; ++step) {
        fixedLines.insert((address % geometry.waveformMemoryBytes) / geometry.cacheLineBytes);
        address += geometry.cacheLineBytes;
    }
}

void placeFixed(std::vector<FifoSlot>& slots, const WaveMemoryGeometry& geometry,
                MemoryAllocator& allocator, std::set<uint64_t>& fixedLines) {
    for (FifoSlot& slot : slots) {
        if (!slot.fixed || slot.allocationSize == 0) {
            continue;
        }
        const MemoryBlock block = allocator.allocateCLAligned(slot.allocationSize);
        if (!block.valid) {
            throw WavetableException(
                "Waveform allocation error: Waveforms requiring fixed allocation exceed cache "
                "memory size");
        }
        recordFixedLines(block, geometry, fixedLines);
        slot.globalAddress = block.start;
        slot.preloaded = block.cached;
        slot.placed = true;
    }
}

void placeOthers(std::vector<FifoSlot>& slots, MemoryAllocator& allocator,
                 const std::set<uint64_t>& fixedLines) {
    for (FifoSlot& slot : slots) {
        if (slot.fixed || slot.allocationSize == 0) {
            continue;
        }
        MemoryBlock block = allocator.allocateCLAligned(slot.allocationSize);
        if (!block.valid) {
            // The set is complete here: each non-empty fixed slot has been placed, or the call
            // would already have thrown.
            block = allocator.allocateReloadingCL(slot.allocationSize, fixedLines);
            if (!block.valid) {
                throw WavetableException("Waveform allocation error: Out of memory");
            }
            block.cached = false;
        }
        slot.globalAddress = block.start;
        slot.preloaded = block.cached;
        slot.placed = true;
    }
}

}  // namespace

uint32_t allocateFifo(std::vector<FifoSlot>& slots, const WaveMemoryGeometry& geometry,
                      uint32_t nextSegmentAddress) {
    try {
        MemoryAllocator allocator(geometry, nextSegmentAddress);
        std::set<uint64_t> fixedLines;
        placeFixed(slots, geometry, allocator, fixedLines);
        placeOthers(slots, allocator, fixedLines);
        return allocator.lastBlockEnd().value_or(nextSegmentAddress);
    } catch (const AllocatorException& e) {
        throw WavetableException(std::string("Waveform allocation error: ") + e.what());
    }
}

}  // namespace tarvek
