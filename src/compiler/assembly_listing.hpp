#pragma once

// The human-readable listing of a compiled program: one line per
// instruction, labels in a left column of 8 characters, and the comment
// header of the listing file.

#include <string>
#include <vector>

#include "asm/asm_list.hpp"
#include "asm/assembler.hpp"
#include "compiler/own_mapping_allocator.hpp"

namespace tarvek {

// The text of a listing: it lives from the end of the pipeline until the
// image is written, and a large one is a mapping of its own (see
// OwnMappingAllocator).
using ListingText = std::basic_string<char, std::char_traits<char>, OwnMappingAllocator<char>>;

// Placeholders and empty records print nothing; a label prints "name:"
// padded to 8 characters and shares the line of the next instruction (labels
// in a row stand side by side); an instruction line starts with 8 blanks
// unless a label precedes it, and ends with a line feed.
ListingText assemblyListing(const std::vector<Assembler>& records);
// The same for the instructions of a program list, read in place.
ListingText assemblyListing(const AsmList& program);

// The header of the listing file: output path, source file (only when
// `sourcePath` is not empty), compiler version and `createdAt`, the local
// time as "%Y/%m/%d %H:%M:%S"; followed by two empty lines.
std::string assemblerHeader(const std::string& path, const std::string& sourcePath,
                            const std::string& createdAt);

// The current local time as the header shows it. Throws std::runtime_error
// when the system cannot convert the time.
std::string listingTimestamp();

}  // namespace tarvek
