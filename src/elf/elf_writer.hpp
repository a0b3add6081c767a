#pragma once

// Builds the ELF container the instrument loads: a 32-bit little-endian image
// with one loadable segment for the sequencer program, one per waveform and
// any number of plain data sections (the description sections of a program
// image, or every section of a waveform cache file).
//
// Calling order: construct, setMemoryOffset, any mix of the add calls, then
// writeFile. Sections get their indices and segments their order from the
// order of the calls. Section data is not copied twice: waveform words are
// shared with the buffer handed back to the caller, padding and reserve-only
// waveforms are written as zeros that are never allocated, and writeFile
// streams every section straight to the output.
//
// Anything a 32-bit image cannot represent (a size, an address, a count) is
// refused with ElfException when it is added, never cut to 32 bits.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "device/sample_format.hpp"
#include "elf/elf_layout.hpp"
#include "elf/section_bytes.hpp"
#include "waveform/address.hpp"
#include "waveform/raw_wave.hpp"
#include "waveform/waveform_ir.hpp"

namespace tarvek {

class ElfWriter {
  public:
    // e_type: 2 for program images, 3 for waveform cache files.
    explicit ElfWriter(std::uint16_t type);

    // OS ABI 0, e_type = type, e_machine 0.
    void prepareHeader(std::uint16_t type);

    // The load address of the code segment added afterwards and the entry
    // point. Must fit 32 bits.
    void setMemoryOffset(std::uint64_t offset);
    std::uint64_t memoryOffset() const { return memoryOffset_; }

    // ".text" (PROGBITS, ALLOC|EXECINSTR, alignment 64) holding the words
    // little endian, in a PT_LOAD segment (R|X, alignment 64) at the memory
    // offset.
    void addCode(const std::vector<std::uint32_t>& words);

    // A section `name` (PROGBITS, no flags, alignment 4, address 0) holding a
    // copy of the bytes; no segment.
    void addData(const char* data, std::size_t size, const std::string& name);

    // The waveform's device words in a segment of its own at its
    // globalAddress, with its alignment: as addWaveformSegment, or, for a
    // reserve-only signal when reserveAsNobits is set, as
    // addReservedWaveformSegment. Returns the device words; the image shares
    // them (a reserve-only signal's zeros are never made), so the caller may
    // release the buffer at once or read its size.
    std::unique_ptr<RawWave> addWaveform(std::shared_ptr<WaveformIR> waveform, SampleFormat format,
                                         bool reserveAsNobits, Address32 padding);

    // One waveform segment (PT_LOAD, R, `alignment`) at globalAddress -
    // padding: a ".dd_" + name section of `padding` zero bytes when padding is
    // not 0, then ".wf_" + name holding `words` (ALLOC, `alignment`), so that
    // the words start at globalAddress. Refused when padding exceeds the
    // address or the segment would reach past the 32-bit address space.
    void addWaveformSegment(const std::string& name, std::uint32_t globalAddress,
                            std::uint32_t alignment, std::uint32_t padding, SectionBytes words);

    // A reserve-only waveform: ".wf_" + name as a NOBITS section at
    // globalAddress of `size` bytes, in a segment at globalAddress - padding
    // with memory size `size` and file size 0. Nothing is allocated or
    // written for it. Callers pass padding 0.
    void addReservedWaveformSegment(const std::string& name, std::uint32_t globalAddress,
                                    std::uint32_t alignment, std::uint32_t padding,
                                    std::uint64_t size);

    // Sets e_entry to the memory offset and writes the whole image. False when
    // the stream is not good, the image cannot be laid out in 32 bits or
    // writing fails; nothing is thrown.
    bool writeFile(std::ostream& out) const;
    // Creates or truncates `path`; false when it cannot be written.
    bool writeFile(const std::string& path) const;

    std::size_t sectionCount() const { return sections_.size(); }
    std::size_t segmentCount() const { return segments_.size(); }

  private:
    std::size_t addSection(ElfSectionEntry section);
    void addSegment(ElfSegmentEntry segment);
    // Refuses before anything is added when the image cannot take that many
    // more sections or segments, so a refusal leaves the image as it was.
    void reserve(std::size_t sections, std::size_t segments) const;
    void checkAddressRange(const std::string& what, std::uint64_t start, std::uint64_t size) const;

    std::uint16_t type_ = 0;
    std::uint64_t memoryOffset_ = 0;
    std::string sectionNames_;  // the ".shstrtab" content
    std::vector<ElfSectionEntry> sections_;
    std::vector<ElfSegmentEntry> segments_;
};

}  // namespace tarvek
