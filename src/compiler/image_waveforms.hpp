#pragma once

// The waveform segments of a program image, in the two placements the
// targets use.

#include "compilation/awg_compiler_config.hpp"
#include "elf/elf_writer.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {

// Mapped waveform memory: every used waveform in wave-index order at its
// address, without padding; a placeholder waveform takes memory but no file
// bytes.
void writeWavesToElfMapped(const AWGCompilerConfig& config, const WavetableIR& table,
                           ElfWriter& writer);

// Absolute placement: the used waveforms marked for load and not empty, in
// address order from the start of the waveform area, each segment led by
// zero bytes that fill the gap (rounded down to the waveform's alignment)
// since the previous one.
void writeWavesToElfAbsolute(const AWGCompilerConfig& config, const WavetableIR& table,
                             ElfWriter& writer);

}  // namespace tarvek
