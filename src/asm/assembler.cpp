/*
 * Translates between the mnemonics, command words and text form of instructions, all from one
 * constant table. Names are looked up in a map built from that table on first use, after being
 * lower-cased. Command words are looked up through an index computed at compile time, which serves
 * the classification queries and the mnemonic of a command. Compile-time checks hold the table to
 * the order and bit layout that this index relies on. The text form appends an instruction to a
 * caller's string, taking the mnemonic from the same lookup.
 */
#include "asm/assembler.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <array>
#include <locale>

namespace tarvek {
namespace {

struct Mnemonic {
    const char* name;
    // Also the numeric value of the Assembler::Command; the lookups cast between the two.
    std::uint32_t word;
    unsigned opcodeType;
    unsigned cycles;
    unsigned cmdType;
    Assembler::RegOrder regOrder;
};

using R = Assembler::RegOrder;

// Every mnemonic with its classification, in ascending order of the word.
constexpr std::array<Mnemonic, 43> kMnemonics{{
    {"end", 0x00000000, 0, 0, 0, R::noRegister},
    {"nop", 0x00000001, 3, 1, 0, R::noRegister},
    {"msg", 0x00000003, 0, 0, 0, R::noRegister},
    {"err", 0x00000005, 0, 0, 0, R::noRegister},
    {"prf", 0x10000000, 3, 1, 1, R::thirdThenSource},
    {"wvf", 0x20000000, 3, 1, 1, R::thirdThenSource},
    {"wvfi", 0x30000000, 3, 1, 1, R::thirdThenSource},
    {"wvfs", 0x30000001, 3, 1, 1, R::sourceOnly},
    {"addi", 0x40000000, 3, 1, 3, R::destinationThenSource},
    {"addiu", 0x50000000, 3, 1, 3, R::destinationThenSource},
    {"addr", 0x60000000, 3, 1, 7, R::thirdThenSource},
    {"subr", 0x60000001, 3, 1, 7, R::thirdThenSource},
    {"andr", 0x60000002, 3, 1, 7, R::thirdThenSource},
    {"orr", 0x60000003, 3, 1, 7, R::thirdThenSource},
    {"xnorr", 0x60000004, 3, 1, 7, R::thirdThenSource},
    {"ssl", 0x60000005, 3, 1, 7, R::thirdThenSource},
    {"ssr", 0x60000006, 3, 1, 7, R::thirdThenSource},
    {"xorr", 0x60000007, 3, 1, 7, R::thirdThenSource},
    {"andi", 0x70000000, 3, 1, 3, R::destinationThenSource},
    {"andiu", 0x80000000, 3, 1, 3, R::destinationThenSource},
    {"ori", 0x90000000, 3, 1, 3, R::destinationThenSource},
    {"oriu", 0xA0000000, 3, 1, 3, R::destinationThenSource},
    {"xnori", 0xB0000000, 3, 1, 3, R::destinationThenSource},
    {"xnoriu", 0xC0000000, 3, 1, 3, R::destinationThenSource},
    {"ld", 0xD0000000, 1, 1, 2, R::destinationOnly},
    {"wtrig", 0xE0000000, 3, 1, 1, R::thirdThenSource},
    {"wprf", 0xF0000000, 4, 1, 0, R::noRegister},
    {"wwvfq", 0xF0000000, 4, 1, 0, R::noRegister},
    {"wwvf", 0xF1000000, 4, 1, 0, R::noRegister},
    {"cwvf", 0xF2000000, 4, 1, 0, R::noRegister},
    {"brz", 0xF3000000, 4, 3, 1, R::sourceOnly},
    {"brnz", 0xF4000000, 4, 3, 1, R::sourceOnly},
    {"brgz", 0xF5000000, 4, 3, 1, R::sourceOnly},
    {"st", 0xF6000000, 4, 1, 1, R::sourceOnly},
    {"trap", 0xF7000000, 4, 1, 0, R::noRegister},
    {"irpt", 0xF8000000, 4, 1, 0, R::noRegister},
    {"cwvfr", 0xF9000000, 4, 1, 1, R::sourceOnly},
    {"wvfe", 0xFA000000, 4, 1, 1, R::sourceOnly},
    {"wvfei", 0xFB000000, 4, 1, 1, R::noRegister},
    {"wvfet", 0xFC000000, 4, 1, 1, R::sourceOnly},
    {"wtrigi", 0xFD000000, 4, 1, 0, R::noRegister},
    {"jmp", 0xFE000000, 4, 1, 0, R::noRegister},
    {"fb", 0xFF000000, 4, 1, 0, R::noRegister},
}};

// Words may repeat but not fall, and names sharing a word must rise strictly, which also rules out
// listing a name twice for one word. For 0xF0000000 wprf stands before wwvfq, so both print as
// wprf.
constexpr bool sortedByWord() {
    for (std::size_t i = 1; i < kMnemonics.size(); ++i) {
        if (kMnemonics[i - 1].word > kMnemonics[i].word) {
            return false;
        }
        // Names sharing a word in key order: the first is the word's text.
        if (kMnemonics[i - 1].word == kMnemonics[i].word &&
            !(std::string_view(kMnemonics[i - 1].name) < std::string_view(kMnemonics[i].name))) {
            return false;
        }
    }
    return true;
}
static_assert(sortedByWord());

// The rows by word: every word is its top byte and its low three bits (the
// bits between are zero), so a table over those finds a row without a search.
// An entry is the row index plus one, 0 for none; the first row of a word.
constexpr std::uint32_t kWordMiddleBits = 0x00FFFFF8u;

constexpr auto makeRowTable() {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    // Runs from the last row to the first, so where rows share a word the first one is written
    // last and stays.
    for (std::size_t i = kMnemonics.size(); i-- > 0;) {
        const std::uint32_t word = kMnemonics[i].word;
        // For example subr, 0x60000001 at row index 11, is stored as 12 in table[0x60][1]. The
        // byte-sized entry limits the table to 255 rows.
        table[word >> 24][word & 7u] = static_cast<std::uint8_t>(i + 1);
    }
    return table;
}
constexpr auto kRowByWord = makeRowTable();

constexpr bool everyWordInTable() {
    for (const auto& m : kMnemonics) {
        if ((m.word & kWordMiddleBits) != 0) {
            return false;
        }
    }
    return true;
}
// A row with one of the middle bits set would be filed under a different word and could not be
// found by its own.
static_assert(everyWordInTable());

// The classification row of a command; every mnemonic sharing a word has the
// same classification, so the first row of the word serves.
constexpr const Mnemonic* findWord(Assembler::Command command) {
    const auto word = static_cast<std::uint32_t>(command);
    // Has to come before the index: without it 0x60000008 would drop its middle bit and be taken
    // for addr, 0x60000000.
    if ((word & kWordMiddleBits) != 0) {
        return nullptr;
    }
    const std::uint8_t row = kRowByWord[word >> 24][word & 7u];
    return row != 0 ? &kMnemonics[row - 1u] : nullptr;
}

}  // namespace

// Holds each name of the table, so both names of a shared word lead to the same command. The map
// is built on the first call and stays unchanged after that.
const std::map<std::string, Assembler::Command>& cmdMap() {
    static const auto table = [] {
        std::map<std::string, Assembler::Command> map;
        for (const auto& m : kMnemonics) {
            map.emplace(m.name, static_cast<Assembler::Command>(m.word));
        }
        return map;
    }();
    return table;
}

std::string Assembler::commandToString(Command command) {
    return std::string(commandName(command));
}

std::string_view Assembler::commandName(Command command) {
    // The rows of the classification table sharing a word are in key
    // order of their names, so the first row of a word is its mnemonic.
    const auto* m = findWord(command);
    // The view points at a string literal and stays good for the whole run; a command without a
    // row gives an empty view.
    return m ? std::string_view(m->name) : std::string_view();
}

Assembler::Command Assembler::commandFromString(const std::string& mnemonic) {
    std::string lower = mnemonic;
    // The default locale object is a copy of the global locale at the time of the call, so
    // lower-casing follows that setting.
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    ctype.tolower(lower.data(), lower.data() + lower.size());
    const auto& table = cmdMap();
    const auto it = table.find(lower);
    return it == table.end() ? NONE : it->second;
}

unsigned Assembler::getOpcodeType(Command command) {
    const auto* m = findWord(command);
    // 0 does not prove that a command is unknown, since end, msg and err have 0 in their rows too.
    return m ? m->opcodeType : 0;
}

unsigned Assembler::getCycles(Command command) {
    const auto* m = findWord(command);
    return m ? m->cycles : 0;
}

unsigned Assembler::getCmdType(Command command) {
    const auto* m = findWord(command);
    return m ? m->cmdType : 0;
}

Assembler::RegOrder Assembler::getRegisterOrder(Command command) {
    const auto* m = findWord(command);
    return m ? m->regOrder : noRegister;
}

// Register 0 counts, so an instruction using only r0 gives 0 and one without registers gives none.
// The magic skip register is a valid handle as well and would win with 0x7FFFFFFF.
std::optional<std::int32_t> Assembler::highestRegisterNumber() const {
    std::optional<std::int32_t> highest;
    for (const AsmRegister* r : {&source, &destination, &third}) {
        if (r->isValid() && (!highest || r->index > *highest)) {
            highest = r->index;
        }
    }
    return highest;
}

std::string Assembler::str(bool withComment) const {
    std::string text;
    appendText(text, withComment);
    return text;
}

namespace {

void appendDecimal(std::string& out, std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

void appendImmediate(std::string& out, const Immediate& immediate) {
    if (immediate.holdsText()) {
        out += immediate.text();
    } else if (immediate.holdsUnsigned()) {
        appendDecimal(out, immediate.toUnsigned());
    } else {
        appendDecimal(out, immediate.toInt());
    }
}

}  // namespace

// Writes each operand with a comma after it and removes the last one. A command addi with
// destination R1, source R0 and trailing immediate 5 gives a tab and "addi R1, R0, 5". A label
// entry is only its name and a colon, without a comment even when one is asked for.
void Assembler::appendText(std::string& out, bool withComment) const {
    if (command == LABEL) {
        out += label.str();
        out += ':';
        return;
    }
    // The text may be appended behind earlier lines; the comment column is measured from here, not
    // from the start of the string.
    const std::size_t start = out.size();
    out += '\t';
    out += commandName(command);
    for (const auto& imm : leadingImmediates) {
        out += ' ';
        appendImmediate(out, imm);
        out += ',';
    }
    // This is the order in the text; registers that are not valid leave no gap.
    for (const AsmRegister* r : {&destination, &third, &source}) {
        if (r->isValid()) {
            out += " R";
            appendDecimal(out, r->index);
            out += ',';
        }
    }
    for (const auto& imm : trailingImmediates) {
        out += ' ';
        appendImmediate(out, imm);
        out += ',';
    }
    // A label operand ends without a comma, so the one before it stays as separator: "brnz R1,
    // loop".
    if (!label.empty()) {
        out += ' ';
        out += label.str();
    }
    if (out.back() == ',') {
        out.pop_back();
    }
    if (withComment && (command == COMMENT || !comment.empty())) {
        constexpr std::size_t kCommentColumn = 25;
        const std::size_t width = out.size() - start;
        // The tab counts as one character. The addi example above is 15 long and gets 10 spaces; a
        // text of 25 or more gets none, so the slashes follow it directly.
        if (width < kCommentColumn) {
            out.append(kCommentColumn - width, ' ');
        }
        out += "// ";
        out += comment.str();
    }
}

}  // namespace tarvek
