// Dead-code elimination (before the waveform planning). After a JMP, or a BRZ
// on r0, every entry up to the next label that an earlier branch names is
// unreachable: it becomes an empty entry, and a placeholder's play node leaves
// the play tree so the planner never plans for it. Labels always stay; a label
// that only later (backward) branches name does not end the unreachable
// stretch. Branches that were themselves emptied name nothing.


#include "asm/node.hpp"
#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"
#include "foundation/name_ids.hpp"

namespace tarvek {

void AsmOptimize::deadCodeElimination() {
    // Views of the names of branches that stay: an entry is either named
    // here or emptied, never both.
    NameIds namedByEarlierBranch;
    bool unreachable = false;
    for (auto& entry : asmList) {
        auto& instruction = entry.instruction;
        if (!unreachable) {
            if (listing::isBranch(instruction.command)) {
                namedByEarlierBranch.add(instruction.label);
                unreachable =
                    instruction.command == Assembler::JMP ||
                    (instruction.command == Assembler::BRZ && instruction.source == listing::r0);
            }
            continue;
        }
        if (listing::isLabel(instruction.command)) {
            unreachable = !namedByEarlierBranch.contains(instruction.label);
            continue;
        }
        listing::empty(entry);
        if (entry.node) {
            Node::remove(entry.node);
        }
    }
}

}  // namespace tarvek
