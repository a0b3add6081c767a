/*
 * Builds the program-list entries of the Baltor variant. A supported operation fills an
 * instruction form slot by slot and closes it with at(line), which yields the entry; an operation
 * this variant lacks throws before a form is begun. No state is kept, so the operations can be
 * called in any order.
 */
#include "asm/asm_commands_impl.hpp"
#include "asm/builder_checks.hpp"
#include "asm/instruction_form.hpp"

namespace tarvek {

using detail::Instr;
using detail::r0;

AsmList::Asm AsmCommandsImplBaltor::wwvfq(std::int32_t) const {
    detail::refuseOpcode("WWVFQ");
}

AsmList::Asm AsmCommandsImplBaltor::wprf(std::int32_t line) const {
    return Instr(Assembler::WPRF).at(line);
}

AsmList::Asm AsmCommandsImplBaltor::wvf(AsmRegister a, AsmRegister b, std::int32_t n,
                                        std::int32_t line) const {
    return Instr(Assembler::WVF).third(a).source(b).trailing(n).at(line);
}

AsmList::Asm AsmCommandsImplBaltor::wvfi(AsmRegister a, AsmRegister b, std::int32_t n,
                                         std::int32_t line) const {
    // An unset register differs from r0 too and is refused here as well. Once r0 has passed, the
    // length is the one in n.
    if (!(b == r0)) {
        detail::refuseRegister("WVFI");  // this generation takes the length only as immediate
    }
    return Instr(Assembler::WVFI).third(a).source(r0).trailing(n).at(line);
}

AsmList::Asm AsmCommandsImplBaltor::wvfs(Assembler::PlayDummyType, AsmRegister, std::int32_t,
                                         std::int32_t) const {
    detail::refuseOpcode("WVFS");
}

AsmList::Asm AsmCommandsImplBaltor::wvft(AsmRegister, std::int32_t, std::int32_t) const {
    detail::refuseOpcode("WVFT");
}

AsmList::Asm AsmCommandsImplBaltor::brz(AsmRegister a, const std::string& label, bool noOptimize,
                                        std::int32_t line) const {
    auto entry = Instr(Assembler::BRZ).source(a).label(label).at(line);
    // The flag is set on the finished entry, since the form is closed by then. With r0 the opcode
    // stays BRZ, unlike in the Quensa variant.
    entry.noOptimize = noOptimize;
    return entry;
}

// The operand register fills both slots, so R3 gives "ssl R3, R3".
AsmList::Asm AsmCommandsImplBaltor::ssl(AsmRegister a, std::int32_t line) const {
    return Instr(Assembler::SSL).third(a).source(a).at(line);
}

AsmList::Asm AsmCommandsImplBaltor::ssr(AsmRegister a, std::int32_t line) const {
    return Instr(Assembler::SSR).third(a).source(a).at(line);
}

AsmList::Asm AsmCommandsImplBaltor::ldiotrig(AsmRegister a, std::int32_t line) const {
    return Instr(Assembler::LD).destination(a).trailing(96).at(line);
}

}  // namespace tarvek
