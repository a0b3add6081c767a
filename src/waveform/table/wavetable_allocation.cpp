// Waveform memory allocation of the back-end table: normal mode packs the
// used waveforms one after another and preloads their heads; FIFO mode places
// them with the first-fit block allocator.

#include <string>

#include "foundation/error_messages.hpp"

#include "waveform/table/fifo_allocation.hpp"
#include "waveform/table/sequential_packing.hpp"
#include "waveform/table/waveform_sizes.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {

// Addresses are summed in 64 bits by the callers and narrowed here, so a sum past 32 bits throws
// with the waveform's name instead of wrapping.
Address32 WavetableIR::checkedAddress(uint64_t address, const WaveformIR& wave) const {
    if (address > 0xFFFFFFFFu) {
        throw WavetableException("Waveform allocation error: waveform '" + wave.name +
                                 "' does not fit into the 32-bit waveform address space");
    }
    return Address32{static_cast<uint32_t>(address)};
}

void WavetableIR::updateWaveforms(bool fifo, bool mapped) {
    if (fifo) {
        allocateWaveformsForFifo();
    } else {
        allocateWaveforms(mapped);
    }
}

// Works in two passes because the start of the area is asked of the packer only after everything
// is placed. The first pass stores base plus offset, the second shifts each used waveform by that
// start. With base 0, offsets 0, 2048, 4096 and 12288 and start 4096, the final addresses are
// 4096, 6144, 8192 and 16384.
void WavetableIR::allocateWaveforms(bool mapped) {
    const WaveMemoryGeometry geometry = geometryOf(constants_);
    const uint64_t base = nextSegmentAddress_;
    SequentialPacker packer(geometry.cacheLineBytes);
    // Locking once keeps the callback alive for the whole pass; if it is already gone, no
    // cancellation is checked.
    const auto cancel = cancelCallback_.lock();
    forEachUsedWaveform(
        [&](const std::shared_ptr<WaveformIR>& wave) {
            // This leaves only the lambda: later waveforms are still visited and the code after
            // the pass still runs.
            if (cancel && cancel->shouldCancel()) {
                return;
            }
            if (!wave->load) {
                throw WavetableException(ErrorMessages::format(ErrorMessageT::MSG_249, wave->name));
            }
            // The samples have to be read before the size is taken, since the size follows from
            // the signal's length and channels.
            if (wave->type == Waveform::File::Type::csv) {
                loadWaveform(wave);
            }
            const uint64_t size = allocationBytes(*wave);
            const SequentialPacker::Slot slot = packer.place(size);
            if (slot.startsLine) {
                wave->alignment = geometry.cacheLineBytes;
            }
            // The end is checked as well as the start, so a waveform that begins inside the
            // address space but runs out of it is refused.
            checkedAddress(base + slot.offset + size, *wave);
            wave->globalAddress = checkedAddress(base + slot.offset, *wave);
        },
        mapped ? WaveOrder::usedList : WaveOrder::waveIndex);

    const uint64_t start = packer.areaStart(mapped);
    // Checked before the second pass changes an address; it also ensures that the two casts at the
    // end lose no bits.
    if (base + start + packer.endOffset() > 0xFFFFFFFFu ||
        firstWaveformOffset_ + start > 0xFFFFFFFFu) {
        throw WavetableException(
            "Waveform allocation error: the waveforms do not fit into the 32-bit waveform "
            "address space");
    }
    PreloadReservation preload(geometry);
    // Heads are reserved in the order of used_, whatever order the packing took, and for the
    // payload rather than the padded allocation.
    for (const auto& wave : used_) {
        wave->globalAddress = checkedAddress(wave->globalAddress + start, *wave);
        if (preload.reserveHead(wave->globalAddress, payloadBytes(*wave))) {
            wave->preloaded = true;
        }
    }
    firstWaveformOffset_ = Address32{static_cast<uint32_t>(firstWaveformOffset_ + start)};
    nextSegmentAddress_ = Address32{static_cast<uint32_t>(base + start + packer.endOffset())};
}

void WavetableIR::allocateWaveformsForFifo() {
    // Slot i belongs to used_[i]; copyBack relies on this. The sizes are read from allocationSize,
    // which must have been assigned before.
    std::vector<FifoSlot> slots;
    slots.reserve(used_.size());
    for (const auto& wave : used_) {
        slots.push_back(FifoSlot{wave->fixed, wave->allocationSize.value()});
    }
    auto copyBack = [&] {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // A slot that was not placed leaves its waveform's address and preload flag as they
            // were.
            if (slots[i].placed) {
                used_[i]->globalAddress = Address32{slots[i].globalAddress};
                used_[i]->preloaded = slots[i].preloaded;
            }
        }
    };
    uint32_t next = 0;
    try {
        next = allocateFifo(slots, geometryOf(constants_), nextSegmentAddress_);
    } catch (...) {
        // Blocks placed before the failure keep their results, while nextSegmentAddress_ stays
        // unchanged because the assignment below is skipped.
        copyBack();
        throw;
    }
    copyBack();
    nextSegmentAddress_ = Address32{next};
}

}  // namespace tarvek
