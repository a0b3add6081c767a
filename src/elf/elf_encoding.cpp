/*
 * Converts 32-bit ELF headers between structs and their byte layout in a file, going through
 * storeLittleEndian and loadLittleEndian instead of copying whole structs. Encoder and Decoder
 * keep a cursor that moves on by the size of each field, so the order of a chain and the declared
 * field types fix the layout. No lengths are passed: the caller's buffer must hold 52 bytes for
 * the ELF header, 32 for a program header and 40 for a section header.
 */
#include "elf/elf_encoding.hpp"

#include <cstring>

#include "elf/little_endian.hpp"

namespace tarvek {

namespace {

// Walks a record field by field, in file order.
class Encoder {
  public:
    explicit Encoder(char* out) : out_(out) {}
    template <typename T>
    Encoder& operator<<(T value) {
        storeLittleEndian(out_, value);
        out_ += sizeof(T);
        return *this;
    }

  private:
    char* out_;
};

class Decoder {
  public:
    explicit Decoder(const char* in) : in_(in) {}
    template <typename T>
    Decoder& operator>>(T& value) {
        // T comes from the destination field, so a 16-bit field takes two bytes and a 32-bit one
        // four.
        value = loadLittleEndian<T>(in_);
        in_ += sizeof(T);
        return *this;
    }

  private:
    const char* in_;
};

}  // namespace

void encodeElfHeader(const Elf32_Ehdr& h, char* out) {
    // The identification is a plain byte array with no byte order, so it is copied as it stands;
    // the numeric fields start after it, at offset 16.
    std::memcpy(out, h.e_ident, EI_NIDENT);
    Encoder(out + EI_NIDENT) << h.e_type << h.e_machine << h.e_version << h.e_entry << h.e_phoff
                             << h.e_shoff << h.e_flags << h.e_ehsize << h.e_phentsize << h.e_phnum
                             << h.e_shentsize << h.e_shnum << h.e_shstrndx;
}

// p_flags comes after p_memsz in the 32-bit layout; the 64-bit format places it second, so this
// order cannot be reused there.
void encodeProgramHeader(const Elf32_Phdr& h, char* out) {
    Encoder(out) << h.p_type << h.p_offset << h.p_vaddr << h.p_paddr << h.p_filesz << h.p_memsz
                 << h.p_flags << h.p_align;
}

void encodeSectionHeader(const Elf32_Shdr& h, char* out) {
    Encoder(out) << h.sh_name << h.sh_type << h.sh_flags << h.sh_addr << h.sh_offset << h.sh_size
                 << h.sh_link << h.sh_info << h.sh_addralign << h.sh_entsize;
}

Elf32_Ehdr decodeElfHeader(const char* in) {
    Elf32_Ehdr h;
    std::memcpy(h.e_ident, in, EI_NIDENT);
    Decoder(in + EI_NIDENT) >> h.e_type >> h.e_machine >> h.e_version >> h.e_entry >> h.e_phoff >>
        h.e_shoff >> h.e_flags >> h.e_ehsize >> h.e_phentsize >> h.e_phnum >> h.e_shentsize >>
        h.e_shnum >> h.e_shstrndx;
    return h;
}

Elf32_Phdr decodeProgramHeader(const char* in) {
    Elf32_Phdr h;
    Decoder(in) >> h.p_type >> h.p_offset >> h.p_vaddr >> h.p_paddr >> h.p_filesz >> h.p_memsz >>
        h.p_flags >> h.p_align;
    return h;
}

Elf32_Shdr decodeSectionHeader(const char* in) {
    Elf32_Shdr h;
    Decoder(in) >> h.sh_name >> h.sh_type >> h.sh_flags >> h.sh_addr >> h.sh_offset >> h.sh_size >>
        h.sh_link >> h.sh_info >> h.sh_addralign >> h.sh_entsize;
    return h;
}

}  // namespace tarvek
