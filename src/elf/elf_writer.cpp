/*
 * Collects sections and load segments for a 32-bit little-endian ELF image and writes the image to
 * a file, a stream or a caller's buffer. The add functions check sizes, names, counts and address
 * ranges first and throw ElfException, so a refused call leaves the lists as they were. Writing
 * lays the image out afresh: writeTo asks layOutImage for offsets, then sends headers, sections in
 * file order and the section header table, front to back, to a StreamSink or a MemorySink.
 * Failures at that stage come back as false.
 */
#include "elf/elf_writer.hpp"

#include <elf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <ostream>
#include <utility>

#include <boost/throw_exception.hpp>

#include "elf/elf_encoding.hpp"
#include "elf/elf_exception.hpp"
#include "elf/little_endian.hpp"
#include "foundation/hex_text.hpp"

namespace tarvek {

namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
// Counts from SHN_LORESERVE (sections) and PN_XNUM (segments) on would need
// extended numbering, which readers of this container do not expect.
constexpr std::size_t kMaxSections = SHN_LORESERVE - 1;
constexpr std::size_t kMaxSegments = PN_XNUM - 1;
constexpr std::uint32_t kCodeAlignment = 64;
constexpr std::uint32_t kDataAlignment = 4;
// The section name table, whose bytes are the writer's own name text.
constexpr std::size_t kNamesSection = 1;

[[noreturn]] void refuse(const std::string& message) {
    BOOST_THROW_EXCEPTION(ElfException(message));
}

void checkSize(const std::string& name, std::uint64_t size) {
    if (size > kMax32) {
        refuse("section '" + name + "' of " + std::to_string(size) +
               " bytes does not fit a 32-bit ELF image");
    }
}

// The image's bytes go to a stream.
class StreamSink {
  public:
    explicit StreamSink(std::ostream& out) : out_(out) {}

    void bytes(const char* data, std::uint64_t size) {
        // Large sections go out in pieces so that no single write exceeds
        // what a stream buffer implementation may count.
        constexpr std::uint64_t kChunk = std::uint64_t{1} << 30;
        for (std::uint64_t done = 0; done < size && out_; done += kChunk) {
            const auto chunk = std::min(kChunk, size - done);
            out_.write(data + done, static_cast<std::streamsize>(chunk));
        }
    }
    void zeros(std::uint64_t count) {
        static constexpr std::array<char, 65536> kZeros{};
        while (count > 0 && out_) {
            const auto chunk = std::min<std::uint64_t>(count, kZeros.size());
            out_.write(kZeros.data(), static_cast<std::streamsize>(chunk));
            count -= chunk;
        }
    }
    void generated(const SectionBytes& bytes) {
        // A stream has no room to fill in place: the section is made apart.
        std::vector<char> made(bytes.size());
        bytes.fill()(made.data());
        this->bytes(made.data(), made.size());
    }
    bool finish() {
        out_.flush();
        return out_.good();
    }
    bool good() const { return out_.good(); }

  private:
    std::ostream& out_;
};

// The image's bytes go straight into memory of exactly the image's size:
// writing past it fails instead of growing anything, and so does leaving
// any of it unwritten.
class MemorySink {
  public:
    MemorySink(char* data, std::uint64_t size) : at_(data), left_(size) {}

    void bytes(const char* data, std::uint64_t size) {
        if (take(size)) {
            std::memcpy(at_ - size, data, size);
        }
    }
    void zeros(std::uint64_t count) {
        if (take(count)) {
            std::memset(at_ - count, 0, count);
        }
    }
    void generated(const SectionBytes& bytes) {
        if (take(bytes.size())) {
            bytes.fill()(at_ - bytes.size());
        }
    }
    bool finish() const { return good_ && left_ == 0; }
    bool good() const { return good_; }

  private:
    // Claims the next size bytes or fails for good. Once good_ is false a smaller piece is refused
    // as well, so it cannot land where the failed one belonged: with 48 bytes left, 60 fails and
    // so does a following 10.
    bool take(std::uint64_t size) {
        if (!good_ || size > left_) {
            good_ = false;
            return false;
        }
        at_ += size;
        left_ -= size;
        return true;
    }

    char* at_;
    std::uint64_t left_;
    bool good_ = true;
};

// A section's bytes come in three forms: made by a function, a run of zeros, which has a size but
// a null data pointer, or a plain buffer. An empty section with a null pointer writes nothing.
template <typename Sink>
void writeSectionBytes(Sink& sink, const SectionBytes& bytes) {
    if (bytes.fill()) {
        sink.generated(bytes);
    } else if (bytes.data() == nullptr) {
        sink.zeros(bytes.size());
    } else {
        sink.bytes(bytes.data(), bytes.size());
    }
}

// Fills in the fields that are the same in each image, plus the type. The entry address, offsets
// and counts stay 0 until writeTo sets them.
Elf32_Ehdr makeHeader(std::uint16_t type) {
    Elf32_Ehdr h{};
    h.e_ident[EI_MAG0] = ELFMAG0;
    h.e_ident[EI_MAG1] = ELFMAG1;
    h.e_ident[EI_MAG2] = ELFMAG2;
    h.e_ident[EI_MAG3] = ELFMAG3;
    h.e_ident[EI_CLASS] = ELFCLASS32;
    h.e_ident[EI_DATA] = ELFDATA2LSB;
    h.e_ident[EI_VERSION] = EV_CURRENT;
    h.e_ident[EI_OSABI] = ELFOSABI_NONE;
    h.e_ident[EI_ABIVERSION] = 0;
    h.e_type = type;
    h.e_machine = EM_NONE;
    h.e_version = EV_CURRENT;
    h.e_ehsize = kElfHeaderSize;
    h.e_phentsize = kProgramHeaderSize;
    h.e_shentsize = kSectionHeaderSize;
    // Must equal kNamesSection and the place the constructor gives .shstrtab.
    h.e_shstrndx = 1;
    return h;
}

}  // namespace

// Sets up the null section at index 0 and .shstrtab at index 1, where writeTo and appendSection
// expect it. The name text begins with a zero byte, so offset 0 is the empty name; .shstrtab sits
// at offset 1, and the table is 1 + 9 + 1 = 11 bytes long.
ElfWriter::ElfWriter(std::uint16_t type) {
    sections_.emplace_back();  // the null section
    sectionNames_.push_back('\0');
    ElfSectionEntry names;
    names.name = ".shstrtab";
    names.nameOffset = static_cast<std::uint32_t>(sectionNames_.size());
    names.type = SHT_STRTAB;
    names.alignment = 1;
    sectionNames_.append(names.name);
    sectionNames_.push_back('\0');
    names.size = sectionNames_.size();
    sections_.push_back(std::move(names));
    prepareHeader(type);
}

void ElfWriter::prepareHeader(std::uint16_t type) {
    type_ = type;
}

// Call this before adding code. addCodeSection copies the value into the segment address, while
// writeTo reads it at write time for e_entry, so a later change would move the entry point and not
// the code.
void ElfWriter::setMemoryOffset(std::uint64_t offset) {
    if (offset > kMax32) {
        refuse("memory offset " + hexText(offset) + " does not fit the 32-bit address space");
    }
    memoryOffset_ = offset;
}

// namesSize is a running total passed from section to section, so the names of one segment are
// checked together before the first is added. A zero byte is refused because it would end the name
// early in the table.
void ElfWriter::checkSection(const Section& section, std::uint64_t& namesSize) const {
    if (section.name.find('\0') != std::string::npos) {
        std::string shown;
        for (char c : section.name) {
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        }
        refuse("section name '" + shown + "' contains a zero byte");
    }
    checkSize(section.name, section.bytes.size());
    namesSize += section.name.size() + 1;
    if (namesSize > kMax32) {
        refuse("the section name table does not fit a 32-bit ELF image");
    }
    if (section.address) {
        checkAddressRange("section '" + section.name + "'", *section.address, section.bytes.size());
    }
}

// Adds a section without checks, so reserve and checkSection must have passed. The returned index
// is what a segment entry stores.
std::size_t ElfWriter::appendSection(Section section) {
    ElfSectionEntry entry;
    entry.name = std::move(section.name);
    entry.nameOffset = static_cast<std::uint32_t>(sectionNames_.size());
    entry.type = section.noBits ? SHT_NOBITS : SHT_PROGBITS;
    entry.flags = section.flags;
    entry.alignment = section.alignment;
    entry.address = section.address;
    entry.size = section.bytes.size();
    if (!section.noBits) {
        entry.bytes = std::move(section.bytes);
    }
    sectionNames_.append(entry.name);
    sectionNames_.push_back('\0');
    sections_.push_back(std::move(entry));
    // writeTo advances by this size after writing the name text, so it must follow each append.
    // After the constructor's 11 bytes, adding .data puts the name at offset 11 and makes the size
    // 17.
    sections_[1].size = sectionNames_.size();
    return sections_.size() - 1;
}

void ElfWriter::addSection(Section section) {
    reserve(1, 0);
    std::uint64_t namesSize = sectionNames_.size();
    checkSection(section, namesSize);
    appendSection(std::move(section));
}

void ElfWriter::addLoadSegment(const LoadSegment& segment, std::vector<Section> sections) {
    // Everything is checked before anything is added.
    reserve(sections.size(), 1);
    std::uint64_t namesSize = sectionNames_.size();
    std::uint64_t placed = 0;  // bytes of the sections the layout places
    for (const auto& section : sections) {
        checkSection(section, namesSize);
        // Sections with an address of their own do not count towards the laid-out size. A lone
        // reserve-only section at 0x8000 with memorySize 4000 gives placed 0, and the range check
        // uses 4000.
        if (!section.address) {
            placed += section.bytes.size();
        }
    }
    checkAddressRange("the segment", segment.address, std::max(placed, segment.memorySize));

    ElfSegmentEntry entry;
    entry.type = PT_LOAD;
    entry.flags = segment.flags;
    entry.address = segment.address;
    entry.alignment = segment.alignment;
    entry.memorySize = segment.memorySize;
    entry.sections.reserve(sections.size());
    for (auto& section : sections) {
        entry.sections.push_back(appendSection(std::move(section)));
    }
    segments_.push_back(std::move(entry));
}

// Checks counts and allocates nothing. The first comparison keeps the sum in the second from
// overflowing for a huge count. The null section and .shstrtab are in sections_ already and use up
// two of the places.
void ElfWriter::reserve(std::size_t sections, std::size_t segments) const {
    if (sections > kMaxSections || sections_.size() + sections > kMaxSections) {
        refuse("too many sections for an ELF image (at most " + std::to_string(kMaxSections) + ")");
    }
    if (segments_.size() + segments > kMaxSegments) {
        refuse("too many segments for an ELF image (at most " + std::to_string(kMaxSegments) + ")");
    }
}

void ElfWriter::checkAddressRange(const std::string& what, std::uint64_t start,
                                  std::uint64_t size) const {
    // The end is exclusive, so a range may end exactly at 2^32: 256 bytes at 0xFFFFFF00 pass and
    // 257 are refused.
    if (start + size > kMax32 + 1) {
        refuse(what + " at " + hexText(start) + " of " + std::to_string(size) +
               " bytes reaches past the 32-bit address space");
    }
}

// Copies the words, so the caller's vector may change or go away afterwards. 0x11223344 is stored
// as 44 33 22 11.
void ElfWriter::addCode(const std::vector<std::uint32_t>& words) {
    // Refused before the copy is made.
    checkSize(".text", std::uint64_t{4} * words.size());
    std::vector<char> bytes(std::size_t{4} * words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        storeLittleEndian(bytes.data() + 4 * i, words[i]);
    }
    addCodeSection(SectionBytes::take(std::move(bytes)));
}

// The lambda keeps a reference: the vector must outlive the last write and keep its length, since
// the size is fixed here and the loop writes as many words as it finds then.
void ElfWriter::addLentCode(const std::vector<std::uint32_t>& words) {
    // The words go into the image as it is written, with no copy between.
    const std::uint64_t size = std::uint64_t{4} * words.size();
    addCodeSection(SectionBytes::generated(size, [&words](char* out) {
        for (const std::uint32_t word : words) {
            storeLittleEndian(out, word);
            out += 4;
        }
    }));
}

void ElfWriter::addCodeSection(SectionBytes bytes) {
    checkSize(".text", bytes.size());
    checkAddressRange("the code", memoryOffset_, bytes.size());
    reserve(1, 1);

    Section text;
    text.name = ".text";
    text.flags = SHF_ALLOC | SHF_EXECINSTR;
    text.alignment = kCodeAlignment;
    text.bytes = std::move(bytes);
    LoadSegment segment;
    segment.address = static_cast<std::uint32_t>(memoryOffset_);
    segment.alignment = kCodeAlignment;
    segment.flags = PF_R | PF_X;
    std::vector<Section> sections;
    sections.push_back(std::move(text));
    addLoadSegment(segment, std::move(sections));
}

void ElfWriter::addData(const char* data, std::size_t size, const std::string& name) {
    // The size is checked before a single byte is read.
    checkSize(name, size);
    addData(SectionBytes::copyOf(data, size), name);
}

void ElfWriter::addData(SectionBytes bytes, const std::string& name) {
    checkSize(name, bytes.size());
    Section section;
    section.name = name;
    section.alignment = kDataAlignment;
    section.bytes = std::move(bytes);
    addSection(std::move(section));
}

// The section header table is the last part of the image, so its end is the file size; six
// sections add 40 * 6 = 240 bytes to its offset. The memory form of writeFile needs a buffer of
// just this size.
std::optional<std::uint64_t> ElfWriter::fileSize() const {
    try {
        const auto layout = layOutImage(sections_, segments_);
        if (!layout) {
            return std::nullopt;
        }
        return std::uint64_t{layout->sectionTableOffset} +
               std::uint64_t{kSectionHeaderSize} * sections_.size();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The size must equal fileSize(): a smaller buffer runs out and a larger one keeps bytes
// unwritten, and either gives false. The buffer may then be partly filled.
bool ElfWriter::writeFile(char* data, std::uint64_t size) const {
    if (data == nullptr) {
        return false;
    }
    MemorySink sink(data, size);
    return writeTo(sink);
}

bool ElfWriter::writeFile(std::ostream& out) const {
    if (!out.good()) {
        return false;
    }
    StreamSink sink(out);
    return writeTo(sink);
}

// Runs the same steps for both sinks. An exception, such as a failed allocation, becomes false,
// and bytes sent before it stay written.
template <typename Sink>
bool ElfWriter::writeTo(Sink& sink) const {
    try {
        const auto layout = layOutImage(sections_, segments_);
        if (!layout) {
            return false;
        }

        auto header = makeHeader(type_);
        header.e_entry = static_cast<Elf32_Addr>(memoryOffset_);
        header.e_phoff = segments_.empty() ? 0 : kElfHeaderSize;
        header.e_shoff = layout->sectionTableOffset;
        header.e_phnum = static_cast<Elf32_Half>(segments_.size());
        header.e_shnum = static_cast<Elf32_Half>(sections_.size());

        std::vector<char> head(kElfHeaderSize + kProgramHeaderSize * segments_.size());
        encodeElfHeader(header, head.data());
        for (std::size_t s = 0; s < segments_.size(); ++s) {
            const auto& placed = layout->segments[s];
            Elf32_Phdr ph{};
            ph.p_type = segments_[s].type;
            ph.p_offset = placed.offset;
            ph.p_vaddr = segments_[s].address;
            ph.p_paddr = segments_[s].address;
            ph.p_filesz = placed.fileSize;
            ph.p_memsz = placed.memorySize;
            ph.p_flags = segments_[s].flags;
            ph.p_align = placed.alignment;
            encodeProgramHeader(ph, head.data() + kElfHeaderSize + kProgramHeaderSize * s);
        }
        sink.bytes(head.data(), head.size());

        std::uint64_t position = head.size();
        for (auto index : layout->fileOrder) {
            const auto offset = layout->sections[index].offset;
            // Fills the gap before the section. The subtraction is unsigned, so fileOrder has to
            // list sections by rising offset without overlap, or the count would wrap to a huge
            // number.
            sink.zeros(offset - position);
            // The entry for section 1 holds no bytes; the text that appendSection has been
            // extending is written in its place.
            if (index == kNamesSection) {
                sink.bytes(sectionNames_.data(), sectionNames_.size());
            } else {
                writeSectionBytes(sink, sections_[index].bytes);
            }
            position = offset + sections_[index].size;
            if (!sink.good()) {
                return false;
            }
        }
        sink.zeros(layout->sectionTableOffset - position);

        std::vector<char> table(kSectionHeaderSize * sections_.size());
        // The headers go by section index, not by file order, because e_shstrndx counts in that
        // order.
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            const auto& section = sections_[i];
            Elf32_Shdr sh{};
            sh.sh_name = section.nameOffset;
            sh.sh_type = section.type;
            sh.sh_flags = section.flags;
            sh.sh_addr = layout->sections[i].address;
            sh.sh_offset = layout->sections[i].offset;
            sh.sh_size = static_cast<Elf32_Word>(section.size);
            sh.sh_addralign = section.alignment;
            encodeSectionHeader(sh, table.data() + kSectionHeaderSize * i);
        }
        sink.bytes(table.data(), table.size());
        return sink.finish();
    } catch (const std::exception&) {
        return false;
    }
}

bool ElfWriter::writeFile(const std::string& path) const {
    // Opening empties an existing file, so a failed write may leave a partial or empty file at the
    // path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return false;
    }
    if (!writeFile(static_cast<std::ostream&>(out))) {
        return false;
    }
    // Closing may still fail, for instance on a full disk, and then sets the fail bit that is
    // tested next.
    out.close();
    return !out.fail();
}

}  // namespace tarvek
