#pragma once

// A waveform in the program image: its samples converted to the device words
// of the target's sample format, in a loadable segment of its own at the
// waveform's address, optionally led by zero bytes that fill the gap since
// the previous waveform.

#include <cstdint>
#include <memory>
#include <string>

#include "device/sample_format.hpp"
#include "elf/elf_writer.hpp"
#include "elf/section_bytes.hpp"
#include "waveform/address.hpp"
#include "waveform/raw_wave.hpp"
#include "waveform/waveform_ir.hpp"

namespace tarvek {

// One waveform segment (PT_LOAD, R, `alignment`) at globalAddress - padding:
// a ".dd_" + name section of `padding` zero bytes when padding is not 0, then
// ".wf_" + name holding `words` (ALLOC, `alignment`), so that the words start
// at globalAddress. Throws ElfException when padding exceeds the address or
// the segment would reach past the 32-bit address space.
void addWaveformSegment(ElfWriter& writer, const std::string& name, std::uint32_t globalAddress,
                        std::uint32_t alignment, std::uint32_t padding, SectionBytes words);

// A reserve-only waveform: ".wf_" + name as a NOBITS section at globalAddress
// of `size` bytes, in a segment at globalAddress - padding with memory size
// `size` and file size 0. Nothing is allocated or written for it. Callers
// pass padding 0.
void addReservedWaveformSegment(ElfWriter& writer, const std::string& name,
                                std::uint32_t globalAddress, std::uint32_t alignment,
                                std::uint32_t padding, std::uint64_t size);

// The waveform's device words in `format` at its globalAddress, with its
// alignment: as addWaveformSegment, or, for a reserve-only signal when
// reserveAsNobits is set, as addReservedWaveformSegment (a reserve-only
// signal written as words is all zeros). Returns the device words; the image
// shares them (a reserve-only signal's zeros are never made), so the caller
// may release the buffer at once or read its size.
std::unique_ptr<RawWave> addWaveformToImage(ElfWriter& writer, const WaveformIR& waveform,
                                            SampleFormat format, bool reserveAsNobits,
                                            Address32 padding);

}  // namespace tarvek
