// Unused labels. A label that no branch of the list names becomes an empty
// entry with an empty name.


#include <cstddef>

#include "backend/asm_optimize.hpp"
#include "backend/list_names.hpp"
#include "backend/list_vocabulary.hpp"

namespace tarvek {

void AsmOptimize::removeUnusedLabels() {
    std::size_t branches = 0;
    for (const auto& entry : asmList) {
        branches += listing::isBranch(entry.instruction.command) ? 1 : 0;
    }
    // The branches' names: only labels are changed below.
    ListNames named(asmList, branches);
    for (std::size_t i = 0; i < asmList.size(); ++i) {
        if (listing::isBranch(asmList[i].instruction.command)) {
            named.add(i);
        }
    }
    for (auto& entry : asmList) {
        auto& instruction = entry.instruction;
        if (listing::isLabel(instruction.command) && named.find(instruction.label) == ListNames::none) {
            listing::empty(entry);
            instruction.label.clear();
        }
    }
}

}  // namespace tarvek
