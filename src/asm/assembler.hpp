#pragma once

// One sequencer instruction or pseudo-instruction as the stages pass it
// around: a command, up to three register slots, immediates before and after
// the registers, a label name and a comment. The command value of a real
// instruction is its machine word with every operand field zero.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "asm/asm_register.hpp"
#include "asm/immediate.hpp"
#include "asm/immediate_list.hpp"
#include "asm/record_text.hpp"

namespace tarvek {

class Assembler {
  public:
    enum Command : std::int32_t {
        // Pseudo commands.
        NONE = -1,  // an empty entry, or a placeholder whose meaning is its play node
        END = 0,
        NOP = 1,      // assembled as 0x40000000
        LABEL = 2,    // `label` holds the name; produces no word
        MSG = 3,      // print statement, skipped by the assembler
        COMMENT = 4,  // only `comment` is meaningful
        ERR = 5,      // error print statement, skipped by the assembler
        // Instructions.
        PRF = 0x10000000,
        WVF = 0x20000000,
        WVFI = 0x30000000,
        WVFS = 0x30000001,
        ADDI = 0x40000000,
        ADDIU = 0x50000000,
        ADDR = 0x60000000,
        SUBR = 0x60000001,
        ANDR = 0x60000002,
        ORR = 0x60000003,
        XNORR = 0x60000004,
        SSL = 0x60000005,
        SSR = 0x60000006,
        XORR = 0x60000007,
        ANDI = 0x70000000,
        ANDIU = static_cast<std::int32_t>(0x80000000u),
        ORI = static_cast<std::int32_t>(0x90000000u),
        ORIU = static_cast<std::int32_t>(0xA0000000u),
        XNORI = static_cast<std::int32_t>(0xB0000000u),
        XNORIU = static_cast<std::int32_t>(0xC0000000u),
        LD = static_cast<std::int32_t>(0xD0000000u),
        WTRIG = static_cast<std::int32_t>(0xE0000000u),
        WPRF = static_cast<std::int32_t>(0xF0000000u),
        WWVFQ = static_cast<std::int32_t>(0xF0000000u),  // same word as WPRF
        WWVF = static_cast<std::int32_t>(0xF1000000u),
        CWVF = static_cast<std::int32_t>(0xF2000000u),
        BRZ = static_cast<std::int32_t>(0xF3000000u),
        BRNZ = static_cast<std::int32_t>(0xF4000000u),
        BRGZ = static_cast<std::int32_t>(0xF5000000u),
        ST = static_cast<std::int32_t>(0xF6000000u),
        TRAP = static_cast<std::int32_t>(0xF7000000u),
        IRPT = static_cast<std::int32_t>(0xF8000000u),
        CWVFR = static_cast<std::int32_t>(0xF9000000u),
        WVFE = static_cast<std::int32_t>(0xFA000000u),
        WVFEI = static_cast<std::int32_t>(0xFB000000u),
        WVFET = static_cast<std::int32_t>(0xFC000000u),
        WTRIGI = static_cast<std::int32_t>(0xFD000000u),
        JMP = static_cast<std::int32_t>(0xFE000000u),
        FB = static_cast<std::int32_t>(0xFF000000u),
    };

    // How the registers written on a line of text go back into the slots.
    enum RegOrder : std::uint32_t {
        noRegister = 0,
        sourceOnly = 1,             // first -> source
        destinationOnly = 2,        // first -> destination
        thirdThenSource = 3,        // first -> third, second -> source
        destinationThenSource = 4,  // first -> destination, second -> source
    };

    // The kind of dummy play a "wvfs" makes; only these two exist.
    enum PlayDummyType : std::int32_t {
        dummyZero = 0,  // plays silence
        dummyHold = 1,  // holds the last sample
    };

    Assembler() = default;
    explicit Assembler(Command command) : command(command) {}

    // The first mnemonic, in key order, whose word is `command`; "" for a
    // value without mnemonic.
    static std::string commandToString(Command command);
    // The same without a copy.
    static std::string_view commandName(Command command);
    // The command of a mnemonic in any letter case; NONE when unknown.
    static Command commandFromString(const std::string& mnemonic);

    // The assembler's encoder class: 1 for "ld"; 3 for "nop", the plays that
    // take registers, the ALU commands and "wtrig"; 4 for the words
    // 0xF0000000 to 0xFF000000; 0 otherwise.
    static unsigned getOpcodeType(Command command);
    // Sequencer cycles: 3 for the conditional branches, 1 for every other
    // mnemonic but "end", "msg" and "err", 0 for those and non-mnemonics.
    static unsigned getCycles(Command command);
    // Register use: 1 reads source and third; 2 writes destination; 3 reads
    // source and writes destination; 7 reads source, reads and writes third;
    // 0 uses no register.
    static unsigned getCmdType(Command command);
    static RegOrder getRegisterOrder(Command command);

    // The largest index among the valid slots source, destination, third.
    std::optional<std::int32_t> highestRegisterNumber() const;

    // The one-line text form: a label as "name:", anything else as a tab, the
    // mnemonic and its operands; with `withComment`, a comment entry or a
    // non-empty comment is appended after padding the text to 25 characters.
    std::string str(bool withComment) const;
    // The same text appended to `out`.
    void appendText(std::string& out, bool withComment) const;

    bool operator==(const Assembler& other) const = default;

    // Word-sized fields first, so the record has no padding inside.
    ImmediateList leadingImmediates;
    ImmediateList trailingImmediates;
    RecordText label;
    RecordText comment;
    AsmRegister source;
    AsmRegister destination;
    AsmRegister third;
    Command command = NONE;
};

// The mnemonic table, lower-case mnemonic to command: built on first use,
// read-only afterwards.
const std::map<std::string, Assembler::Command>& cmdMap();

}  // namespace tarvek
