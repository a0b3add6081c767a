/*
 * Loads an entire ELF32 little-endian image into memory and exposes its segments, sections, code,
 * waveforms and line map. Both constructors check the signature and then run readHeader, which
 * fills the lists that the getters use. Sections refer to bytes inside the loaded image instead of
 * copying them. A wrong signature, class or byte order throws, while a table that is out of bounds
 * or of an unexpected entry size leaves its list empty.
 */
#include "elf/elf_reader.hpp"

#include <cstring>
#include <fstream>

#include <boost/throw_exception.hpp>

#include "elf/elf_encoding.hpp"
#include "elf/elf_exception.hpp"
#include "elf/little_endian.hpp"

namespace tarvek {

namespace {

constexpr char kSignature[] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3};
constexpr std::size_t kLineRecordSize = 16;

// The size is tested first, so memcmp does not read past a short image.
bool hasSignature(const std::vector<char>& image) {
    return image.size() >= SELFMAG && std::memcmp(image.data(), kSignature, SELFMAG) == 0;
}

// The whole file, or nothing when it cannot be read.
std::vector<char> readWholeFile(const std::string& path) {
    // Opened at the end, so that tellg gives the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const auto end = in.tellg();
    if (end <= 0) {
        return {};
    }
    std::vector<char> bytes(static_cast<std::size_t>(end));
    in.seekg(0);
    in.read(bytes.data(), end);
    // Keeps only what was actually read, in case the file got shorter in the meantime.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Subtracts instead of adding, so a huge size cannot wrap around. Offset 100 and size 50 in a file
// of 120 fail, since only 20 bytes remain.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

// Tests the first four bytes on disk before loading the whole file.
ElfReader::ElfReader(const std::string& path) {
    if (!isElfFile(path)) {
        BOOST_THROW_EXCEPTION(ElfException("'" + path + "' is not a valid ELF file"));
    }
    image_ = readWholeFile(path);
    readHeader();
}

// The image is moved into the member first, so the check must look at image_ and no longer at the
// parameter.
ElfReader::ElfReader(std::vector<char> image, const std::string& name) : image_(std::move(image)) {
    if (!hasSignature(image_)) {
        BOOST_THROW_EXCEPTION(ElfException("'" + name + "' is not a valid ELF file"));
    }
    readHeader();
}

ElfReader ElfReader::fromImage(std::vector<char> image, const std::string& name) {
    return ElfReader(std::move(image), name);
}

// A file that is missing or shorter than the signature gives false, not an exception.
bool ElfReader::isElfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[SELFMAG];
    return in.read(magic, SELFMAG) && std::memcmp(magic, kSignature, SELFMAG) == 0;
}

void ElfReader::readHeader() {
    sections_.clear();
    segments_.clear();
    code_.reset();
    waveforms_.clear();

    if (!hasSignature(image_) || image_.size() < kElfHeaderSize || image_[EI_CLASS] != ELFCLASS32 ||
        image_[EI_DATA] != ELFDATA2LSB) {
        BOOST_THROW_EXCEPTION(ElfException("Unsupported binary file format\n"));
    }
    header_ = decodeElfHeader(image_.data());

    const std::uint64_t fileSize = image_.size();
    // Comes before the section checks, whose early returns would otherwise leave the segments
    // unread.
    readSegments();
    const std::uint64_t count = header_.e_shnum;
    if (count == 0 || header_.e_shentsize != kSectionHeaderSize ||
        !inside(header_.e_shoff, count * kSectionHeaderSize, fileSize)) {
        return;
    }
    std::vector<Elf32_Shdr> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        table[i] = decodeSectionHeader(image_.data() + header_.e_shoff + i * kSectionHeaderSize);
    }

    // Without a readable name table no section can be found by name.
    if (header_.e_shstrndx >= count) {
        return;
    }
    const auto& namesHeader = table[header_.e_shstrndx];
    if (namesHeader.sh_type == SHT_NOBITS || namesHeader.sh_type == SHT_NULL ||
        !inside(namesHeader.sh_offset, namesHeader.sh_size, fileSize)) {
        return;
    }
    const char* names = image_.data() + namesHeader.sh_offset;
    const std::size_t namesSize = namesHeader.sh_size;

    for (std::size_t i = 0; i < count; ++i) {
        const auto& sh = table[i];
        // A name must start inside the name table and, as tested next, end there with a zero byte;
        // otherwise the section is skipped.
        if (sh.sh_name >= namesSize) {
            continue;
        }
        const char* name = names + sh.sh_name;
        const void* end = std::memchr(name, '\0', namesSize - sh.sh_name);
        if (end == nullptr) {
            continue;
        }
        const bool hasBytes = sh.sh_type != SHT_NOBITS && sh.sh_type != SHT_NULL;
        // Skipped sections make positions in sections_ differ from header indices, so the header
        // index is stored in the section.
        if (hasBytes && !inside(sh.sh_offset, sh.sh_size, fileSize)) {
            continue;
        }

        ElfSection section;
        section.index = i;
        section.name.assign(name, static_cast<const char*>(end));
        section.type = sh.sh_type;
        section.flags = sh.sh_flags;
        section.address = sh.sh_addr;
        section.offset = sh.sh_offset;
        section.size = sh.sh_size;
        section.alignment = sh.sh_addralign;
        if (hasBytes) {
            // Points into image_, so it is valid only as long as that buffer stays in place.
            section.data = std::span<const char>(image_.data() + sh.sh_offset, sh.sh_size);
        }

        // Holds the position in sections_, not the header index. If the name occurs twice, the
        // later section replaces the earlier.
        if (section.name == ".text") {
            code_ = sections_.size();
        }
        if (section.name.size() >= 3 && section.name.starts_with(".wf")) {
            waveforms_.push_back(sections_.size());
        }
        sections_.push_back(std::move(section));
    }
}

// On an empty, misfitting or out-of-bounds table the list stays empty and reading goes on.
void ElfReader::readSegments() {
    const std::uint64_t count = header_.e_phnum;
    if (count == 0 || header_.e_phentsize != kProgramHeaderSize ||
        !inside(header_.e_phoff, count * kProgramHeaderSize, image_.size())) {
        return;
    }
    segments_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        segments_.push_back(
            decodeProgramHeader(image_.data() + header_.e_phoff + i * kProgramHeaderSize));
    }
}

// Returns the first section of that name and throws when there is none.
const ElfSection& ElfReader::getSection(const std::string& name) const {
    for (const auto& section : sections_) {
        if (section.name == name) {
            return section;
        }
    }
    BOOST_THROW_EXCEPTION(ElfException("section '" + name + "' not found"));
}

// Without a .text section the result is address 0 and no words. Bytes after the last full word are
// dropped: 10 bytes give two words.
std::pair<std::uint32_t, std::vector<std::uint32_t>> ElfReader::getCode() const {
    if (!code_) {
        return {0, {}};
    }
    const auto& section = sections_[*code_];
    std::vector<std::uint32_t> words(section.data.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = loadLittleEndian<std::uint32_t>(section.data.data() + 4 * i);
    }
    return {section.address, std::move(words)};
}

// Returns the waveform at waveformPosition_ without moving on; past the last one the result is
// address 0 and no words.
std::pair<std::uint32_t, std::vector<std::uint16_t>> ElfReader::getWaveform() const {
    if (waveformPosition_ >= waveforms_.size()) {
        return {0, {}};
    }
    const auto& section = sections_[waveforms_[waveformPosition_]];
    std::vector<std::uint16_t> words(section.data.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = loadLittleEndian<std::uint16_t>(section.data.data() + 2 * i);
    }
    return {section.address, std::move(words)};
}

// Takes three signed numbers from each 16-byte record and passes over its first four bytes. An
// incomplete record at the end is ignored, so 40 bytes give two lines. A missing .linenr section
// throws from getSection.
std::vector<ElfReader::Line> ElfReader::getLineMap() const {
    const auto& section = getSection(".linenr");
    std::vector<Line> lines;
    lines.reserve(section.data.size() / kLineRecordSize);
    for (std::size_t at = 0; at + kLineRecordSize <= section.data.size(); at += kLineRecordSize) {
        const char* record = section.data.data() + at;
        lines.push_back({loadLittleEndian<std::int32_t>(record + 4),
                         loadLittleEndian<std::int32_t>(record + 8),
                         loadLittleEndian<std::int32_t>(record + 12)});
    }
    return lines;
}

}  // namespace tarvek
