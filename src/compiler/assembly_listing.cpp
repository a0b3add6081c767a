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
std::string listingOf(const Records& records, std::size_t expected) {
    // About the width of a typical line, so that the text seldom moves to a
    // larger buffer while it grows.
    constexpr std::size_t kTypicalLine = 28;
    std::string listing;
    listing.reserve(expected * kTypicalLine);
    bool labelPending = false;
    for (const Assembler& record : records) {
        if (record.command == Assembler::NONE) {
            continue;
        }
        if (record.command == Assembler::LABEL) {
            const std::size_t start = listing.size();
            record.appendText(listing, true);
            const std::size_t width = listing.size() - start;
            if (width < kLabelColumn) {
                listing.append(kLabelColumn - width, ' ');
            }
            labelPending = true;
            continue;
        }
        if (!labelPending) {
            listing.append(kLabelColumn, ' ');
        }
        record.appendText(listing, true);
        listing += '\n';
        labelPending = false;
    }
    return listing;
}

}  // namespace

std::string assemblyListing(const std::vector<Assembler>& records) {
    return listingOf(records, records.size());
}

std::string assemblyListing(const AsmList& program) {
    const AsmList::InstructionView instructions = program.instructions();
    return listingOf(instructions, instructions.entryCount());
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
