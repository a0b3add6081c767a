#pragma once

// A register operand of a sequencer instruction. Register 0 (r0) always reads
// zero; the numbers above it are virtual registers until register allocation
// maps them onto the sequencer's registers. A handle that is not valid marks
// an instruction slot that holds no register.
//
// Lives in the global namespace: every stage names it, and its text form is
// part of the assembly text.

#include <cstdint>

struct AsmRegister {
    // The empty handle.
    constexpr AsmRegister() = default;
    // Valid for n >= 0; a negative n gives the empty handle (index 0).
    constexpr explicit AsmRegister(int n) : index(n > 0 ? n : 0), valid(n >= 0) {}

    constexpr bool isValid() const { return valid; }
    constexpr explicit operator int() const { return index; }

    // Two empty handles are equal; a valid handle equals only a valid handle
    // of the same index.
    friend constexpr bool operator==(const AsmRegister& a, const AsmRegister& b) {
        return a.valid == b.valid && (!a.valid || a.index == b.index);
    }

    // A valid handle that names no real register (index 0x7FFFFFFF).
    static constexpr AsmRegister magicSkipRegister() { return AsmRegister(0x7FFFFFFF); }

    std::int32_t index = 0;
    bool valid = false;
};
