#pragma once

// The image the writer builds, and where its parts land in the file.
//
// Layout rules (the container's contract; readers and the instrument rely on
// them):
//  1. A segment's alignment is the largest of its own and its sections'.
//  2. The file starts with the 52-byte header and 32 bytes per segment.
//  3. Segments in creation order: the position first advances by
//     (virtual address - position) mod alignment, taken as the non-negative
//     remainder, so that offset and address agree modulo the alignment (any
//     alignment, not only powers of two). Then each section: one without a
//     fixed address advances to a multiple of its own alignment and takes
//     address = segment address + (position - segment offset); a NOBITS
//     section keeps its fixed address, takes the position as offset and does
//     not advance it. File size = gaps and sizes of the non-NOBITS sections;
//     memory size = the larger of the preset value and gaps and sizes of all.
//  4. Sections outside segments, in index order, each at a multiple of its
//     alignment.
//  5. The section header table at the next multiple of 4.
// An alignment of 0 counts as 1.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elf/section_bytes.hpp"

namespace tarvek {

struct ElfSectionEntry {
    std::string name;
    std::uint32_t nameOffset = 0;  // into the section name table
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t alignment = 0;
    // A fixed address (only NOBITS sections have one); otherwise the layout
    // gives sections in a segment their address and leaves the others at 0.
    std::optional<std::uint32_t> address;
    std::uint64_t size = 0;  // also for NOBITS, which has no bytes in the file
    SectionBytes bytes;      // the file content of non-NOBITS sections
};

struct ElfSegmentEntry {
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t address = 0;  // virtual = physical
    std::uint32_t alignment = 0;
    std::uint64_t memorySize = 0;       // preset; the layout only enlarges it
    std::vector<std::size_t> sections;  // section indices, in file order
};

struct ElfLayout {
    struct Section {
        std::uint32_t address = 0;
        std::uint32_t offset = 0;
    };
    struct Segment {
        std::uint32_t offset = 0;
        std::uint32_t fileSize = 0;
        std::uint32_t memorySize = 0;
        std::uint32_t alignment = 0;
    };
    std::vector<Section> sections;
    std::vector<Segment> segments;
    // Sections that have bytes in the file, by ascending offset.
    std::vector<std::size_t> fileOrder;
    std::uint32_t sectionTableOffset = 0;
    std::uint64_t fileSize = 0;
};

// Empty when an offset, size or address of the result does not fit 32 bits.
std::optional<ElfLayout> layOutImage(const std::vector<ElfSectionEntry>& sections,
                                     const std::vector<ElfSegmentEntry>& segments);

// The non-negative remainder of a - b modulo m (m > 0), without wrap-around.
constexpr std::uint64_t forwardDistanceModulo(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
    return (a % m + m - b % m) % m;
}

constexpr std::uint64_t roundUpToMultiple(std::uint64_t value, std::uint64_t m) {
    return value + forwardDistanceModulo(0, value, m);
}

}  // namespace tarvek
