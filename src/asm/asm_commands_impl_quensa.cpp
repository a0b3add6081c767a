/*
 * Builds the program-list entries of the Quensa variant. Several operations depend on r0: a play
 * or a branch that is given r0 changes to another opcode, and the shifts name r0 as their source.
 * Like the Baltor variant it keeps no state and closes each form with at(line).
 */
#include "asm/asm_commands_impl.hpp"
#include "asm/builder_checks.hpp"
#include "asm/instruction_form.hpp"

namespace tarvek {

using detail::Instr;
using detail::r0;

AsmList::Asm AsmCommandsImplQuensa::wwvfq(std::int32_t line) const {
    return Instr(Assembler::WWVFQ).at(line);
}

AsmList::Asm AsmCommandsImplQuensa::wprf(std::int32_t line) const {
    return Instr(Assembler::NONE).at(line);  // nothing to wait for
}

AsmList::Asm AsmCommandsImplQuensa::wvf(AsmRegister a, AsmRegister b, std::int32_t n,
                                        std::int32_t line) const {
    // With r0 the length is the immediate n, and the address moves from the third slot to the
    // source slot. Code that reads the address back from an entry has to look at the opcode first.
    if (b == r0) {
        return Instr(Assembler::WVFE).source(a).trailing(n).at(line);
    }
    return Instr(Assembler::WVF).third(a).source(b).trailing(n).at(line);
}

AsmList::Asm AsmCommandsImplQuensa::wvfi(AsmRegister, AsmRegister, std::int32_t,
                                         std::int32_t) const {
    detail::refuseOpcode("WVFI");
}

AsmList::Asm AsmCommandsImplQuensa::wvfs(Assembler::PlayDummyType kind, AsmRegister a,
                                         std::int32_t n, std::int32_t line) const {
    // Any kind other than dummyZero is written as 1: dummyHold with R4 and 7 gives "wvfs 1, R4,
    // 7".
    return Instr(Assembler::WVFS)
        .leading(kind != Assembler::dummyZero ? 1 : 0)
        .source(a)
        .trailing(n)
        .at(line);
}

AsmList::Asm AsmCommandsImplQuensa::wvft(AsmRegister a, std::int32_t n, std::int32_t line) const {
    return Instr(Assembler::WVFET).source(a).trailing(n).at(line);
}

AsmList::Asm AsmCommandsImplQuensa::brz(AsmRegister a, const std::string& label, bool noOptimize,
                                        std::int32_t line) const {
    // r0 holds zero, so the branch would be taken each time and a plain jump does the same. The
    // jump leaves its source slot unset.
    auto entry = a == r0 ? Instr(Assembler::JMP).label(label).at(line)
                         : Instr(Assembler::BRZ).source(a).label(label).at(line);
    entry.noOptimize = noOptimize;
    return entry;
}

AsmList::Asm AsmCommandsImplQuensa::ssl(AsmRegister a, std::int32_t line) const {
    // The shifted register is in the third slot alone; R3 gives "ssl R3, R0".
    return Instr(Assembler::SSL).third(a).source(r0).at(line);
}

AsmList::Asm AsmCommandsImplQuensa::ssr(AsmRegister a, std::int32_t line) const {
    return Instr(Assembler::SSR).third(a).source(r0).at(line);
}

AsmList::Asm AsmCommandsImplQuensa::ldiotrig(AsmRegister a, std::int32_t line) const {
    return Instr(Assembler::LD).destination(a).trailing(104).at(line);
}

}  // namespace tarvek
