#pragma once

// Builds the ELF container the instrument loads: a 32-bit little-endian image
// of plain sections, some of them gathered in loadable segments (the
// sequencer program, waveform data) and any number outside segments (the
// description sections of a program image, or every section of a waveform
// cache file). The writer knows sections and segments only; what they hold is
// the caller's.
//
// Calling order: construct, setMemoryOffset, any mix of the add calls, then
// writeFile. Sections get their indices and segments their order from the
// order of the calls. Section data is not copied twice: a section may share a
// buffer its caller made, zeros are written without ever being allocated,
// and writeFile puts every section straight into the output (a stream, or
// the caller's memory of the image's exact size, with no stream between).
//
// Anything a 32-bit image cannot represent (a size, an address, a count) is
// refused with ElfException when it is added, never cut to 32 bits.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "elf/elf_layout.hpp"
#include "elf/section_bytes.hpp"

namespace tarvek {

class ElfWriter {
  public:
    // One section as the caller describes it.
    struct Section {
        std::string name{};
        // A fixed address. Without one, a section in a segment gets the address
        // of its place in the segment, and a section outside segments address 0.
        std::optional<std::uint32_t> address{};
        std::uint32_t alignment = 1;
        std::uint32_t flags = 0;  // SHF_* bits
        // The content. A section that only reserves memory (noBits) has no bytes
        // in the file: only the size of `bytes` counts, and zeros are never made.
        SectionBytes bytes{};
        bool noBits = false;  // SHT_NOBITS instead of SHT_PROGBITS
    };

    // A loadable segment (PT_LOAD); virtual = physical address.
    struct LoadSegment {
        std::uint32_t address = 0;
        std::uint32_t alignment = 1;
        std::uint32_t flags = 0;  // PF_* bits
        // At least this much memory, even when its sections take less (a segment
        // of a reserved section whose size the file does not hold).
        std::uint64_t memorySize = 0;
    };

    // e_type: 2 for program images, 3 for waveform cache files.
    explicit ElfWriter(std::uint16_t type);

    // OS ABI 0, e_type = type, e_machine 0.
    void prepareHeader(std::uint16_t type);

    // The load address of the code segment added afterwards and the entry
    // point. Must fit 32 bits.
    void setMemoryOffset(std::uint64_t offset);
    std::uint64_t memoryOffset() const { return memoryOffset_; }

    // A section outside every segment.
    void addSection(Section section);

    // A segment holding `sections` in this order. Refused, leaving the image
    // as it was, when a section cannot be added or the segment would reach
    // past the 32-bit address space.
    void addLoadSegment(const LoadSegment& segment, std::vector<Section> sections);

    // ".text" (PROGBITS, ALLOC|EXECINSTR, alignment 64) holding the words
    // little endian, in a PT_LOAD segment (R|X, alignment 64) at the memory
    // offset.
    void addCode(const std::vector<std::uint32_t>& words);
    // The same without a copy: the words are read when the image is
    // written, so they must live, unchanged, until then.
    void addLentCode(const std::vector<std::uint32_t>& words);

    // A section `name` (PROGBITS, no flags, alignment 4, address 0) holding a
    // copy of the bytes; no segment.
    void addData(const char* data, std::size_t size, const std::string& name);
    // The same holding `bytes` as they are (taken over or shared, not copied).
    void addData(SectionBytes bytes, const std::string& name);

    // Sets e_entry to the memory offset and writes the whole image. False when
    // the stream is not good, the image cannot be laid out in 32 bits or
    // writing fails; nothing is thrown.
    bool writeFile(std::ostream& out) const;
    // The number of bytes writeFile writes; empty when the image cannot be
    // laid out in 32 bits.
    std::optional<std::uint64_t> fileSize() const;
    // Writes the whole image into `size` bytes at `data`, which must be
    // exactly fileSize(). False (nothing thrown) when it is not, or when the
    // image cannot be laid out.
    bool writeFile(char* data, std::uint64_t size) const;
    // Creates or truncates `path`; false when it cannot be written.
    bool writeFile(const std::string& path) const;

    std::size_t sectionCount() const { return sections_.size(); }
    std::size_t segmentCount() const { return segments_.size(); }

  private:
    // ".text" holding `bytes` in its code segment.
    void addCodeSection(SectionBytes bytes);
    // Adds a section that checkSection accepted.
    std::size_t appendSection(Section section);
    // Refuses before anything is added when the image cannot take that many
    // more sections or segments, so a refusal leaves the image as it was.
    void reserve(std::size_t sections, std::size_t segments) const;
    // Refuses a name with a zero byte, a size beyond 32 bits, a fixed address
    // range past the address space, and a name that would grow the name
    // table (`namesSize` bytes so far, counted on) beyond 32 bits.
    void checkSection(const Section& section, std::uint64_t& namesSize) const;
    void checkAddressRange(const std::string& what, std::uint64_t start, std::uint64_t size) const;
    // Writes the whole image to `sink` (a stream, or memory of the image's
    // exact size); false on any failure, nothing thrown.
    template <typename Sink>
    bool writeTo(Sink& sink) const;

    std::uint16_t type_ = 0;
    std::uint64_t memoryOffset_ = 0;
    std::string sectionNames_;  // the ".shstrtab" content
    std::vector<ElfSectionEntry> sections_;
    std::vector<ElfSegmentEntry> segments_;
};

}  // namespace tarvek
