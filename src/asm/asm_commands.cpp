/*
 * Turns requests for sequencer instructions into program-list entries. A builder checks registers,
 * fills the operand slots of an Instr and closes it with at(), which stamps the current lineNr;
 * generation-dependent forms go to the encoder with that line as an argument. Immediate forms meet
 * in alui, which may split a constant, or in aluiu, which does not, and Value operands first pass
 * through toInt32. Named loads and stores reduce to ld and st at fixed addresses. The builders are
 * const but rely on state set beforehand: lineNr, warningCallback and, for some large constants,
 * scratchRegister.
 */
#include "asm/asm_commands.hpp"

#include <limits>

#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/throw_exception.hpp>

#include "asm/builder_checks.hpp"
#include "asm/instruction_form.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "foundation/error_messages.hpp"
#include "value/resources_exception.hpp"
#include "value/value.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

using detail::Instr;
using detail::r0;
using detail::requireRegister;

namespace {

// The lower-case mnemonic, as the ALU builders name a refused command.
std::string mnemonic(Assembler::Command command) {
    return Assembler::commandToString(command);
}

// Both registers valid, else the refusal names the command's mnemonic.
void requireRegisters(AsmRegister a, AsmRegister b, Assembler::Command command) {
    if (!a.isValid() || !b.isValid()) {
        detail::refuseRegister(mnemonic(command));
    }
}

// -524287 <= i <= 524286: one short of the 20-bit signed range at both ends.
bool fitsImmediate(std::int32_t i) {
    // Adding 0x7FFFF as unsigned moves the lower bound to 0, so one comparison tests both ends:
    // -524287 becomes 0 and 524286 becomes 0xFFFFD, while -524288 wraps to 0xFFFFFFFF and fails.
    return static_cast<std::uint32_t>(i) + 0x7FFFFu <= 0xFFFFDu;
}

}  // namespace

// The device type picks the encoder once, for the lifetime of the object. scratchRegister stays
// empty here and must be bound before an in-place andi, ori or xnori with a large constant.
AsmCommands::AsmCommands(const AWGCompilerConfig& config, std::shared_ptr<WavetableFront> wavetable,
                         WarningCallback warningCallback)
    : wavetable(std::move(wavetable)),
      encoder(AsmCommandsImpl::getInstance(config.deviceType)),
      warningCallback(std::move(warningCallback)),
      deviceCount(config.deviceCount) {}

AsmCommands::~AsmCommands() = default;

// Single instructions.

AsmList::Asm AsmCommands::prf(AsmRegister a, AsmRegister b, std::int32_t n) const {
    requireRegister(a, "PRF");
    requireRegister(b, "PRF");
    // The first register goes into the third slot and the second into the source slot, the same
    // layout that wtrig and alur use.
    return Instr(Assembler::PRF).third(a).source(b).trailing(n).at(lineNr);
}

AsmList::Asm AsmCommands::wprf() const {
    return Instr(Assembler::WPRF).at(lineNr);
}
AsmList::Asm AsmCommands::wwvfq() const {
    return Instr(Assembler::WWVFQ).at(lineNr);
}
AsmList::Asm AsmCommands::wwvf() const {
    return Instr(Assembler::WWVF).at(lineNr);
}

AsmList::Asm AsmCommands::cwvf(std::int32_t word) const {
    return Instr(Assembler::CWVF).trailing(word).at(lineNr);
}

AsmList::Asm AsmCommands::cwvfr(AsmRegister a) const {
    return Instr(Assembler::CWVFR).source(a).at(lineNr);
}

AsmList::Asm AsmCommands::wtrig(AsmRegister a, AsmRegister b) const {
    requireRegister(a, "WTRIG");
    requireRegister(b, "WTRIG");
    return Instr(Assembler::WTRIG).third(a).source(b).at(lineNr);
}

AsmList::Asm AsmCommands::wtrigi(std::int32_t n) const {
    return Instr(Assembler::WTRIGI).trailing(n).at(lineNr);
}

AsmList::Asm AsmCommands::trap() const {
    return Instr(Assembler::TRAP).at(lineNr);
}
AsmList::Asm AsmCommands::irpt() const {
    return Instr(Assembler::IRPT).at(lineNr);
}
AsmList::Asm AsmCommands::end() const {
    return Instr(Assembler::END).at(lineNr);
}
AsmList::Asm AsmCommands::nop() const {
    return Instr(Assembler::NOP).at(lineNr);
}

AsmList::Asm AsmCommands::fb(std::int32_t n) const {
    return Instr(Assembler::FB).trailing(n).at(lineNr);
}

AsmList::Asm AsmCommands::brnz(AsmRegister a, const std::string& label, bool noOptimize) const {
    requireRegister(a, "BRNZ");
    auto entry = Instr(Assembler::BRNZ).source(a).label(label).at(lineNr);
    // The flag is a field of the finished entry, not part of the Instr chain, so it is set after
    // at() has produced the entry.
    entry.noOptimize = noOptimize;
    return entry;
}

AsmList::Asm AsmCommands::brgz(AsmRegister a, const std::string& label, bool noOptimize) const {
    requireRegister(a, "BRGZ");
    auto entry = Instr(Assembler::BRGZ).source(a).label(label).at(lineNr);
    entry.noOptimize = noOptimize;
    return entry;
}

// There is no separate load-constant instruction here: r0 reads as zero, so adding the constant to
// r0 sets the register. alui and smap build constants the same way.
AsmList::Asm AsmCommands::asmZero(AsmRegister a) const {
    return Instr(Assembler::ADDI).destination(a).source(r0).trailing(0).at(lineNr);
}

AsmList::Asm AsmCommands::asmOne(AsmRegister a) const {
    return Instr(Assembler::ADDI).destination(a).source(r0).trailing(1).at(lineNr);
}

AsmList::Asm AsmCommands::asmLabel(const std::string& name) const {
    return Instr(Assembler::LABEL).label(name).at(0);
}

AsmList::Asm AsmCommands::asmMessage(const std::string& text, bool isError) const {
    // At the current line, so that the report names the line of the print.
    return Instr(isError ? Assembler::ERR : Assembler::MSG).trailing(text).at(lineNr);
}

// Through the encoder variant.

AsmList::Asm AsmCommands::wvf(AsmRegister a, AsmRegister b, std::int32_t n) const {
    requireRegister(a, "WVF");
    return encoder->wvf(a, b, n, lineNr);
}

AsmList::Asm AsmCommands::wvfi(AsmRegister a, AsmRegister b, std::int32_t n) const {
    requireRegister(a, "WVFI");
    return encoder->wvfi(a, b, n, lineNr);
}

AsmList::Asm AsmCommands::wvfs(Assembler::PlayDummyType kind, AsmRegister a, std::int32_t n) const {
    // The refusal shares its message with toInt32, here with a width of 1 instead of 32: any other
    // kind is reported as a value that does not fit in one bit.
    if (kind != Assembler::dummyZero && kind != Assembler::dummyHold) {
        BOOST_THROW_EXCEPTION(ResourcesException(
            ErrorMessages::format(ErrorMessageT::MSG_5, static_cast<std::int32_t>(kind), 1)));
    }
    // The index is tested instead of calling requireRegister, because a missing register is
    // allowed here and has to become r0 instead of a refusal.
    return encoder->wvfs(kind, a.index > 0 ? a : r0, n, lineNr);
}

AsmList::Asm AsmCommands::wvft(AsmRegister a, std::int32_t n) const {
    return encoder->wvft(a, n, lineNr);
}

AsmList::Asm AsmCommands::brz(AsmRegister a, const std::string& label, bool noOptimize) const {
    requireRegister(a, "BRZ");
    return encoder->brz(a, label, noOptimize, lineNr);
}

// Branch-if-zero on r0 is always taken, since r0 reads as zero. Going through the encoder's brz
// gives the jump the same generation-dependent form as a conditional branch.
AsmList::Asm AsmCommands::br(const std::string& label, bool noOptimize) const {
    return encoder->brz(r0, label, noOptimize, lineNr);
}

AsmList::Asm AsmCommands::ssl(AsmRegister a) const {
    requireRegister(a, "SSL");
    return encoder->ssl(a, lineNr);
}

AsmList::Asm AsmCommands::ssr(AsmRegister a) const {
    requireRegister(a, "SSR");
    return encoder->ssr(a, lineNr);
}

AsmList::Asm AsmCommands::ldiotrig(AsmRegister a) const {
    requireRegister(a, "LDIOTRIG");
    return encoder->ldiotrig(a, lineNr);
}

// Register ALU.

AsmList::Asm AsmCommands::alur(Assembler::Command command, AsmRegister a, AsmRegister b) const {
    requireRegisters(a, b, command);
    // The third slot is both left operand and result, so the old content of a is lost. The order
    // matters for SUBR, which leaves a minus b in a.
    return Instr(command).third(a).source(b).at(lineNr);
}

AsmList::Asm AsmCommands::addr(AsmRegister a, AsmRegister b) const {
    return alur(Assembler::ADDR, a, b);
}
AsmList::Asm AsmCommands::subr(AsmRegister a, AsmRegister b) const {
    return alur(Assembler::SUBR, a, b);
}
AsmList::Asm AsmCommands::andr(AsmRegister a, AsmRegister b) const {
    return alur(Assembler::ANDR, a, b);
}
AsmList::Asm AsmCommands::orr(AsmRegister a, AsmRegister b) const {
    return alur(Assembler::ORR, a, b);
}
AsmList::Asm AsmCommands::xnorr(AsmRegister a, AsmRegister b) const {
    return alur(Assembler::XNORR, a, b);
}

// ALU with immediates.

AsmList::Asm AsmCommands::aluiu(Assembler::Command command, AsmRegister d, AsmRegister s,
                                Immediate imm) const {
    requireRegisters(d, s, command);
    // The operand is stored as given and never split. For ADDIU that means the caller supplies the
    // upper part already shifted down by 12, as alui does for its own pair.
    return Instr(command).destination(d).source(s).trailing(std::move(imm)).at(lineNr);
}

AsmRegister AsmCommands::scratch() const {
    // An empty source is tested first so that the caller gets a ResourcesException with a reason,
    // not std::bad_function_call.
    if (!scratchRegister) {
        BOOST_THROW_EXCEPTION(
            ResourcesException("no scratch register available for a constant beyond the "
                               "immediate range"));
    }
    // Each call draws another number from the source, so a caller must keep the result and reuse
    // it for every instruction that touches the same constant.
    return AsmRegister(scratchRegister());
}

AsmList AsmCommands::alui(Assembler::Command command, AsmRegister d, AsmRegister s,
                          Immediate imm) const {
    requireRegisters(d, s, command);
    // The signed view decides whether the constant fits; the unsigned view is split, so that the
    // right shift fills with zeros for negative constants too.
    const std::int32_t i = imm.toInt();
    const std::uint32_t u = imm.toUnsigned();
    // The low 12 bits go to ADDI and the upper 20 to ADDIU, which adds its operand times 4096. For
    // 600000 (0x927C0) low is 1984 and high is 146, and 146 * 4096 + 1984 = 600000. low is at most
    // 4095, so it always fits the immediate range.
    const Address32 low(u & 0xFFFu);
    const Address32 high(u >> 12);
    AsmList list;
    // The command itself is not examined on this path; only a constant that does not fit needs a
    // known way to split it.
    if (fitsImmediate(i)) {
        list.append(Instr(command).destination(d).source(s).trailing(i).at(lineNr));
        return list;
    }
    if (command == Assembler::ADDI) {
        // The pair adds the full 32-bit value, with wrap-around.
        list.append(Instr(Assembler::ADDI).destination(d).source(s).trailing(low).at(lineNr));
        // This step must read d, not s, to build on the first sum. As s is read only by the first
        // instruction, d and s may be the same register and no scratch is needed.
        list.append(Instr(Assembler::ADDIU).destination(d).source(d).trailing(high).at(lineNr));
        return list;
    }
    // The logical operations cannot be applied in two immediate halves like an addition, so the
    // whole constant is built in a register and combined by the register form.
    Assembler::Command registerForm;
    switch (command) {
        case Assembler::ORI:
            registerForm = Assembler::ORR;
            break;
        case Assembler::XNORI:
            registerForm = Assembler::XNORR;
            break;
        case Assembler::ANDI:
            registerForm = Assembler::ANDR;
            break;
        default:
            // Refusing here, before scratch() is called, means an unsupported command does not use
            // up a register number.
            BOOST_THROW_EXCEPTION(ResourcesException(
                ErrorMessages::format(ErrorMessageT::MSG_218, mnemonic(command))));
    }
    // The constant goes into d and is combined with s there; when d is s,
    // that would overwrite s first, so the constant goes into a scratch
    // register and is combined into d.
    const bool inPlace = d == s;
    // With distinct registers, ori(d, s, 0x12345678) gives d := r0 + 0x678, d := d + (0x12345 <<
    // 12), d := d OR s. With d equal to s, the first two steps fill the scratch register and the
    // last is d := d OR scratch.
    const AsmRegister constant = inPlace ? scratch() : d;
    const AsmRegister other = inPlace ? constant : s;
    list.append(Instr(Assembler::ADDI).destination(constant).source(r0).trailing(low).at(lineNr));
    list.append(
        Instr(Assembler::ADDIU).destination(constant).source(constant).trailing(high).at(lineNr));
    // alur computes d OP other, so with distinct registers the constant is the left operand. That
    // is harmless because OR, AND and XNOR are commutative; a non-commutative command added to the
    // switch would give a wrong result.
    list.append(alur(registerForm, d, other));
    return list;
}

AsmList AsmCommands::addi32(AsmRegister d, AsmRegister s, Immediate imm) const {
    // The refusal names the builder, not a mnemonic, because the result is a pair of instructions.
    requireRegister(d, "addi32");
    requireRegister(s, "addi32");
    const std::uint32_t u = imm.toUnsigned();
    AsmList list;
    list.append(
        Instr(Assembler::ADDI).destination(d).source(s).trailing(Address32(u & 0xFFFu)).at(lineNr));
    list.append(
        Instr(Assembler::ADDIU).destination(d).source(d).trailing(Address32(u >> 12)).at(lineNr));
    // The flag keeps the length fixed. For a constant of 5 the second instruction adds zero, and
    // an optimiser could otherwise drop it.
    for (auto& entry : list) {
        entry.noOptimize = true;
    }
    return list;
}

AsmList AsmCommands::addi(AsmRegister d, AsmRegister s, Immediate imm) const {
    return alui(Assembler::ADDI, d, s, std::move(imm));
}
// The conversion runs before alui checks the registers, so an out-of-range value warns even if the
// registers are then refused. For example 3e9 warns, becomes 0x7FFFFFFF and is emitted as a pair
// with low 0xFFF and high 0x7FFFF.
AsmList AsmCommands::addi(AsmRegister d, AsmRegister s, const Value& value) const {
    return alui(Assembler::ADDI, d, s, Immediate(toInt32(value)));
}
AsmList AsmCommands::andi(AsmRegister d, AsmRegister s, Immediate imm) const {
    return alui(Assembler::ANDI, d, s, std::move(imm));
}
AsmList AsmCommands::andi(AsmRegister d, AsmRegister s, const Value& value) const {
    return alui(Assembler::ANDI, d, s, Immediate(toInt32(value)));
}
AsmList AsmCommands::ori(AsmRegister d, AsmRegister s, Immediate imm) const {
    return alui(Assembler::ORI, d, s, std::move(imm));
}
AsmList AsmCommands::ori(AsmRegister d, AsmRegister s, const Value& value) const {
    return alui(Assembler::ORI, d, s, Immediate(toInt32(value)));
}
AsmList AsmCommands::xnori(AsmRegister d, AsmRegister s, Immediate imm) const {
    return alui(Assembler::XNORI, d, s, std::move(imm));
}
AsmList AsmCommands::xnori(AsmRegister d, AsmRegister s, const Value& value) const {
    return alui(Assembler::XNORI, d, s, Immediate(toInt32(value)));
}
AsmList::Asm AsmCommands::addiu(AsmRegister d, AsmRegister s, Immediate imm) const {
    return aluiu(Assembler::ADDIU, d, s, std::move(imm));
}
// The conversion clamps to 32 bits only, not to the width of the immediate field, and aluiu does
// not check the result either.
AsmList::Asm AsmCommands::addiu(AsmRegister d, AsmRegister s, const Value& value) const {
    return aluiu(Assembler::ADDIU, d, s, Immediate(toInt32(value)));
}
AsmList::Asm AsmCommands::andiu(AsmRegister d, AsmRegister s, Immediate imm) const {
    return aluiu(Assembler::ANDIU, d, s, std::move(imm));
}
AsmList::Asm AsmCommands::andiu(AsmRegister d, AsmRegister s, const Value& value) const {
    return aluiu(Assembler::ANDIU, d, s, Immediate(toInt32(value)));
}
AsmList::Asm AsmCommands::oriu(AsmRegister d, AsmRegister s, Immediate imm) const {
    return aluiu(Assembler::ORIU, d, s, std::move(imm));
}
AsmList::Asm AsmCommands::oriu(AsmRegister d, AsmRegister s, const Value& value) const {
    return aluiu(Assembler::ORIU, d, s, Immediate(toInt32(value)));
}
AsmList::Asm AsmCommands::xnoriu(AsmRegister d, AsmRegister s, Immediate imm) const {
    return aluiu(Assembler::XNORIU, d, s, std::move(imm));
}
AsmList::Asm AsmCommands::xnoriu(AsmRegister d, AsmRegister s, const Value& value) const {
    return aluiu(Assembler::XNORIU, d, s, Immediate(toInt32(value)));
}

std::int32_t AsmCommands::toInt32(const Value& value) const {
    const auto warn = [&] {
        warningCallback(ErrorMessages::format(ErrorMessageT::MSG_5, value.toDouble(), 32));
    };
    try {
        // The exception type tells which end was passed: 3e9 gives the maximum and -3e9 the
        // minimum, each after a warning. Any other exception from the conversion goes through to
        // the caller.
        return value.toInt();
    } catch (const boost::numeric::positive_overflow&) {
        warn();
        return std::numeric_limits<std::int32_t>::max();
    } catch (const boost::numeric::negative_overflow&) {
        warn();
        return std::numeric_limits<std::int32_t>::min();
    }
}

// Loads and stores.

AsmList::Asm AsmCommands::ld(AsmRegister a, std::uint32_t address) const {
    requireRegister(a, "LD");
    return Instr(Assembler::LD).destination(a).trailing(Address32(address)).at(lineNr);
}

AsmList::Asm AsmCommands::st(AsmRegister a, std::uint32_t address) const {
    requireRegister(a, "ST");
    return Instr(Assembler::ST).source(a).trailing(Address32(address)).at(lineNr);
}

AsmList::Asm AsmCommands::luser(AsmRegister a, std::uint32_t address) const {
    // ld checks the register again, but checking here first makes the refusal name LUSER instead
    // of LD. The other named loads and stores do the same.
    requireRegister(a, "LUSER");
    return ld(a, address);
}

AsmList::Asm AsmCommands::suser(AsmRegister a, std::uint32_t address) const {
    requireRegister(a, "SUSER");
    return st(a, address);
}

AsmList::Asm AsmCommands::ldio(AsmRegister a, bool alternative) const {
    requireRegister(a, "LDIO");
    // sdio uses the same two addresses, so a load and a store with the same flag reach the same
    // location; change them together.
    return ld(a, alternative ? 510 : 32);
}

AsmList::Asm AsmCommands::sdio(AsmRegister a, bool alternative) const {
    requireRegister(a, "SDIO");
    return st(a, alternative ? 510 : 32);
}

AsmList::Asm AsmCommands::ltrig(AsmRegister a) const {
    requireRegister(a, "LTRIG");
    // The same address as in strig, which writes what this reads.
    return ld(a, 34);
}

AsmList::Asm AsmCommands::strig(AsmRegister a) const {
    requireRegister(a, "STRIG");
    return st(a, 34);
}

AsmList::Asm AsmCommands::sinttrig(AsmRegister a) const {
    requireRegister(a, "SINTTRIG");
    return st(a, 35);
}

AsmList::Asm AsmCommands::sid(AsmRegister a, bool alternative) const {
    requireRegister(a, "SDI");
    return st(a, alternative ? 511 : 33);
}

AsmList::Asm AsmCommands::lcnt(AsmRegister a, std::int32_t n) const {
    requireRegister(a, "LCNT");
    // Consecutive n map to consecutive addresses starting at 100, so n = 2 loads from 102. The
    // cast comes before the addition to make the sum unsigned.
    return ld(a, static_cast<std::uint32_t>(n) + 100u);  // wraps, never overflows
}

AsmList AsmCommands::smap(AsmRegister a, AsmRegister b, std::int32_t v) const {
    // Both registers are checked before anything is built. They must also differ: a is overwritten
    // with v before b is stored, so with the same register v would be written to both addresses.
    requireRegister(a, "SMAP");
    requireRegister(b, "SMAP");
    // A small v takes one instruction and a large one two, so the list has three or four entries;
    // callers must not assume a length. ADDI never needs the scratch register. For v = 5 the
    // result is a := r0 + 5, a to 98, b to 99.
    AsmList list = alui(Assembler::ADDI, a, r0, Immediate(v));
    list.append(st(a, 98));
    list.append(st(b, 99));
    return list;
}

}  // namespace tarvek
