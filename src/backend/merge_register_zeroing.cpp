// Register zeroing. ADDI rD, r0, 0 directly followed by ADDIU rD, rD, k (a
// 32-bit constant whose low 12 bits are zero) becomes one ADDIU rD, r0, k: the
// ADDI becomes an empty entry. An ADDI marked noOptimize stays.

#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"

namespace tarvek {

void AsmOptimize::mergeRegisterZeroing() {
    for (std::size_t i = 0; i + 1 < asmList.size(); ++i) {
        auto& zeroing = asmList[i];
        auto& upper = asmList[i + 1].instruction;
        const auto& a = zeroing.instruction;
        if (zeroing.noOptimize || a.command != Assembler::ADDI || a.source != listing::r0 ||
            a.trailingImmediates.size() != 1 || a.trailingImmediates[0].holdsText() ||
            a.trailingImmediates[0].toInt() != 0) {
            continue;
        }
        if (upper.command == Assembler::ADDIU && upper.source == a.destination &&
            upper.destination == a.destination) {
            listing::empty(zeroing);
            upper.source = listing::r0;
        }
    }
}

}  // namespace tarvek
