"""Prints what pyelftools reads from an ELF image, one record a line:

header <class> <data> <ident version> <os abi> <abi version> <e_type> <e_machine>
       <e_version> <e_entry> <e_phoff> <e_shoff> <e_flags> <e_ehsize> <e_phentsize>
       <e_phnum> <e_shentsize> <e_shnum> <e_shstrndx>
section <index> <name> <type> <flags> <addr> <offset> <size> <link> <info> <align>
        <entsize> <data as hex, '-' for none>
segment <index> <type> <offset> <vaddr> <paddr> <filesz> <memsz> <flags> <align>
        <names of its sections joined by ',', '-' for none>

Names and enumerations appear as pyelftools spells them; '-' stands for an empty name.
"""
import sys

from elftools.elf.elffile import ELFFile


def name_or_dash(name):
    return name if name else "-"


def main(path):
    with open(path, "rb") as f:
        elf = ELFFile(f)
        h = elf.header
        ident = h["e_ident"]
        print("header", ident["EI_CLASS"], ident["EI_DATA"], ident["EI_VERSION"],
              ident["EI_OSABI"], ident["EI_ABIVERSION"], h["e_type"], h["e_machine"],
              h["e_version"], h["e_entry"], h["e_phoff"], h["e_shoff"], h["e_flags"],
              h["e_ehsize"], h["e_phentsize"], h["e_phnum"], h["e_shentsize"], h["e_shnum"],
              h["e_shstrndx"])
        sections = list(elf.iter_sections())
        for i, s in enumerate(sections):
            sh = s.header
            data = "-" if sh["sh_type"] in ("SHT_NOBITS", "SHT_NULL") else (s.data().hex() or "-")
            print("section", i, name_or_dash(s.name), sh["sh_type"], sh["sh_flags"],
                  sh["sh_addr"], sh["sh_offset"], sh["sh_size"], sh["sh_link"], sh["sh_info"],
                  sh["sh_addralign"], sh["sh_entsize"], data)
        for i, seg in enumerate(elf.iter_segments()):
            ph = seg.header
            names = [s.name for s in sections[1:] if seg.section_in_segment(s)]
            print("segment", i, ph["p_type"], ph["p_offset"], ph["p_vaddr"], ph["p_paddr"],
                  ph["p_filesz"], ph["p_memsz"], ph["p_flags"], ph["p_align"],
                  ",".join(names) or "-")


if __name__ == "__main__":
    main(sys.argv[1])
