/*
 * Computes where each segment and section lands in the file and in memory, without writing a byte.
 * One running 64-bit position moves from the headers through the segments, then the sections
 * outside them, then the section header table. The pass over the segments marks the sections it
 * placed, and the second pass skips those. A value found not to fit 32 bits ends the work with an
 * empty result, so callers get a complete layout or none.
 */
#include "elf/elf_layout.hpp"

#include <elf.h>

#include <algorithm>
#include <limits>

#include "elf/elf_encoding.hpp"

namespace tarvek {

namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// The alignment is used as a divisor, and a remainder by zero is undefined.
std::uint64_t atLeastOne(std::uint64_t alignment) {
    return alignment == 0 ? 1 : alignment;
}

bool hasFileBytes(const ElfSectionEntry& section) {
    return section.type != SHT_NOBITS && section.type != SHT_NULL;
}

}  // namespace

// The section indices held by the segments must be valid for `sections`; they are used unchecked.
std::optional<ElfLayout> layOutImage(const std::vector<ElfSectionEntry>& sections,
                                     const std::vector<ElfSegmentEntry>& segments) {
    ElfLayout layout;
    layout.sections.resize(sections.size());
    layout.segments.resize(segments.size());
    std::vector<bool> inSegment(sections.size(), false);

    // Positions and sums run in 64 bits; only the final values must fit 32.
    std::uint64_t position = kElfHeaderSize + kProgramHeaderSize * segments.size();
    auto fits = [](std::uint64_t value) { return value <= kMax32; };

    for (std::size_t s = 0; s < segments.size(); ++s) {
        const auto& segment = segments[s];
        std::uint64_t alignment = segment.alignment;
        for (auto index : segment.sections) {
            alignment = std::max<std::uint64_t>(alignment, sections[index].alignment);
        }
        // With one segment the position starts at 52 + 32 = 84; address 4096 and alignment 64 give
        // a distance of 44, so the segment starts at offset 128.
        position += forwardDistanceModulo(segment.address, position, atLeastOne(alignment));
        const std::uint64_t segmentOffset = position;
        std::uint64_t fileSize = 0;
        std::uint64_t memorySize = 0;

        for (auto index : segment.sections) {
            const auto& section = sections[index];
            inSegment[index] = true;
            std::uint64_t gap = 0;
            std::uint64_t address;
            if (section.address) {
                address = *section.address;
            } else {
                // The gap is measured on the file position. At position 130 with alignment 4 it is
                // 2, so in a segment at offset 128 and address 4096 the section gets address 4100.
                gap = forwardDistanceModulo(0, position, atLeastOne(section.alignment));
                address = std::uint64_t{segment.address} + (position + gap - segmentOffset);
            }
            position += gap;
            if (!fits(address) || !fits(position)) {
                return std::nullopt;
            }
            layout.sections[index] = {static_cast<std::uint32_t>(address),
                                      static_cast<std::uint32_t>(position)};
            memorySize += gap + section.size;
            if (hasFileBytes(section)) {
                fileSize += gap + section.size;
                // An empty section still gets an offset, but it has nothing to write.
                if (section.size != 0) {
                    layout.fileOrder.push_back(index);
                }
                position += section.size;
            }
        }

        memorySize = std::max(memorySize, segment.memorySize);
        // A segment without sections never reaches the checks in the inner loop, so its offset has
        // to be tested here.
        if (!fits(segmentOffset) || !fits(fileSize) || !fits(memorySize) || !fits(alignment)) {
            return std::nullopt;
        }
        layout.segments[s] = {
            static_cast<std::uint32_t>(segmentOffset), static_cast<std::uint32_t>(fileSize),
            static_cast<std::uint32_t>(memorySize), static_cast<std::uint32_t>(alignment)};
    }

    for (std::size_t index = 0; index < sections.size(); ++index) {
        const auto& section = sections[index];
        if (inSegment[index]) {
            continue;
        }
        position = roundUpToMultiple(position, atLeastOne(section.alignment));
        if (!fits(position)) {
            return std::nullopt;
        }
        // The null section stays at offset 0.
        layout.sections[index] = {section.address.value_or(0),
                                  index == 0 ? 0u : static_cast<std::uint32_t>(position)};
        if (hasFileBytes(section)) {
            if (section.size != 0) {
                layout.fileOrder.push_back(index);
            }
            position += section.size;
        }
    }

    position = roundUpToMultiple(position, 4);
    // A position of 130 becomes 132, and three 40-byte headers then end the file at 252.
    layout.fileSize = position + kSectionHeaderSize * sections.size();
    if (!fits(position) || !fits(layout.fileSize)) {
        return std::nullopt;
    }
    layout.sectionTableOffset = static_cast<std::uint32_t>(position);
    return layout;
}

}  // namespace tarvek
