#pragma once

// A register operand of a sequencer instruction. Register 0 (r0) always reads
// zero; the numbers above it are virtual registers until register allocation
// maps them onto the sequencer's registers. A handle that is not valid marks
// an instruction slot that holds no register.
//
// One 32-bit word: the index of a valid handle (0 to 0x7FFFFFFF), kEmpty for
// the empty one. A program list holds three per entry, and hundreds of
// thousands of entries.
//
// Lives in the global namespace: every stage names it, and its text form is
// part of the assembly text.

#include <cstdint>

struct AsmRegister {
    // The index word of the empty handle.
    static constexpr std::int32_t kEmpty = -1;

    // The empty handle.
    constexpr AsmRegister() = default;
    // Valid for n >= 0; a negative n gives the empty handle.
    constexpr explicit AsmRegister(int n) : index(n >= 0 ? n : kEmpty) {}

    constexpr bool isValid() const { return index >= 0; }
    // The index of a valid handle; 0 for the empty one.
    constexpr explicit operator int() const { return index >= 0 ? index : 0; }

    // Two empty handles are equal; a valid handle equals only a valid handle
    // of the same index.
    friend constexpr bool operator==(const AsmRegister& a, const AsmRegister& b) {
        return a.index == b.index;
    }

    // A valid handle that names no real register (index 0x7FFFFFFF).
    static constexpr AsmRegister magicSkipRegister() { return AsmRegister(0x7FFFFFFF); }

    // Read it only of a valid handle; write only indices >= 0 (a valid
    // handle stays valid).
    std::int32_t index = kEmpty;
};

static_assert(sizeof(AsmRegister) == 4);
