#pragma once

// The one factory of program-list entries. Every stage that emits sequencer
// code asks these builders for its instructions: each returns one entry or a
// short list, stamped with a fresh entry id and the current source line. The
// builders check their register operands, split constants that do not fit
// the immediate field, name the sequencer's fixed input and output addresses,
// and leave the generation-dependent forms to the encoder variant.
//
// Every refusal is a ResourcesException whose text is a catalogue message
// ("<NAME> command without valid register", "<NAME> is not a valid opcode",
// ...). A refused builder builds nothing and changes no state.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asm/asm_commands_impl.hpp"
#include "asm/asm_list.hpp"
#include "asm/node.hpp"
#include "asm/play_config.hpp"

namespace tarvek {

struct AWGCompilerConfig;
class Value;
class WaveformFront;
class WavetableFront;

class AsmCommands {
  public:
    using Asm = AsmList::Asm;
    using WarningCallback = std::function<void(const std::string&)>;
    // Hands out a fresh register number.
    using RegisterSource = std::function<std::int32_t()>;
    using Wave = std::shared_ptr<WaveformFront>;

    // The encoder variant of the configuration's target kind; the device
    // count sizes the per-device waveform list of every play node.
    AsmCommands(const AWGCompilerConfig& config, std::shared_ptr<WavetableFront> wavetable,
                WarningCallback warningCallback);
    ~AsmCommands();
    AsmCommands(const AsmCommands&) = delete;
    AsmCommands& operator=(const AsmCommands&) = delete;

    std::shared_ptr<WavetableFront> wavetable;
    std::unique_ptr<AsmCommandsImpl> encoder;
    // Receives the out-of-range warning of toInt32; calling it while empty
    // throws std::bad_function_call.
    WarningCallback warningCallback;
    // The source line stamped into every entry; set by the users before they
    // emit code.
    std::int32_t lineNr = 0;
    std::int32_t deviceCount;
    // Fresh registers for a scratch value: andi, ori and xnori with a constant
    // beyond the immediate range and the same destination and source register
    // build the constant there. The compiler binds it to the register counter
    // of the compilation's scopes.
    RegisterSource scratchRegister;

    // Single instructions.
    Asm prf(AsmRegister a, AsmRegister b, std::int32_t n) const;
    Asm wprf() const;
    Asm wwvfq() const;
    Asm wwvf() const;
    Asm cwvf(std::int32_t word) const;
    Asm cwvfr(AsmRegister a) const;
    Asm wtrig(AsmRegister a, AsmRegister b) const;
    Asm wtrigi(std::int32_t n) const;
    Asm trap() const;
    Asm irpt() const;
    Asm end() const;
    Asm nop() const;
    Asm fb(std::int32_t n) const;
    Asm brnz(AsmRegister a, const std::string& label, bool noOptimize) const;
    Asm brgz(AsmRegister a, const std::string& label, bool noOptimize) const;
    Asm asmZero(AsmRegister a) const;
    Asm asmOne(AsmRegister a) const;
    // A label entry, source line 0.
    Asm asmLabel(const std::string& name) const;
    // A print statement ("err" when isError, else "msg") with the text as
    // its operand, at the current line, never optimised.
    Asm asmMessage(const std::string& text, bool isError) const;

    // Through the encoder variant.
    Asm wvf(AsmRegister a, AsmRegister b, std::int32_t n) const;
    Asm wvfi(AsmRegister a, AsmRegister b, std::int32_t n) const;
    // A dummy play; the kind must be zero or hold; an empty or r0 register
    // gives r0.
    Asm wvfs(Assembler::PlayDummyType kind, AsmRegister a, std::int32_t n) const;
    Asm wvft(AsmRegister a, std::int32_t n) const;
    Asm brz(AsmRegister a, const std::string& label, bool noOptimize) const;
    // An unconditional branch.
    Asm br(const std::string& label, bool noOptimize) const;
    Asm ssl(AsmRegister a) const;
    Asm ssr(AsmRegister a) const;
    Asm ldiotrig(AsmRegister a) const;

    // Register ALU: a := a OP b.
    Asm alur(Assembler::Command command, AsmRegister a, AsmRegister b) const;
    Asm addr(AsmRegister a, AsmRegister b) const;
    Asm subr(AsmRegister a, AsmRegister b) const;
    Asm andr(AsmRegister a, AsmRegister b) const;
    Asm orr(AsmRegister a, AsmRegister b) const;
    Asm xnorr(AsmRegister a, AsmRegister b) const;

    // ALU with the immediate unchanged in the instruction (no range check).
    Asm aluiu(Assembler::Command command, AsmRegister d, AsmRegister s, Immediate imm) const;
    // ALU with a signed immediate: one instruction when the value lies in
    // -524287..524286, otherwise the full 32-bit constant in two or three
    // instructions that leave s OP value in d.
    AsmList alui(Assembler::Command command, AsmRegister d, AsmRegister s, Immediate imm) const;
    // Always ADDI and ADDIU (both never optimised), so the pair has a fixed
    // length.
    AsmList addi32(AsmRegister d, AsmRegister s, Immediate imm) const;

    // The immediate forms; the Value forms convert with toInt32. A plain int
    // is an integer operand, a plain unsigned an address.
    AsmList addi(AsmRegister d, AsmRegister s, Immediate imm) const;
    AsmList addi(AsmRegister d, AsmRegister s, const Value& value) const;
    AsmList addi(AsmRegister d, AsmRegister s, int v) const { return addi(d, s, Immediate(v)); }
    AsmList addi(AsmRegister d, AsmRegister s, unsigned v) const {
        return addi(d, s, Immediate(v));
    }
    AsmList andi(AsmRegister d, AsmRegister s, Immediate imm) const;
    AsmList andi(AsmRegister d, AsmRegister s, const Value& value) const;
    AsmList andi(AsmRegister d, AsmRegister s, int v) const { return andi(d, s, Immediate(v)); }
    AsmList andi(AsmRegister d, AsmRegister s, unsigned v) const {
        return andi(d, s, Immediate(v));
    }
    AsmList ori(AsmRegister d, AsmRegister s, Immediate imm) const;
    AsmList ori(AsmRegister d, AsmRegister s, const Value& value) const;
    AsmList ori(AsmRegister d, AsmRegister s, int v) const { return ori(d, s, Immediate(v)); }
    AsmList ori(AsmRegister d, AsmRegister s, unsigned v) const { return ori(d, s, Immediate(v)); }
    AsmList xnori(AsmRegister d, AsmRegister s, Immediate imm) const;
    AsmList xnori(AsmRegister d, AsmRegister s, const Value& value) const;
    AsmList xnori(AsmRegister d, AsmRegister s, int v) const { return xnori(d, s, Immediate(v)); }
    AsmList xnori(AsmRegister d, AsmRegister s, unsigned v) const {
        return xnori(d, s, Immediate(v));
    }
    Asm addiu(AsmRegister d, AsmRegister s, Immediate imm) const;
    Asm addiu(AsmRegister d, AsmRegister s, const Value& value) const;
    Asm addiu(AsmRegister d, AsmRegister s, int v) const { return addiu(d, s, Immediate(v)); }
    Asm addiu(AsmRegister d, AsmRegister s, unsigned v) const { return addiu(d, s, Immediate(v)); }
    Asm andiu(AsmRegister d, AsmRegister s, Immediate imm) const;
    Asm andiu(AsmRegister d, AsmRegister s, const Value& value) const;
    Asm andiu(AsmRegister d, AsmRegister s, int v) const { return andiu(d, s, Immediate(v)); }
    Asm andiu(AsmRegister d, AsmRegister s, unsigned v) const { return andiu(d, s, Immediate(v)); }
    Asm oriu(AsmRegister d, AsmRegister s, Immediate imm) const;
    Asm oriu(AsmRegister d, AsmRegister s, const Value& value) const;
    Asm oriu(AsmRegister d, AsmRegister s, int v) const { return oriu(d, s, Immediate(v)); }
    Asm oriu(AsmRegister d, AsmRegister s, unsigned v) const { return oriu(d, s, Immediate(v)); }
    Asm xnoriu(AsmRegister d, AsmRegister s, Immediate imm) const;
    Asm xnoriu(AsmRegister d, AsmRegister s, const Value& value) const;
    Asm xnoriu(AsmRegister d, AsmRegister s, int v) const { return xnoriu(d, s, Immediate(v)); }
    Asm xnoriu(AsmRegister d, AsmRegister s, unsigned v) const {
        return xnoriu(d, s, Immediate(v));
    }

    // The value as a 32-bit integer; beyond that range it warns "value <v>
    // is out of range for 32 bits" and clamps.
    std::int32_t toInt32(const Value& value) const;

    // Loads and stores; the address is an address operand.
    Asm ld(AsmRegister a, std::uint32_t address) const;
    Asm st(AsmRegister a, std::uint32_t address) const;
    Asm luser(AsmRegister a, std::uint32_t address) const;
    Asm suser(AsmRegister a, std::uint32_t address) const;
    Asm ldio(AsmRegister a, bool alternative) const;
    Asm sdio(AsmRegister a, bool alternative) const;
    Asm ltrig(AsmRegister a) const;
    Asm strig(AsmRegister a) const;
    Asm sinttrig(AsmRegister a) const;
    Asm sid(AsmRegister a, bool alternative) const;
    Asm lcnt(AsmRegister a, std::int32_t n) const;
    // a := v, then a to the map slot register, b to the map value register.
    AsmList smap(AsmRegister a, AsmRegister b, std::int32_t v) const;

    // Placeholders: entries without instruction carrying a new play node.
    Asm asmLoadPlaceholder() const;
    Asm asmBranchNode() const;
    Asm asmLoopNode() const;
    Asm asmSetVarPlaceholder(AsmRegister r) const;
    Asm asmRate(std::int32_t rate) const;
    Asm asmSetPrecompFlags(std::uint32_t flags) const;
    Asm asmLockPlaceholder(const Wave& wave, std::int32_t device) const;
    Asm asmUnlockPlaceholder(const Wave& wave, std::int32_t device) const;
    Asm asmSyncPlaceholderBaltor() const;
    Asm asmPrefetch(const Wave& wave, std::int32_t device, std::int32_t reg,
                    std::int32_t length) const;
    // A play of the waveform named for `device` (one waveform per device, in
    // device order; empty pointers allowed); without one a dummy play.
    Asm asmPlay(const std::vector<Wave>& waves, std::int32_t device, bool onSecond, bool now,
                bool hold, std::int32_t rate, std::uint32_t suppress, bool fourChannel,
                AsmRegister indexReg, std::int32_t length, AsmRegister lengthReg,
                std::uint32_t trigger) const;
    Asm asmTable(std::int32_t tableIndex, const Wave& wave, std::int32_t device, bool onSecond,
                 bool now, std::int32_t rate, std::uint32_t suppress, bool fourChannel,
                 AsmRegister indexReg, std::int32_t length) const;
    // The play configuration of one play, without an entry.
    PlayConfig genPlayConfig(const Wave& wave, bool onSecond, bool dummy, bool now, bool hold,
                             std::int32_t rate, std::uint32_t suppress, bool fourChannel,
                             std::uint32_t trigger) const;

    // Synchronisation of a device group.
    AsmList syncBaltor(AsmRegister a, AsmRegister b, bool first) const;
    AsmList unsyncBaltor() const;
    Asm asmSyncQuensa() const;
    Asm asmWtrigLSPlaceholder(std::int32_t n) const;

  private:
    Asm placeholder(Node::NodeType type) const;
    // Channel mask and marker bits of a play of `wave`.
    PlayConfig channelBits(const WaveformFront* wave, bool onSecond) const;
    void requireDevice(std::int32_t device, std::size_t devices) const;
    AsmRegister scratch() const;
};

}  // namespace tarvek
