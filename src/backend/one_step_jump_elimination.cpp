// One-step jump elimination. A branch whose target label follows it with only
// empty entries, command-4 entries and labels in between jumps to where it
// would go anyway: it becomes an empty entry (conditional branches too). A
// branch marked noOptimize stays. The label is left for the label passes.

#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"

namespace tarvek {

void AsmOptimize::oneStepJumpElimination() {
    const std::size_t size = asmList.size();
    for (std::size_t i = 0; i < size; ++i) {
        auto& branch = asmList[i];
        if (!listing::isBranch(branch.instruction.command) || branch.noOptimize) {
            continue;
        }
        for (std::size_t j = i + 1; j < size; ++j) {
            const auto& passed = asmList[j].instruction;
            if (listing::isLabel(passed.command)) {
                if (passed.label == branch.instruction.label) {
                    listing::empty(branch);
                    break;
                }
            } else if (!listing::isEmpty(passed.command) && passed.command != Assembler::COMMENT) {
                break;
            }
        }
    }
}

}  // namespace tarvek
