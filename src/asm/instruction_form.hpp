#pragma once

// A short way for the instruction builders to fill one record slot by slot
// and stamp it as a program-list entry.

#include <cstdint>
#include <string>
#include <utility>

#include "asm/asm_list.hpp"

namespace tarvek::detail {

class Instr {
  public:
    explicit Instr(Assembler::Command command) : record_(command) {}

    Instr& source(AsmRegister r) {
        record_.source = r;
        return *this;
    }
    Instr& destination(AsmRegister r) {
        record_.destination = r;
        return *this;
    }
    Instr& third(AsmRegister r) {
        record_.third = r;
        return *this;
    }
    // The operand is built in place from what an Immediate is made of.
    template <typename T>
    Instr& leading(T&& value) {
        record_.leadingImmediates.emplace_back(std::forward<T>(value));
        return *this;
    }
    template <typename T>
    Instr& trailing(T&& value) {
        record_.trailingImmediates.emplace_back(std::forward<T>(value));
        return *this;
    }
    Instr& label(std::string name) {
        record_.label = std::move(name);
        return *this;
    }

    // A new entry with a fresh id at `line`; the form is used up.
    AsmList::Asm at(std::int32_t line) { return AsmList::Asm(std::move(record_), line); }

  private:
    Assembler record_;
};

// r0, which always reads zero.
inline constexpr AsmRegister r0{0};

}  // namespace tarvek::detail
