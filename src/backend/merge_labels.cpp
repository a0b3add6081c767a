// Adjacent labels. A run of labels directly after one another becomes its
// first label: every branch naming a later label of the run names the first
// one instead, and the later labels become empty entries with empty names.
// Any entry between two labels, an empty one included, ends the run.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"

namespace tarvek {

void AsmOptimize::mergeLabels() {
    // Label name to the positions of the branches naming it.
    std::unordered_map<std::string, std::vector<std::size_t>> branchesNaming;
    for (std::size_t i = 0; i < asmList.size(); ++i) {
        const auto& instruction = asmList[i].instruction;
        if (listing::isBranch(instruction.command)) {
            branchesNaming[instruction.label].push_back(i);
        }
    }
    const std::size_t size = asmList.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (!listing::isLabel(asmList[i].instruction.command)) {
            continue;
        }
        const std::string kept = asmList[i].instruction.label;
        for (std::size_t j = i + 1; j < size && listing::isLabel(asmList[j].instruction.command);
             ++j) {
            auto& merged = asmList[j].instruction;
            if (merged.label != kept) {
                const auto found = branchesNaming.find(merged.label);
                if (found != branchesNaming.end()) {
                    std::vector<std::size_t> moved = std::move(found->second);
                    branchesNaming.erase(found);
                    auto& target = branchesNaming[kept];
                    for (const std::size_t b : moved) {
                        asmList[b].instruction.label = kept;
                        target.push_back(b);
                    }
                }
            }
            listing::empty(asmList[j]);
            merged.label.clear();
        }
    }
}

}  // namespace tarvek
