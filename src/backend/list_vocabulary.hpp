#pragma once

// The words the optimiser's passes use for program-list entries.

#include "asm/asm_list.hpp"
#include "asm/asm_register.hpp"
#include "asm/assembler.hpp"

namespace tarvek::listing {

// BRZ, BRNZ, BRGZ and JMP; their target is the label name in `label`.
inline bool isBranch(Assembler::Command command) {
    return command == Assembler::BRZ || command == Assembler::BRNZ || command == Assembler::BRGZ ||
           command == Assembler::JMP;
}

inline bool isLabel(Assembler::Command command) {
    return command == Assembler::LABEL;
}

// An entry that produces nothing: empty, or a placeholder whose meaning is its
// play node.
inline bool isEmpty(Assembler::Command command) {
    return command == Assembler::NONE;
}

// Anything but empty entries, labels and command-4 entries (msg and err count).
inline bool isInstruction(Assembler::Command command) {
    return command != Assembler::NONE && command != Assembler::LABEL &&
           command != Assembler::COMMENT;
}

// A valid register other than r0.
inline bool isVirtual(const AsmRegister& reg) {
    return reg.isValid() && reg.index != 0;
}

inline constexpr AsmRegister r0{0};

// Turns the entry into an empty one; every other field stays.
inline void empty(AsmList::Asm& entry) {
    entry.instruction.command = Assembler::NONE;
}

}  // namespace tarvek::listing
