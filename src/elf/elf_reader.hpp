#pragma once

// Reads an ELF container written by ElfWriter: sections by name, the code
// words, the first waveform section and the ".linenr" line map.
//
// The whole file is read into memory once; no file stays open. Every offset,
// size and name is checked against the file before it is used: a section
// whose name lies outside the name table or is not terminated, or whose bytes
// lie outside the file, counts as missing, and a section table that does not
// fit the file leaves no sections at all. A damaged file therefore gives
// "section '...' not found", never a read outside the file.

#include <elf.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvek {

struct ElfSection {
    std::size_t index = 0;  // in the file's section table
    std::string name;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t address = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;  // also for NOBITS, which has no bytes
    std::uint32_t alignment = 0;
    std::span<const char> data;  // the bytes in the file; empty for NOBITS and NULL
};

// A program header as the file states it; the reader does not interpret it.
using ElfSegment = Elf32_Phdr;

class ElfReader {
  public:
    // One record of the line map.
    struct Line {
        std::int32_t instruction;
        std::int32_t listingLine;
        std::int32_t sourceLine;
        bool operator==(const Line&) const = default;
    };

    // Throws ElfException "'<path>' is not a valid ELF file" when the file does
    // not start with the ELF signature, and "Unsupported binary file format\n"
    // when it is not a complete 32-bit little-endian ELF header.
    explicit ElfReader(const std::string& path);

    // The same checks on an image already in memory; `name` stands for the path
    // in messages.
    static ElfReader fromImage(std::vector<char> image, const std::string& name = "<image>");

    ElfReader(ElfReader&&) = default;
    ElfReader& operator=(ElfReader&&) = default;
    ElfReader(const ElfReader&) = delete;
    ElfReader& operator=(const ElfReader&) = delete;

    // True exactly when the file can be read and starts with 0x7F 'E' 'L' 'F'.
    static bool isElfFile(const std::string& path);

    // Checks the header and collects the sections, the code section (the last
    // one named ".text") and the waveform sections (names beginning ".wf").
    void readHeader();

    // The first section in index order named exactly `name`; ElfException
    // "section '<name>' not found" otherwise.
    const ElfSection& getSection(const std::string& name) const;

    // Address and little-endian 32-bit words of the code section (a trailing
    // 1 to 3 bytes ignored); 0 and no words without one.
    std::pair<std::uint32_t, std::vector<std::uint32_t>> getCode() const;

    // Address and little-endian 16-bit words of the first waveform section; 0
    // and no words without one. A NOBITS (reserve-only) section has its
    // address but no words, as the file holds none.
    std::pair<std::uint32_t, std::vector<std::uint16_t>> getWaveform() const;

    // One Line per whole 16-byte record of ".linenr" (the record's second,
    // third and fourth i32); throws as getSection when it is missing.
    std::vector<Line> getLineMap() const;

    const Elf32_Ehdr& header() const { return header_; }
    // The readable sections, in index order.
    const std::vector<ElfSection>& sections() const { return sections_; }
    // The program headers; none when their table does not fit the file.
    const std::vector<ElfSegment>& segments() const { return segments_; }

  private:
    ElfReader(std::vector<char> image, const std::string& name);
    void readSegments();

    std::vector<char> image_;
    Elf32_Ehdr header_{};
    std::vector<ElfSection> sections_;
    std::vector<ElfSegment> segments_;
    std::optional<std::size_t> code_;     // into sections_
    std::vector<std::size_t> waveforms_;  // into sections_
    std::uint32_t waveformPosition_ = 0;
};

}  // namespace tarvek
