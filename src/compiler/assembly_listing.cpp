#include "compiler/assembly_listing.hpp"

#include <ctime>

#include "foundation/calver.hpp"
#include "foundation/time_format.hpp"

namespace tarvek {

namespace {

constexpr std::size_t kLabelColumn = 8;

}  // namespace

std::string assemblyListing(const std::vector<Assembler>& records) {
    std::string listing;
    bool labelPending = false;
    for (const auto& record : records) {
        if (record.command == Assembler::NONE) {
            continue;
        }
        if (record.command == Assembler::LABEL) {
            const std::string text = record.str(true);
            listing += text;
            if (text.size() < kLabelColumn) {
                listing.append(kLabelColumn - text.size(), ' ');
            }
            labelPending = true;
            continue;
        }
        if (!labelPending) {
            listing.append(kLabelColumn, ' ');
        }
        listing += record.str(true);
        listing += '\n';
        labelPending = false;
    }
    return listing;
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
