// Images of the writer read back by two independent readers, readelf
// (binutils) and pyelftools: they must agree with each other and with our own
// reader on every header field, section, segment, address, offset and flag.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf/elf_reader.hpp"
#include "elf/elf_test_images.hpp"
#include "elf/elf_writer.hpp"

namespace tarvek {
namespace {

namespace fs = std::filesystem;
using testing::addReservedSegment;
using testing::addPaddedSegment;
using testing::rampWords;
using testing::wordBytes;

// Equality goes by position, so all three readers must fill the list in the same order.
struct Header {
    std::vector<std::uint64_t> fields;  // ident class, data, version, OS ABI, ABI version, e_*
    bool operator==(const Header&) const = default;
};

// Link, info and entry size take part in the comparison although our own reader does not supply
// them.
struct Section {
    std::string name;
    std::uint64_t type, flags, address, offset, size, link, info, alignment, entrySize;
    std::string data;  // hex, empty for none; readelf -a does not show it
    bool operator==(const Section&) const = default;
};

// The section names are not stored in a program header; each reader derives them by its own means.
struct Segment {
    std::uint64_t type, offset, address, physicalAddress, fileSize, memorySize, flags, alignment;
    std::string sections;  // names joined by ','
    bool operator==(const Segment&) const = default;
};

// The common form into which all three readers translate an image, so that their results can be
// compared directly.
struct View {
    Header header;
    std::vector<Section> sections;
    std::vector<Segment> segments;
};

// Used in failure messages. Link, info, entry size and data are left out, so two sections that
// differ only there print alike.
std::ostream& operator<<(std::ostream& out, const Section& s) {
    return out << s.name << " type " << s.type << " flags " << s.flags << " addr " << s.address
               << " off " << s.offset << " size " << s.size << " align " << s.alignment;
}

std::ostream& operator<<(std::ostream& out, const Segment& s) {
    return out << "type " << s.type << " off " << s.offset << " vaddr " << s.address << " paddr "
               << s.physicalAddress << " filesz " << s.fileSize << " memsz " << s.memorySize
               << " flags " << s.flags << " align " << s.alignment << " [" << s.sections << "]";
}

// Reserves a name only; the file appears when someone writes to it, and the destructor removes it.
class TempFile {
  public:
    TempFile() {
        // The process id separates parallel test processes, and the counter separates files within
        // one: process 4242 gets names ending in 4242_0, then 4242_1.
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("tarvek_elf_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    }
    ~TempFile() {
        // The overload with an error code reports a failed removal through it instead of throwing
        // from the destructor.
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    std::string path() const { return path_.string(); }

  private:
    fs::path path_;
};

// Quotes a path for the shell. A single quote cannot be escaped inside single quotes, so the
// string is closed, an escaped quote added, and the string reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& path) {
    std::string result = "'";
    for (char c : path) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// Returns standard output; standard error goes to `errors`.
std::string run(const std::string& command, std::string& errors) {
    // The pipe carries standard output only, so standard error takes a detour through a file.
    TempFile errorFile;
    const std::string full = command + " 2>" + quoted(errorFile.path());
    std::string output;
    if (FILE* pipe = popen(full.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // Reads to the end before pclose, so the command can write all its output and is not cut
        // off by a closed pipe.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        // A non-zero exit status fails the test, but the output gathered so far is still returned.
        EXPECT_EQ(pclose(pipe), 0) << command;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    // Read only after pclose has waited for the command, when its error text is complete.
    std::ifstream in(errorFile.path());
    errors.assign(std::istreambuf_iterator<char>(in), {});
    return output;
}

// Translates a printed name to its number. An unknown name fails the test but returns all ones, so
// that parsing goes on and later differences are reported too.
std::uint64_t code(const std::map<std::string, std::uint64_t>& names, const std::string& name) {
    const auto it = names.find(name);
    if (it == names.end()) {
        ADD_FAILURE() << "unexpected name " << name;
        return ~0ull;
    }
    return it->second;
}

// Holds both spellings: pyelftools prints the SHT_ prefix, readelf does not. The readelf parser
// also uses the keys to find the type column.
const std::map<std::string, std::uint64_t> kSectionTypes = {
    {"SHT_NULL", 0}, {"SHT_PROGBITS", 1}, {"SHT_STRTAB", 3}, {"SHT_NOBITS", 8},
    {"NULL", 0},     {"PROGBITS", 1},     {"STRTAB", 3},     {"NOBITS", 8}};

// Parses the script's output, one record per line, where the first word tells the kind. Lines of
// another kind are ignored, and records are appended in the order in which they are printed.
View readWithPyelftools(const std::string& path) {
    std::string errors;
    const auto script = quoted(TARVEK_SOURCE_DIR "/tests/tools/elf_dump.py");
    const auto text = run("/usr/bin/python3 " + script + " " + quoted(path), errors);
    // Any text on standard error counts as a failure, even when the exit status is zero.
    EXPECT_EQ(errors, "");
    const std::map<std::string, std::uint64_t> enums = {
        {"ELFCLASS32", 1}, {"ELFDATA2LSB", 1}, {"EV_CURRENT", 1}, {"ELFOSABI_SYSV", 0},
        {"ET_EXEC", 2},    {"ET_DYN", 3},      {"EM_NONE", 0},    {"PT_LOAD", 1}};
    View view;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "header") {
            for (std::string token; in >> token;) {
                // A token of digits only is taken as a number; anything else must be a known name.
                // Both "2" and "ET_EXEC" end up as 2.
                const bool number = token.find_first_not_of("0123456789") == std::string::npos;
                view.header.fields.push_back(number ? std::stoull(token) : code(enums, token));
            }
        } else if (kind == "section") {
            Section s;
            // The index is read only to step over it. Numbers use the stream's decimal default,
            // unlike most columns of readelf.
            std::string index, type;
            in >> index >> s.name >> type >> s.flags >> s.address >> s.offset >> s.size >> s.link >>
                s.info >> s.alignment >> s.entrySize >> s.data;
            s.type = code(kSectionTypes, type);
            // A dash stands for an empty field, because >> skips blanks and would otherwise take
            // the next column in its place.
            if (s.name == "-") {
                s.name.clear();
            }
            if (s.data == "-") {
                s.data.clear();
            }
            view.sections.push_back(s);
        } else if (kind == "segment") {
            Segment g;
            std::string index, type;
            in >> index >> type >> g.offset >> g.address >> g.physicalAddress >> g.fileSize >>
                g.memorySize >> g.flags >> g.alignment >> g.sections;
            g.type = code(enums, type);
            // The same dash convention as for sections: this segment holds none.
            if (g.sections == "-") {
                g.sections.clear();
            }
            view.segments.push_back(g);
        }
    }
    return view;
}

// Splits at runs of blanks, so column widths do not matter, but an empty column vanishes and
// shifts those after it.
std::vector<std::string> tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string token; in >> token;) {
        result.push_back(token);
    }
    return result;
}

// Accepts the digits with or without a leading 0x; readelf prints section columns without it and
// segment columns with it.
std::uint64_t hexNumber(const std::string& text) {
    return std::stoull(text, nullptr, 16);
}

// Combines flag letters into a bit mask: "AX" with A = 2 and X = 4 gives 6. An unknown letter
// fails the test and adds no bit.
std::uint64_t flagBits(const std::string& letters, const std::map<char, std::uint64_t>& bits) {
    std::uint64_t result = 0;
    for (char c : letters) {
        const auto it = bits.find(c);
        if (it == bits.end()) {
            ADD_FAILURE() << "unexpected flag " << c;
        } else {
            result |= it->second;
        }
    }
    return result;
}

// Walks through readelf's report line by line. Title lines switch the current part, and each other
// line is read by the rules of that part. The header lines are collected by name first and put
// into the common order at the end. The -W option keeps each table row on a single line, which
// this parsing depends on.
View readWithReadelf(const std::string& path) {
    std::string errors;
    const auto text = run("readelf -W -a " + quoted(path), errors);
    EXPECT_EQ(errors, "") << "readelf complains";

    std::map<std::string, std::string> fields;
    View view;
    // Starts in kOther, so lines before the first known title are ignored.
    enum { kHeader, kSections, kSegments, kMapping, kOther } part = kOther;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("ELF Header:")) {
            part = kHeader;
            continue;
        }
        if (line.starts_with("Section Headers:")) {
            part = kSections;
            continue;
        }
        if (line.starts_with("Program Headers:")) {
            part = kSegments;
            continue;
        }
        if (line.starts_with(" Section to Segment mapping:")) {
            part = kMapping;
            continue;
        }
        // A blank line ends a table, so that notes and reports that follow are not taken for rows.
        if (line.empty() || line.starts_with("Key to Flags:")) {
            part = kOther;
            continue;
        }
        const auto t = tokens(line);
        if (part == kHeader) {
            // Splits at the first colon and strips the padding: an entry point line gives the key
            // "Entry point address" and the value "0x80000000".
            const auto colon = line.find(':');
            auto key = line.substr(0, colon);
            key.erase(0, key.find_first_not_of(' '));
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            fields.emplace(key, value);  // the second "Version" (e_version) keeps the first
            // The identification's version is printed as "1 (current)" and e_version as "0x1", so
            // the prefix tells the two lines apart.
            if (key == "Version" && fields.count("e_version") == 0 && value.starts_with("0x")) {
                fields["e_version"] = value;
            }
        } else if (part == kSections && line.find("[Nr]") == std::string::npos) {
            // [ n] name type addr off size es [flags] lk inf al
            const auto close = line.find(']');
            // Cuts after the bracket because "[ 1]" would split into two tokens and "[10]" into
            // one.
            const auto rest = tokens(line.substr(close + 1));
            std::size_t typeAt = 0;
            // The name may be empty, as for the null section, or contain blanks, so the columns
            // are counted from the first token that is a known type.
            while (typeAt < rest.size() && kSectionTypes.count(rest[typeAt]) == 0) {
                ++typeAt;
            }
            Section s;
            // Joins the pieces of a name with one blank each; with the type in first place the
            // name stays empty.
            for (std::size_t i = 0; i < typeAt; ++i) {
                s.name += (i ? " " : "") + rest[i];
            }
            s.type = code(kSectionTypes, rest.at(typeAt));
            s.address = hexNumber(rest.at(typeAt + 1));
            s.offset = hexNumber(rest.at(typeAt + 2));
            s.size = hexNumber(rest.at(typeAt + 3));
            s.entrySize = hexNumber(rest.at(typeAt + 4));
            // From the type on there are nine tokens with flags and eight without, since an empty
            // flags column leaves no token.
            const bool hasFlags = rest.size() - typeAt == 9;
            s.flags = hasFlags ? flagBits(rest.at(typeAt + 5), {{'W', 1}, {'A', 2}, {'X', 4}}) : 0;
            const std::size_t linkAt = typeAt + (hasFlags ? 6 : 5);
            // These last three columns are decimal, while address, offset, size and entry size are
            // hexadecimal.
            s.link = std::stoull(rest.at(linkAt));
            s.info = std::stoull(rest.at(linkAt + 1));
            s.alignment = std::stoull(rest.at(linkAt + 2));
            view.sections.push_back(s);
        } else if (part == kSegments && t.at(0) != "Type") {
            Segment g;
            // The samples are expected to hold loadable segments only, so the type is checked as
            // text and then set to its number.
            EXPECT_EQ(t.at(0), "LOAD");
            g.type = 1;
            g.offset = hexNumber(t.at(1));
            g.address = hexNumber(t.at(2));
            g.physicalAddress = hexNumber(t.at(3));
            g.fileSize = hexNumber(t.at(4));
            g.memorySize = hexNumber(t.at(5));
            std::string letters;
            // Flags are printed in fixed places with blanks for missing ones, so "R E" arrives as
            // two tokens. Everything between the memory size and the last token is joined, here to
            // "RE", which gives 5.
            for (std::size_t i = 6; i + 1 < t.size(); ++i) {
                letters += t[i];
            }
            g.flags = flagBits(letters, {{'R', 4}, {'W', 2}, {'E', 1}});
            g.alignment = hexNumber(t.back());
            view.segments.push_back(g);
        } else if (part == kMapping && t.at(0) != "Segment") {
            // The mapping is printed after the program headers, so the segment already exists;
            // at() throws if it does not.
            auto& segment = view.segments.at(std::stoul(t.at(0)));
            for (std::size_t i = 1; i < t.size(); ++i) {
                segment.sections += (i > 1 ? "," : "") + t[i];
            }
        }
    }

    // Reads either notation. Decimal parsing stops at the first character that is not a digit, so
    // "1 (current)" gives 1; a key that was not printed gives an empty string, on which stoull
    // throws.
    auto number = [&](const std::string& key) {
        const auto& value = fields[key];
        return value.starts_with("0x") ? hexNumber(value) : std::stoull(value);
    };
    // Drops the explanation behind a value: "52 (bytes into file)" gives "52" and "EXEC
    // (Executable file)" gives "EXEC".
    auto firstWord = [&](const std::string& key) { return tokens(fields[key]).at(0); };
    // Same order as the ELF header itself: five identification bytes, then e_type to e_shstrndx.
    view.header.fields = {
        code({{"ELF32", 1}}, fields["Class"]),
        code({{"2's complement, little endian", 1}}, fields["Data"]),
        number("Version"),
        code({{"UNIX - System V", 0}}, fields["OS/ABI"]),
        number("ABI Version"),
        code({{"EXEC", 2}, {"DYN", 3}}, firstWord("Type")),
        code({{"None", 0}}, fields["Machine"]),
        number("e_version"),
        number("Entry point address"),
        std::stoull(firstWord("Start of program headers")),
        std::stoull(firstWord("Start of section headers")),
        number("Flags"),
        std::stoull(firstWord("Size of this header")),
        std::stoull(firstWord("Size of program headers")),
        number("Number of program headers"),
        std::stoull(firstWord("Size of section headers")),
        number("Number of section headers"),
        number("Section header string table index"),
    };
    return view;
}

std::string toHex(std::span<const char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (char c : bytes) {
        // Without the cast a byte from 0x80 up could be negative, and its shifted value would
        // index before the digits.
        const auto b = static_cast<unsigned char>(c);
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

// The view built here serves as the expected side of both comparisons.
View readWithOurReader(const std::string& path) {
    const ElfReader reader(path);
    const auto& h = reader.header();
    View view;
    view.header.fields = {h.e_ident[EI_CLASS],
                          h.e_ident[EI_DATA],
                          h.e_ident[EI_VERSION],
                          h.e_ident[EI_OSABI],
                          h.e_ident[EI_ABIVERSION],
                          h.e_type,
                          h.e_machine,
                          h.e_version,
                          h.e_entry,
                          h.e_phoff,
                          h.e_shoff,
                          h.e_flags,
                          h.e_ehsize,
                          h.e_phentsize,
                          h.e_phnum,
                          h.e_shentsize,
                          h.e_shnum,
                          h.e_shstrndx};
    // Our reader skips a section it cannot use without reporting it, so only the count reveals the
    // loss.
    EXPECT_EQ(reader.sections().size(), h.e_shnum) << "every section must be readable";
    for (const auto& s : reader.sections()) {
        // Our reader keeps no link, info or entry size. The zeros here therefore require the other
        // readers to report zero as well.
        view.sections.push_back({s.name, s.type, s.flags, s.address, s.offset, s.size, 0, 0,
                                 s.alignment, 0, toHex(s.data)});
    }
    for (const auto& p : reader.segments()) {
        // Names follow the order of the section table, and the other readers must list them in
        // that same order.
        std::string names;
        for (const auto& s : reader.sections()) {
            // A section belongs to a segment when its memory lies inside it.
            const bool inside =
                (s.flags & SHF_ALLOC) != 0 && s.address >= p.p_vaddr &&
                std::uint64_t{s.address} + s.size <= std::uint64_t{p.p_vaddr} + p.p_memsz;
            if (inside) {
                names += (names.empty() ? "" : ",") + s.name;
            }
        }
        view.segments.push_back({p.p_type, p.p_offset, p.p_vaddr, p.p_paddr, p.p_filesz, p.p_memsz,
                                 p.p_flags, p.p_align, names});
    }
    return view;
}

// Compares one foreign view with ours. The ASSERT checks keep the loops from indexing past a
// shorter list; they leave this function only, so the caller carries on.
void expectSameView(const View& expected, const View& actual, const std::string& who,
                    bool compareData) {
    EXPECT_EQ(expected.header, actual.header) << who;
    ASSERT_EQ(expected.sections.size(), actual.sections.size()) << who;
    for (std::size_t i = 0; i < expected.sections.size(); ++i) {
        // Copies, because the data may be cleared below while the views are still needed by the
        // caller.
        auto e = expected.sections[i];
        auto a = actual.sections[i];
        if (!compareData) {
            e.data.clear();
            a.data.clear();
        }
        EXPECT_EQ(e, a) << who << " section " << i << "\n  ours:   " << e << "\n  theirs: " << a;
    }
    ASSERT_EQ(expected.segments.size(), actual.segments.size()) << who;
    for (std::size_t i = 0; i < expected.segments.size(); ++i) {
        EXPECT_EQ(expected.segments[i], actual.segments[i])
            << who << " segment " << i << "\n  ours:   " << expected.segments[i]
            << "\n  theirs: " << actual.segments[i];
    }
}

// Offsets and addresses of every loadable part agree modulo the alignment, and
// every section of a segment lies inside it in the file and in memory.
void expectConsistentSegments(const View& view) {
    for (const auto& g : view.segments) {
        // Zero means no alignment and would be an invalid divisor.
        const auto alignment = g.alignment == 0 ? 1 : g.alignment;
        EXPECT_EQ(g.offset % alignment, g.address % alignment) << g;
        EXPECT_LE(g.fileSize, g.memorySize) << g;
        for (const auto& s : view.sections) {
            // Commas on both sides make the search match whole names: ",.wf1," is not found in
            // ",.wf10,".
            if (("," + g.sections + ",").find("," + s.name + ",") == std::string::npos) {
                continue;
            }
            EXPECT_EQ(s.address % alignment, s.offset % alignment) << s;
            EXPECT_GE(s.address, g.address) << s;
            EXPECT_LE(s.address + s.size, g.address + g.memorySize) << s;
            // A NOBITS section occupies no file bytes, so only the others must keep the same
            // distance from the segment's start in the file as in memory.
            if (s.type != SHT_NOBITS) {
                EXPECT_EQ(s.address - g.address, s.offset - g.offset) << s;
                EXPECT_LE(s.offset + s.size, g.offset + g.fileSize) << s;
            }
        }
    }
}

// The label identifies the sample in failure traces and is also its key among the pinned digests.
struct Sample {
    std::string label;
    ElfWriter writer;
};

// Builds fresh writers on each call. A new or renamed sample also needs an entry in the pinned
// digests, or that test fails.
std::vector<Sample> samples() {
    std::vector<Sample> result;
    result.push_back({"program", testing::sampleProgramWriter()});
    result.push_back({"cache file", testing::sampleCacheWriter()});

    ElfWriter codeOnly(2);
    codeOnly.setMemoryOffset(0x80000000);
    codeOnly.addCode({1, 2, 3});
    result.push_back({"code only", std::move(codeOnly)});

    ElfWriter padded(2);
    addPaddedSegment(padded, "w", 0x1000, 64, 128, wordBytes(rampWords(32, 3)));
    padded.addCode({7});
    result.push_back({"padding before a waveform", std::move(padded)});

    // Mapped placement on a 48-byte line target: the same reserve-only
    // waveform once as NOBITS, once as zero words, between real ones.
    ElfWriter mapped(2);
    // The multiples 3, 10, 300 and 7 are not ascending, so creation order and numeric order
    // differ.
    addPaddedSegment(mapped, "a", 48 * 3, 48, 0, wordBytes(rampWords(25, 11)));
    addReservedSegment(mapped, "r", 48 * 10, 48, 2 * 2 * 1000);
    addPaddedSegment(mapped, "z", 48 * 300, 48, 0, SectionBytes::zeros(2 * 2 * 1000));
    addPaddedSegment(mapped, "b", 48 * 7, 48, 0, wordBytes(rampWords(3, 5)));
    mapped.addCode({0xFFFFFFFF});
    const std::string text = "{}";
    mapped.addData(text.data(), text.size(), ".arguments");
    result.push_back({"mapped placement, alignment 48", std::move(mapped)});

    // Nothing is added to this one, so the readers also meet an image as the constructor leaves
    // it.
    result.push_back({"empty cache file", ElfWriter(3)});
    return result;
}

// Both foreign readers are compared with ours, so agreement with ours also means that they agree
// with each other on all that both report.
TEST(ElfOracle, IndependentReadersAgreeWithTheWriter) {
    for (const auto& sample : samples()) {
        SCOPED_TRACE(sample.label);
        // Each sample gets its own file, which goes away at the end of the iteration.
        TempFile file;
        ASSERT_TRUE(sample.writer.writeFile(file.path()));
        const auto ours = readWithOurReader(file.path());
        const auto pyelftools = readWithPyelftools(file.path());
        const auto readelf = readWithReadelf(file.path());
        expectSameView(ours, pyelftools, "pyelftools", true);
        // The readelf view has no section contents, so the data is left out here.
        expectSameView(ours, readelf, "readelf", false);
        expectConsistentSegments(ours);
    }
}

// The bytes of every sample image are pinned by their digest, so that a
// change of the writer that the readers would still accept cannot move a
// single byte unnoticed.
TEST(ElfOracle, SampleImagesKeepTheirBytes) {
    const std::map<std::string, std::string> pinned = {
        {"program", "56d027bc096cab85965301c75caa75fe4c5de13c"},
        {"cache file", "b70112d7802c2a04f30fb693fb946b9f7ea7a786"},
        {"code only", "c02eb28074b1a8bbe3f7f7ac75b0334141a6d817"},
        {"padding before a waveform", "3227fe6ec402c0972812c33c724bd05ea4ec2148"},
        {"mapped placement, alignment 48", "2f529d360e24214970f3a9c26a829501ecea0ef9"},
        {"empty cache file", "f2ce43db281bd8fce8e37fe7edf17906fac284ad"},
    };
    for (const auto& sample : samples()) {
        // A label without a pinned digest is compared with "(none)", which fails and prints the
        // actual digest. A pinned entry without a sample goes unnoticed.
        const auto found = pinned.find(sample.label);
        EXPECT_EQ(testing::imageDigest(sample.writer),
                  found == pinned.end() ? std::string("(none)") : found->second)
            << sample.label;
    }
}

}  // namespace
}  // namespace tarvek
