// Unused labels. A label that no branch of the list names becomes an empty
// entry with an empty name.


#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"
#include "foundation/name_ids.hpp"

namespace tarvek {

void AsmOptimize::removeUnusedLabels() {
    // Views of the branches' own names: only labels are changed below.
    NameIds named;
    for (const auto& entry : asmList) {
        if (listing::isBranch(entry.instruction.command)) {
            named.add(entry.instruction.label);
        }
    }
    for (auto& entry : asmList) {
        auto& instruction = entry.instruction;
        if (listing::isLabel(instruction.command) && !named.contains(instruction.label)) {
            listing::empty(entry);
            instruction.label.clear();
        }
    }
}

}  // namespace tarvek
