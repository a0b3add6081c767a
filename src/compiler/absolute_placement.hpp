#pragma once

// Absolute placement of waveforms in a program image (targets whose waveform
// memory is not mapped): the waveforms follow one another from the start of
// the waveform area, each segment beginning with zero bytes that fill the gap
// since the previous waveform, so that its words start exactly at its address.

#include <cstdint>
#include <memory>
#include <string>

#include "device/sample_format.hpp"
#include "elf/elf_writer.hpp"
#include "waveform/address.hpp"
#include "waveform/raw_wave.hpp"
#include "waveform/waveform_ir.hpp"

namespace tarvek {

// The gap from `previousEnd` to `globalAddress`, rounded down to a multiple of
// `alignment` (0 counts as 1). Throws ElfException when the waveform starts
// below the previous end, which would overlap the previous waveform.
Address32 absolutePlacementPadding(const std::string& name, Address32 globalAddress,
                                   std::uint64_t previousEnd, std::uint32_t alignment);

class AbsoluteWaveformPlacement {
  public:
    // `firstWaveformOffset`: where the waveform area begins.
    AbsoluteWaveformPlacement(ElfWriter& writer, Address32 firstWaveformOffset);

    // Adds the waveform (PROGBITS, also when reserve-only) after the previous
    // one; waveforms must come in ascending address order. Returns its words.
    std::unique_ptr<RawWave> add(const WaveformIR& waveform, SampleFormat format);

    // End of the last waveform added (the area's start before the first).
    std::uint64_t end() const { return end_; }

  private:
    ElfWriter& writer_;
    std::uint64_t end_;
};

}  // namespace tarvek
