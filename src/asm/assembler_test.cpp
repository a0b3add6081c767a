/*
 * Pins down the register handle, the immediate value and the instruction record by their
 * observable results. The rows of kTable drive the mnemonic lookup and the four classification
 * functions together, so a command's word, class, cycles and register use are checked side by
 * side. The text, register and copy tests build records by hand, mostly through record(), and
 * compare them with literal strings, numbers or each other. No state passes from one test to the
 * next; the mnemonic table is the only shared object and is only read.
 */
#include "asm/assembler.hpp"

#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

using C = Assembler::Command;

// Command has a fixed 32-bit underlying type, so any word may be cast to it, with or without an
// enumerator. Words from 0x80000000 up become negative values.
C cmd(std::uint32_t word) {
    return static_cast<C>(word);
}

// Every negative number collapses into one empty handle, so -5, -1 and the default compare equal.
// The empty handle converts to 0, the same number as register 0; only isValid() or the comparison
// tells the two apart.
TEST(AsmRegister, HandlesAndEquality) {
    EXPECT_FALSE(AsmRegister(-1).isValid());
    EXPECT_EQ(static_cast<int>(AsmRegister(-5)), 0);
    EXPECT_FALSE(AsmRegister(-5).isValid());
    EXPECT_TRUE(AsmRegister(-5) == AsmRegister(-1));
    EXPECT_TRUE(AsmRegister() == AsmRegister(-1));
    EXPECT_TRUE(AsmRegister(0).isValid());
    EXPECT_FALSE(AsmRegister(0) == AsmRegister(-1));
    EXPECT_TRUE(AsmRegister(7) == AsmRegister(7));
    EXPECT_FALSE(AsmRegister(7) == AsmRegister(8));
    EXPECT_EQ(static_cast<int>(AsmRegister(9)), 9);
    // The skip marker is the largest index and counts as valid, so code that tests isValid() alone
    // takes it for a real register.
    EXPECT_EQ(AsmRegister::magicSkipRegister().index, 0x7FFFFFFF);
    EXPECT_TRUE(AsmRegister::magicSkipRegister().isValid());
    // One word holds every kind: the ends of the index range and the empty
    // handle of any negative number.
    EXPECT_EQ(static_cast<int>(AsmRegister(0x7FFFFFFF)), 0x7FFFFFFF);
    EXPECT_FALSE(AsmRegister(0x7FFFFFFF) == AsmRegister(0x7FFFFFFE));
    EXPECT_FALSE(AsmRegister(INT32_MIN).isValid());
    EXPECT_TRUE(AsmRegister(INT32_MIN) == AsmRegister());
    EXPECT_EQ(static_cast<int>(AsmRegister(INT32_MIN)), 0);
}

// The kind of an immediate takes part in equality: address 7 equals unsigned 7, but neither equals
// the signed integer 7, although the numbers match.
TEST(Immediate, AlternativesConversionsAndText) {
    const Immediate address(Address32(7));
    const Immediate integer(7);
    EXPECT_TRUE(address.holdsUnsigned());
    EXPECT_TRUE(Immediate(7u).holdsUnsigned());
    EXPECT_FALSE(integer.holdsUnsigned());
    EXPECT_FALSE(address == integer);
    EXPECT_TRUE(address == Immediate(7u));
    EXPECT_TRUE(Immediate("ab") == Immediate(std::string("ab")));
    EXPECT_FALSE(Immediate("ab") == Immediate("ab "));

    // Between signed and unsigned the 32 bits are kept, so 0xFFFFFFFF reads as -1 and back. A text
    // has no number and gives -1 as int but 0 as unsigned.
    EXPECT_EQ(static_cast<int>(Immediate(0xFFFFFFFFu)), -1);
    EXPECT_EQ(static_cast<unsigned>(Immediate(-1)), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<int>(Immediate("x")), -1);
    EXPECT_EQ(static_cast<unsigned>(Immediate("x")), 0u);

    // The printed form follows the stored kind, not the bits: the same 32 one bits print as
    // 4294967295 or as -1.
    EXPECT_EQ(toString(Immediate(0xFFFFFFFFu)), "4294967295");
    EXPECT_EQ(toString(Immediate(-1)), "-1");
    EXPECT_EQ(toString(Immediate("a text")), "a text");
    std::ostringstream out;
    out << Immediate(Address32(34)) << ' ' << Immediate(-3);
    EXPECT_EQ(out.str(), "34 -3");
}

// The mnemonic table with its classification: word, opcode type, cycles,
// register use, register order.
struct Row {
    const char* name;
    std::uint32_t word;
    // The last four columns of a row, in this order. For "addi" they read 3, 1, 3, 4: encoder
    // class 3, one cycle, reads source and writes destination, first written register to
    // destination and second to source.
    unsigned opcodeType, cycles, cmdType, order;
};
// The classification sees only the word, so "wprf" and "wwvfq", which share 0xF0000000, must have
// equal columns. "nop" is listed with its pseudo value 1, not with the word it is assembled to.
const Row kTable[] = {
    {"end", 0x00000000, 0, 0, 0, 0},    {"nop", 0x00000001, 3, 1, 0, 0},
    {"msg", 0x00000003, 0, 0, 0, 0},    {"err", 0x00000005, 0, 0, 0, 0},
    {"prf", 0x10000000, 3, 1, 1, 3},    {"wvf", 0x20000000, 3, 1, 1, 3},
    {"wvfi", 0x30000000, 3, 1, 1, 3},   {"wvfs", 0x30000001, 3, 1, 1, 1},
    {"addi", 0x40000000, 3, 1, 3, 4},   {"addiu", 0x50000000, 3, 1, 3, 4},
    {"addr", 0x60000000, 3, 1, 7, 3},   {"subr", 0x60000001, 3, 1, 7, 3},
    {"andr", 0x60000002, 3, 1, 7, 3},   {"orr", 0x60000003, 3, 1, 7, 3},
    {"xnorr", 0x60000004, 3, 1, 7, 3},  {"ssl", 0x60000005, 3, 1, 7, 3},
    {"ssr", 0x60000006, 3, 1, 7, 3},    {"xorr", 0x60000007, 3, 1, 7, 3},
    {"andi", 0x70000000, 3, 1, 3, 4},   {"andiu", 0x80000000, 3, 1, 3, 4},
    {"ori", 0x90000000, 3, 1, 3, 4},    {"oriu", 0xA0000000, 3, 1, 3, 4},
    {"xnori", 0xB0000000, 3, 1, 3, 4},  {"xnoriu", 0xC0000000, 3, 1, 3, 4},
    {"ld", 0xD0000000, 1, 1, 2, 2},     {"wtrig", 0xE0000000, 3, 1, 1, 3},
    {"wprf", 0xF0000000, 4, 1, 0, 0},   {"wwvfq", 0xF0000000, 4, 1, 0, 0},
    {"wwvf", 0xF1000000, 4, 1, 0, 0},   {"cwvf", 0xF2000000, 4, 1, 0, 0},
    {"brz", 0xF3000000, 4, 3, 1, 1},    {"brnz", 0xF4000000, 4, 3, 1, 1},
    {"brgz", 0xF5000000, 4, 3, 1, 1},   {"st", 0xF6000000, 4, 1, 1, 1},
    {"trap", 0xF7000000, 4, 1, 0, 0},   {"irpt", 0xF8000000, 4, 1, 0, 0},
    {"cwvfr", 0xF9000000, 4, 1, 1, 1},  {"wvfe", 0xFA000000, 4, 1, 1, 1},
    {"wvfei", 0xFB000000, 4, 1, 1, 0},  {"wvfet", 0xFC000000, 4, 1, 1, 1},
    {"wtrigi", 0xFD000000, 4, 1, 0, 0}, {"jmp", 0xFE000000, 4, 1, 0, 0},
    {"fb", 0xFF000000, 4, 1, 0, 0},
};

TEST(Assembler, MnemonicTableAndClassification) {
    // Equal sizes catch a mnemonic that was added to the map without a row here; the loop below
    // catches a row that the map lacks. A new mnemonic therefore needs both.
    ASSERT_EQ(cmdMap().size(), std::size(kTable));
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(cmdMap().count(row.name), 1u);
        EXPECT_EQ(static_cast<std::uint32_t>(cmdMap().at(row.name)), row.word);
        EXPECT_EQ(Assembler::commandFromString(row.name), cmd(row.word));
        EXPECT_EQ(Assembler::getOpcodeType(cmd(row.word)), row.opcodeType);
        EXPECT_EQ(Assembler::getCycles(cmd(row.word)), row.cycles);
        EXPECT_EQ(Assembler::getCmdType(cmd(row.word)), row.cmdType);
        EXPECT_EQ(static_cast<unsigned>(Assembler::getRegisterOrder(cmd(row.word))), row.order);
    }
    // Values without a mnemonic have no class at all.
    for (std::uint32_t word : {2u, 4u, 0xFFFFFFFFu, 6u, 0x60000008u, 0xF0000001u, 0x12345678u}) {
        // The values cover the label, comment and empty commands and some near misses of real
        // words. 0x60000008 lies one past "xorr" and 0xF0000001 one past "wprf": the lookup needs
        // the exact word and does not mask operand bits away.
        SCOPED_TRACE(word);
        EXPECT_EQ(Assembler::commandToString(cmd(word)), "");
        EXPECT_EQ(Assembler::getOpcodeType(cmd(word)), 0u);
        EXPECT_EQ(Assembler::getCycles(cmd(word)), 0u);
        EXPECT_EQ(Assembler::getCmdType(cmd(word)), 0u);
        EXPECT_EQ(Assembler::getRegisterOrder(cmd(word)), Assembler::noRegister);
    }
}

TEST(Assembler, MnemonicLookupBothWays) {
    // Letter case is ignored, but nothing else is forgiven: a trailing blank makes the name
    // unknown, and "label" is a command without a mnemonic.
    EXPECT_EQ(Assembler::commandFromString("XNORIU"), cmd(0xC0000000));
    EXPECT_EQ(Assembler::commandFromString("BrNz"), Assembler::BRNZ);
    EXPECT_EQ(Assembler::commandFromString("label"), Assembler::NONE);
    EXPECT_EQ(Assembler::commandFromString(""), Assembler::NONE);
    EXPECT_EQ(Assembler::commandFromString("addi "), Assembler::NONE);
    // The first name in key order wins for a shared word.
    EXPECT_EQ(Assembler::commandToString(Assembler::WWVFQ), "wprf");
    EXPECT_EQ(Assembler::commandToString(Assembler::WPRF), "wprf");
    EXPECT_EQ(Assembler::commandToString(Assembler::XNORIU), "xnoriu");
    EXPECT_EQ(Assembler::commandToString(Assembler::END), "end");
}

// Takes the registers in the order in which they are printed, destination, third, source, which
// differs from the order of the fields in the class. Leading immediates and the comment stay empty
// and are set by the caller where needed.
Assembler record(C command, AsmRegister destination, AsmRegister third, AsmRegister source,
                 std::vector<Immediate> trailing = {}, std::string label = {}) {
    Assembler a(command);
    a.destination = destination;
    a.third = third;
    a.source = source;
    a.trailingImmediates = std::move(trailing);
    a.label = std::move(label);
    return a;
}

TEST(Assembler, TextForm) {
    const AsmRegister none;
    struct Case {
        const char* what;
        Assembler record;
        bool withComment;
        std::string text;
    };
    // Records that need a comment or a leading immediate are prepared here, since record() sets
    // neither.
    Assembler comment(Assembler::COMMENT);
    Assembler commentWithText(Assembler::COMMENT);
    commentWithText.comment = "note";
    Assembler labelWithComment(Assembler::LABEL);
    labelWithComment.label = "loop";
    labelWithComment.comment = "ignored";
    Assembler ldWithComment = record(Assembler::LD, AsmRegister(1), none, none, {34u});
    ldWithComment.comment = "x = 1";
    Assembler longWithComment =
        record(Assembler::ADDI, AsmRegister(12345), none, AsmRegister(0), {-1234567});
    longWithComment.comment = "c";
    Assembler wvfs(Assembler::WVFS);
    wvfs.leadingImmediates = {1};
    wvfs.source = AsmRegister(4);
    wvfs.trailingImmediates = {7};
    Assembler message(Assembler::MSG);
    message.trailingImmediates = {"hello, world"};
    Assembler placeholder;
    placeholder.comment = "c";

    // The padding fills the text to 25 characters, the tab included. "\tld R1, 34" has 10, so 15
    // blanks follow; a bare tab gets 24. "\taddi R12345, R0, -1234567" already has 26, so the
    // comment follows at once, without a blank.
    const Case cases[] = {
        {"addi", record(Assembler::ADDI, AsmRegister(3), none, AsmRegister(0), {5}), false,
         "\taddi R3, R0, 5"},
        {"brnz", record(Assembler::BRNZ, none, none, AsmRegister(2), {}, "loop"), false,
         "\tbrnz R2, loop"},
        {"end", Assembler(Assembler::END), true, "\tend"},
        {"register order", record(Assembler::ADDR, AsmRegister(1), AsmRegister(2), AsmRegister(3)),
         false, "\taddr R1, R2, R3"},
        {"address operand", record(Assembler::LD, AsmRegister(1), none, none, {34u}), false,
         "\tld R1, 34"},
        {"unsigned operand", record(Assembler::ST, none, none, AsmRegister(1), {0xFFFFFFFFu}),
         false, "\tst R1, 4294967295"},
        {"comment padded", ldWithComment, true, "\tld R1, 34" + std::string(15, ' ') + "// x = 1"},
        {"comment off", ldWithComment, false, "\tld R1, 34"},
        {"comment longer than the field", longWithComment, true, "\taddi R12345, R0, -1234567// c"},
        {"comment entry", comment, true, "\t" + std::string(24, ' ') + "// "},
        {"comment entry text", commentWithText, true, "\t" + std::string(24, ' ') + "// note"},
        {"comment entry without comments", comment, false, "\t"},
        {"label", labelWithComment, true, "loop:"},
        {"shared word", Assembler(Assembler::WWVFQ), false, "\twprf"},
        {"leading immediate", wvfs, false, "\twvfs 1, R4, 7"},
        {"message text", message, false, "\tmsg hello, world"},
        {"placeholder", placeholder, true, "\t" + std::string(24, ' ') + "// c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.str(c.withComment), c.text) << c.what;
        // Appended behind other text, the comment column counts from the
        // record's own first character.
        std::string appended = "ab:     ";
        // The eight characters already in the string must not count towards the 25; if they did,
        // the padded cases would come out eight blanks short.
        c.record.appendText(appended, c.withComment);
        EXPECT_EQ(appended, "ab:     " + c.text) << c.what;
    }
}

TEST(Assembler, HighestRegisterNumber) {
    Assembler a(Assembler::ADDR);
    // With no valid slot there is no result at all, which keeps "uses no register" apart from
    // "uses register 0".
    EXPECT_FALSE(a.highestRegisterNumber().has_value());
    a.third = AsmRegister(9);
    EXPECT_EQ(a.highestRegisterNumber(), 9);
    // The three slots now hold 12, 0 and 9, so the maximum must come from comparing all of them,
    // not from the first valid one.
    a.source = AsmRegister(12);
    a.destination = AsmRegister(0);
    EXPECT_EQ(a.highestRegisterNumber(), 12);
}

// Each field gets a value other than its default, so a copy or move that dropped one would fail
// the comparison. The moved record is compared with `a`, which is still intact, and not with the
// moved-from copy.
TEST(Assembler, CopyAndMoveCarryEveryField) {
    Assembler a = record(Assembler::BRZ, AsmRegister(1), AsmRegister(2), AsmRegister(3), {5}, "l");
    a.leadingImmediates = {"x"};
    a.comment = "c";
    Assembler copy = a;
    EXPECT_EQ(copy, a);
    Assembler moved = std::move(copy);
    EXPECT_EQ(moved, a);
}

}  // namespace
}  // namespace tarvek
