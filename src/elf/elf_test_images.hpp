#pragma once

// Sample images shared by the tests of the container.

#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/uuid/detail/sha1.hpp>

#include "elf/elf_writer.hpp"

namespace tarvek::testing {

inline std::vector<char> imageBytes(const ElfWriter& writer) {
    std::ostringstream out;
    EXPECT_TRUE(writer.writeFile(out));
    const auto text = out.str();
    return {text.begin(), text.end()};
}

// The SHA-1 digest of the bytes as 40 hexadecimal digits: images whose bytes
// must not change are pinned by it.
inline std::string imageDigest(const std::string& bytes) {
    boost::uuids::detail::sha1 sha;
    sha.process_bytes(bytes.data(), bytes.size());
    boost::uuids::detail::sha1::digest_type digest;
    sha.get_digest(digest);
    std::string text;
    for (const auto word : digest) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(word));
        text += hex;
    }
    return text;
}

inline std::string imageDigest(const ElfWriter& writer) {
    const auto bytes = imageBytes(writer);
    return imageDigest(std::string(bytes.begin(), bytes.end()));
}

inline SectionBytes wordBytes(const std::vector<std::uint16_t>& words) {
    std::vector<char> bytes;
    for (auto w : words) {
        bytes.push_back(static_cast<char>(w & 0xFF));
        bytes.push_back(static_cast<char>(w >> 8));
    }
    return SectionBytes::take(std::move(bytes));
}

// A segment as program images hold a waveform: ".dd_" + name with `padding`
// zero bytes (when not 0), then ".wf_" + name with the bytes, both ALLOC with
// the alignment, the segment (R) starting `padding` bytes below `address`.
inline void addPaddedSegment(ElfWriter& writer, const std::string& name, std::uint32_t address,
                               std::uint32_t alignment, std::uint32_t padding, SectionBytes bytes) {
    std::vector<ElfWriter::Section> sections;
    if (padding != 0) {
        sections.push_back({.name = ".dd_" + name,
                            .alignment = alignment,
                            .flags = SHF_ALLOC,
                            .bytes = SectionBytes::zeros(padding)});
    }
    sections.push_back({.name = ".wf_" + name,
                        .alignment = alignment,
                        .flags = SHF_ALLOC,
                        .bytes = std::move(bytes)});
    writer.addLoadSegment({.address = address - padding, .alignment = alignment, .flags = PF_R},
                          std::move(sections));
}

// A reserve-only waveform: ".wf_" + name as a NOBITS section of `size` bytes
// at `address`, alone in a segment of that memory size.
inline void addReservedSegment(ElfWriter& writer, const std::string& name, std::uint32_t address,
                               std::uint32_t alignment, std::uint64_t size) {
    std::vector<ElfWriter::Section> sections;
    sections.push_back({.name = ".wf_" + name,
                        .address = address,
                        .alignment = alignment,
                        .flags = SHF_ALLOC,
                        .bytes = SectionBytes::zeros(size),
                        .noBits = true});
    writer.addLoadSegment(
        {.address = address, .alignment = alignment, .flags = PF_R, .memorySize = size},
        std::move(sections));
}

inline std::vector<std::uint16_t> rampWords(std::size_t count, std::uint16_t start) {
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i) {
        words[i] = static_cast<std::uint16_t>(start + 7 * i);
    }
    return words;
}

// A program image with every kind of part: waveforms with and without
// padding, alignments 64 and 48, a reserve-only NOBITS waveform, the code and
// description sections, a line map of three records.
inline ElfWriter sampleProgramWriter() {
    ElfWriter writer(2);
    writer.setMemoryOffset(0xD0000000);
    addPaddedSegment(writer, "first", 0x1000, 64, 128, wordBytes(rampWords(40, 1)));
    addPaddedSegment(writer, "odd", 48 * 100, 48, 0, wordBytes(rampWords(13, 500)));
    addPaddedSegment(writer, "gapped", 48 * 200, 48, 96, wordBytes(rampWords(24, 900)));
    addReservedSegment(writer, "hold", 0x8000, 64, 4000);
    writer.addCode({0x11223344, 0x55667788, 0xDEADBEEF, 0x00000001});
    const std::string filename = "program.tesk";
    writer.addData(filename.data(), filename.size(), ".filename");
    std::vector<char> lines;
    for (std::int32_t record = 0; record < 3; ++record) {
        for (std::int32_t value : {record, record, 10 + record, 100 + record}) {
            for (int b = 0; b < 4; ++b) {
                lines.push_back(static_cast<char>((value >> (8 * b)) & 0xFF));
            }
        }
    }
    writer.addData(lines.data(), lines.size(), ".linenr");
    const std::string waves = "{\"waveforms\":\"\"}\n";
    writer.addData(waves.data(), waves.size(), ".waveforms");
    return writer;
}

// A waveform cache file: data sections only.
inline ElfWriter sampleCacheWriter() {
    ElfWriter writer(3);
    const std::int32_t channels = 2;
    writer.addData(reinterpret_cast<const char*>(&channels), sizeof channels, ".channels");
    const std::string markerBits("\x01\x00", 2);
    writer.addData(markerBits.data(), markerBits.size(), ".marker_bits");
    const std::vector<double> data = {0.5, -0.25, 1.0, 0.0};
    writer.addData(reinterpret_cast<const char*>(data.data()), data.size() * sizeof(double),
                   ".data");
    const std::string marker(4, '\x01');
    writer.addData(marker.data(), marker.size(), ".marker");
    return writer;
}

}  // namespace tarvek::testing
