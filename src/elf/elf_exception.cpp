/*
 * Builds the full text at construction, so what() only has to return it.
 */
#include "elf/elf_exception.hpp"

ElfException::ElfException(const std::string& message)
    : message_(message.empty() ? std::string("ELF Exception") : "ELF Exception: " + message) {}
