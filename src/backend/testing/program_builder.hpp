/*
 * Builds an instruction list through chained calls, so a test can write a program as one
 * expression. The instruction methods fill an Assembler and pass it to add(), the one place where
 * entries are appended. Entries stay in call order, and jumps name their targets by label text
 * that is not resolved here, so a label may come before or after its jumps.
 */
#pragma once

// Test support: program lists written instruction by instruction. Entry i gets
// source line i + 1, so a line names the entry it belongs to.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "asm/asm_list.hpp"
#include "asm/node.hpp"

// Registers in test failure messages.
inline void PrintTo(const AsmRegister& reg, std::ostream* out) {
    *out << (reg.isValid() ? "r" + std::to_string(reg.index) : std::string("(none)"));
}

namespace tarvek::testing {

class Program {
  public:
    using Command = Assembler::Command;

    // dest = source + k
    Program& addi(int dest, int source, int k) { return op(Command::ADDI, dest, source, -1, k); }
    // dest = source + (k << 12)
    Program& addiu(int dest, int source, int k) { return op(Command::ADDIU, dest, source, -1, k); }
    // third = third + source (and the other register operations alike)
    Program& addr(int third, int source) { return op(Command::ADDR, -1, source, third); }
    // Operand order matters here: subr(3, 1) sets r3 to r3 - r1, with the result in the first
    // argument.
    Program& subr(int third, int source) { return op(Command::SUBR, -1, source, third); }
    Program& ld(int dest) { return op(Command::LD, dest, -1, -1); }
    Program& st(int source) { return op(Command::ST, -1, source, -1); }
    // Reads both registers.
    Program& wvf(int source, int third) { return op(Command::WVF, -1, source, third); }
    Program& nop() { return op(Command::NOP, -1, -1, -1); }
    Program& end() { return op(Command::END, -1, -1, -1); }
    // Jumps when the register is zero, so brz(0, target) always jumps, as r0 reads as zero.
    Program& brz(int reg, const std::string& target) { return branch(Command::BRZ, reg, target); }
    Program& brnz(int reg, const std::string& target) { return branch(Command::BRNZ, reg, target); }
    // The comparison is signed: a value with the top bit set counts as negative and does not jump.
    Program& brgz(int reg, const std::string& target) { return branch(Command::BRGZ, reg, target); }
    Program& jmp(const std::string& target) { return branch(Command::JMP, -1, target); }
    Program& label(const std::string& name) {
        Assembler in(Command::LABEL);
        in.label = name;
        return add(std::move(in));
    }
    Program& empty() { return add(Assembler(Command::NONE)); }
    Program& comment(const std::string& text) {
        Assembler in(Command::COMMENT);
        in.comment = text;
        return add(std::move(in));
    }
    Program& msg(const std::string& text) { return message(Command::MSG, text); }
    Program& err(const std::string& text) { return message(Command::ERR, text); }
    // A placeholder carrying `node` (command -1).
    Program& placeholder(std::shared_ptr<Node> node) {
        // The entry has to be appended first, since the node is attached to the list entry and not
        // to the instruction.
        add(Assembler(Command::NONE));
        list_.back().node = std::move(node);
        return *this;
    }
    Program& add(Assembler instruction) {
        list_.append(
            AsmList::Asm(std::move(instruction), static_cast<std::int32_t>(list_.size()) + 1));
        return *this;
    }
    Program& reserve(std::size_t entries) {
        list_.reserve(entries);
        return *this;
    }
    // The last entry, for marking it.
    AsmList::Asm& last() { return list_.back(); }

    // Refers to the builder's own list, so the Program must outlive its use, and later calls show
    // through it.
    const AsmList& list() const { return list_; }
    std::size_t size() const { return list_.size(); }

  private:
    // A register number of -1 marks a slot the instruction does not use; 0 would name r0 instead.
    Program& op(Command command, int dest, int source, int third) {
        Assembler in(command);
        in.destination = AsmRegister(dest);
        in.source = AsmRegister(source);
        in.third = AsmRegister(third);
        return add(std::move(in));
    }
    Program& op(Command command, int dest, int source, int third, int k) {
        // Appends the entry without its constant, then patches that same entry through back(), so
        // nothing may be appended between the two steps.
        op(command, dest, source, third);
        list_.back().instruction.trailingImmediates = {Immediate(k)};
        return *this;
    }
    Program& branch(Command command, int reg, const std::string& target) {
        Assembler in(command);
        in.source = AsmRegister(reg);
        in.label = target;
        return add(std::move(in));
    }
    Program& message(Command command, const std::string& text) {
        Assembler in(command);
        in.trailingImmediates = {Immediate(text)};
        return add(std::move(in));
    }

    AsmList list_;
};

}  // namespace tarvek::testing
