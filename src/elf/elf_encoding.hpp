#pragma once

// The three ELF32 records (file header, program header, section header) in
// their little-endian file form. Fields are encoded one by one, so the
// result does not depend on the host's byte order or structure padding.

#include <elf.h>

#include <cstddef>

namespace tarvek {

inline constexpr std::size_t kElfHeaderSize = 52;
inline constexpr std::size_t kProgramHeaderSize = 32;
inline constexpr std::size_t kSectionHeaderSize = 40;

static_assert(sizeof(Elf32_Ehdr) == kElfHeaderSize);
static_assert(sizeof(Elf32_Phdr) == kProgramHeaderSize);
static_assert(sizeof(Elf32_Shdr) == kSectionHeaderSize);

void encodeElfHeader(const Elf32_Ehdr& header, char* out);
void encodeProgramHeader(const Elf32_Phdr& header, char* out);
void encodeSectionHeader(const Elf32_Shdr& header, char* out);

// Each reads exactly its record size from `in`; the caller checks the bounds.
Elf32_Ehdr decodeElfHeader(const char* in);
Elf32_Phdr decodeProgramHeader(const char* in);
Elf32_Shdr decodeSectionHeader(const char* in);

}  // namespace tarvek
