// Dead-code elimination (before the waveform planning). After a JMP, or a BRZ
// on r0, every entry up to the next label that an earlier branch names is
// unreachable: it becomes an empty entry, and a placeholder's play node leaves
// the play tree so the planner never plans for it. Labels always stay; a label
// that only later (backward) branches name does not end the unreachable
// stretch. Branches that were themselves emptied name nothing.


#include <cstddef>

#include "asm/node.hpp"
#include "backend/asm_optimize.hpp"
#include "backend/list_names.hpp"
#include "backend/list_vocabulary.hpp"

namespace tarvek {

void AsmOptimize::deadCodeElimination() {
    std::size_t branches = 0;
    for (const auto& entry : asmList) {
        branches += listing::isBranch(entry.instruction.command) ? 1 : 0;
    }
    // The names of branches that stay: an entry is either named here or
    // emptied, never both.
    ListNames namedByEarlierBranch(asmList, branches);
    bool unreachable = false;
    for (std::size_t i = 0; i < asmList.size(); ++i) {
        auto& entry = asmList[i];
        auto& instruction = entry.instruction;
        if (!unreachable) {
            if (listing::isBranch(instruction.command)) {
                namedByEarlierBranch.add(i);
                unreachable =
                    instruction.command == Assembler::JMP ||
                    (instruction.command == Assembler::BRZ && instruction.source == listing::r0);
            }
            continue;
        }
        if (listing::isLabel(instruction.command)) {
            unreachable = namedByEarlierBranch.find(instruction.label) == ListNames::none;
            continue;
        }
        listing::empty(entry);
        if (entry.node) {
            Node::remove(entry.node);
        }
    }
}

}  // namespace tarvek
