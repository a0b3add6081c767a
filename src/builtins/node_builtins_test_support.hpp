#pragma once

// What the instructions of a node or oscillator built-in do, in a form the
// tests compare with the words the instrument must receive: the loads are
// followed through the registers, and each store is shown with the word it
// stores.

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "asm/asm_list.hpp"
#include "asm/node.hpp"

namespace tarvek::testing {

// One line per entry: "<address>=0x<word>" for a store of a known word,
// "<address>=R<n>" for a store of a register loaded elsewhere (a run-time
// value), "<address>=ld" for a store of a register loaded from the
// sequencer's addresses, "ld <address>" for such a load, "trap", "sync" for
// a synchronisation placeholder, and the mnemonic of anything else. The
// loads of constants (addi, addiu) are followed, not listed.
inline std::vector<std::string> effects(const AsmList& list) {
    std::map<std::int32_t, std::optional<std::uint32_t>> known{{0, 0u}};
    std::map<std::int32_t, bool> loaded;
    std::vector<std::string> lines;
    char text[64];
    const auto value = [&](AsmRegister reg) -> std::optional<std::uint32_t> {
        const auto found = known.find(reg.index);
        return found == known.end() ? std::nullopt : found->second;
    };
    for (const auto& entry : list) {
        const Assembler& a = entry.instruction;
        const std::uint32_t imm =
            a.trailingImmediates.empty() ? 0 : a.trailingImmediates[0].toUnsigned();
        switch (a.command) {
            case Assembler::ADDI:
            case Assembler::ADDIU: {
                const auto base = value(a.source);
                const std::uint32_t add = a.command == Assembler::ADDI ? imm : imm << 12;
                known[a.destination.index] =
                    base ? std::optional<std::uint32_t>(*base + add) : std::nullopt;
                loaded.erase(a.destination.index);
                break;
            }
            case Assembler::ST:
                if (const auto word = value(a.source)) {
                    std::snprintf(text, sizeof text, "%u=0x%X", imm, *word);
                } else if (loaded.count(a.source.index) != 0) {
                    std::snprintf(text, sizeof text, "%u=ld", imm);
                } else {
                    std::snprintf(text, sizeof text, "%u=R%d", imm, a.source.index);
                }
                lines.push_back(text);
                break;
            case Assembler::LD:
                known[a.destination.index] = std::nullopt;
                loaded[a.destination.index] = true;
                std::snprintf(text, sizeof text, "ld %u", imm);
                lines.push_back(text);
                break;
            case Assembler::TRAP:
                lines.push_back("trap");
                break;
            default:
                if (entry.node && entry.node->type == Node::NodeType::sync_baltor) {
                    lines.push_back("sync");
                } else {
                    lines.push_back(Assembler::commandToString(a.command));
                }
                break;
        }
    }
    return lines;
}

// The registers the constant loads of `list` write.
inline std::vector<std::int32_t> loadedRegisters(const AsmList& list) {
    std::vector<std::int32_t> registers;
    for (const auto& entry : list) {
        const Assembler& a = entry.instruction;
        if (a.command == Assembler::ADDI || a.command == Assembler::ADDIU) {
            registers.push_back(a.destination.index);
        }
    }
    return registers;
}

}  // namespace tarvek::testing

namespace tarvek::testing::builtin_tests {

using testing::effects;

}  // namespace tarvek::testing::builtin_tests
