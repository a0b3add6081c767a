// ELF containers (program images and waveform cache files) through the ELF
// reader: the header, the section and program header tables, every section
// by name, the code, the first waveform and the line map.
//
// A file is refused with ElfException, or every section the reader lists
// lies within the file and can be found by its name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "elf/elf_exception.hpp"
#include "elf/elf_reader.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvek::fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<char> image(bytes, bytes + size);
    try {
        const tarvek::ElfReader reader = tarvek::ElfReader::fromImage(std::move(image));
        std::size_t sum = 0;
        for (const tarvek::ElfSection& section : reader.sections()) {
            // Every byte a section shows is read (the sanitizers check them).
            for (const char c : section.data) {
                sum += static_cast<unsigned char>(c);
            }
            if (reader.getSection(section.name).index > section.index) {
                std::abort();  // the first section of a name comes first
            }
        }
        reader.getCode();
        reader.getWaveform();
        try {
            reader.getLineMap();
        } catch (const ElfException&) {
            // no ".linenr"
        }
        if (sum == 1) {
            return 0;  // keeps the sum from being optimised away
        }
    } catch (const ElfException&) {
    }
    return 0;
}
