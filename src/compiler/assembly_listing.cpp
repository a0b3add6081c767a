#include "compiler/assembly_listing.hpp"

#include <ctime>

#include "foundation/calver.hpp"
#include "foundation/time_format.hpp"

namespace tarvek {

namespace {

constexpr std::size_t kLabelColumn = 8;

}  // namespace

namespace {

// A label line's text "name:" padded to the label column; an instruction
// line's text after 8 blanks unless a label precedes it.
template <typename Records>
ListingText listingOf(const Records& records) {
    // Room for lines of a typical width, counted over the records that
    // print (optimised programs leave many records empty), so that the text
    // seldom moves to a larger buffer while it grows and holds little room
    // it never uses.
    constexpr std::size_t kTypicalLine = 28;
    std::size_t lines = 0;
    std::size_t labels = 0;
    for (const Assembler& record : records) {
        lines += record.command != Assembler::NONE && record.command != Assembler::LABEL ? 1 : 0;
        labels += record.command == Assembler::LABEL ? 1 : 0;
    }
    ListingText listing;
    listing.reserve(lines * kTypicalLine + labels * kLabelColumn);
    std::string line;
    bool labelPending = false;
    for (const Assembler& record : records) {
        if (record.command == Assembler::NONE) {
            continue;
        }
        // Each line is written in a reused buffer, then appended.
        line.clear();
        record.appendText(line, true);
        if (record.command == Assembler::LABEL) {
            listing += line;
            if (line.size() < kLabelColumn) {
                listing.append(kLabelColumn - line.size(), ' ');
            }
            labelPending = true;
            continue;
        }
        if (!labelPending) {
            listing.append(kLabelColumn, ' ');
        }
        listing += line;
        listing += '\n';
        labelPending = false;
    }
    return listing;
}

}  // namespace

ListingText assemblyListing(const std::vector<Assembler>& records) {
    return listingOf(records);
}

ListingText assemblyListing(const AsmList& program) {
    return listingOf(program.instructions());
}

std::string assemblerHeader(const std::string& path, const std::string& sourcePath,
                            const std::string& createdAt) {
    const std::string stars(78, '*');
    std::string header;
    header += "//" + stars + "\n";
    header += "// " + path + "\n";
    header += "//" + std::string(78, '-') + "\n";
    header += "//\n";
    header += "// This file was generated automatically, do not edit!\n";
    header += "//\n";
    if (!sourcePath.empty()) {
        header += "// Source file : " + sourcePath + "\n";
    }
    header += "// Compiler    : riZUZ Compiler Version " +
              std::string(PendraVersion::fullVersionWithBuild) + "\n";
    header += "// Created     : " + createdAt + "\n";
    header += "//\n";
    header += "//" + stars + "\n";
    header += "\n\n";
    return header;
}

std::string listingTimestamp() {
    return formatTime(static_cast<long>(std::time(nullptr)), false, true);
}

}  // namespace tarvek
