/*
 * Builds instruction records by hand, runs them through AWGAssembler and compares the results with
 * literal expectations: machine words, diagnostic text, console output, the listing and the ELF
 * image. Most tests go through one helper that assembles a record list on a new assembler and
 * returns words, report, exception text and captured output together, so a failed assembly can be
 * inspected like a successful one. Tests that need state kept between calls, such as labels, a
 * listing or an image, drive an assembler directly. There the order matters: assemble first, then
 * read the words, list them or write them out, since writing the image uses the words up.
 */
#include "asm/awg_assembler.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asm/asm_list.hpp"
#include "asm/awg_assembler_impl.hpp"
#include "device/device_constants.hpp"
#include "elf/elf_reader.hpp"
#include "foundation/exception.hpp"

namespace tarvek {
namespace {

using C = Assembler::Command;

const DeviceConstants& quensa() {
    // Static because an assembler keeps only a reference to its constants, which must outlive it.
    // One shared object serves every assembler in these tests.
    static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    return constants;
}

// A record: command, destination, third, source (-1 for none), leading and
// trailing immediates and a label.
Assembler record(C command, int destination = -1, int third = -1, int source = -1,
                 std::vector<Immediate> trailing = {}, std::string label = {},
                 std::vector<Immediate> leading = {}) {
    // The operands reach the encoder as leading immediates, destination, third, source, then
    // trailing immediates and label. A field left at -1 or empty adds no operand, so ld with
    // destination 4 alone is reported as one operand short. With wvfs, leading 1, source 2 and
    // trailing 5 give 0x31200005: the leading value fills the field above the register.
    Assembler a(command);
    a.destination = AsmRegister(destination);
    a.third = AsmRegister(third);
    a.source = AsmRegister(source);
    a.trailingImmediates = std::move(trailing);
    a.leadingImmediates = std::move(leading);
    a.label = std::move(label);
    return a;
}

// A label record gives no word. It names the address of the next word, and it still counts as a
// line in diagnostics.
Assembler label(std::string name) {
    Assembler a(Assembler::LABEL);
    a.label = std::move(name);
    return a;
}

// The outcome of one assembly. The words and the report stay readable after a failure, so they are
// filled in whether or not the exception text is empty.
struct Assembled {
    std::vector<std::uint32_t> words;
    std::string report;
    std::string exception;  // empty when assembly succeeded
    std::string console;
};

Assembled assemble(const std::vector<Assembler>& records) {
    AWGAssembler assembler(quensa());
    Assembled result;
    // Capturing starts before assembly because warnings and the report go to standard output. The
    // catch below swallows the expected exception, so the capture is ended on the failing path
    // too; another exception type would leave it open.
    testing::internal::CaptureStdout();
    try {
        assembler.assembleAsmList(records);
    } catch (const RIZUZCompilerException& e) {
        result.exception = e.what();
    }
    result.console = testing::internal::GetCapturedStdout();
    // Read after the catch on purpose: the assembler goes on past a diagnostic and throws only at
    // its end, so the words encoded until then are still there.
    result.words = assembler.getOpcode();
    result.report = assembler.getReport();
    return result;
}

TEST(AWGAssembler, WorkedPrograms) {
    // A counting loop: the label names word 0; the closing "end" is there
    // already, so no word is added.
    const auto loop = assemble({label("start"), record(C::ADDI, 1, -1, 0, {5}),
                                record(C::BRNZ, -1, -1, 1, {}, "start"), record(C::END)});
    // 0x41000005 reads as opcode 4, destination 1, source 0 and the value 5 in the low 20 bits. In
    // 0xF4100000 the branch code F4 is followed by register 1 and the address of "start", which is
    // 0.
    EXPECT_EQ(loop.words, (std::vector<std::uint32_t>{0x41000005, 0xF4100000, 0x00000000}));
    EXPECT_EQ(loop.exception, "");

    // A single nop is closed with an added end word of 0. The next two checks show the limit of
    // that rule: with no word at all, be it no record or just a label, nothing is added.
    EXPECT_EQ(assemble({record(C::NOP)}).words, (std::vector<std::uint32_t>{0x40000000, 0}));
    EXPECT_TRUE(assemble({}).words.empty());
    EXPECT_TRUE(assemble({label("only")}).words.empty());

    AWGAssembler assembler(quensa());
    assembler.assembleAsmList(
        {record(C::NOP), label("a"), label("b"), record(C::JMP, -1, -1, -1, {}, "b")});
    // Labels in a row share one address, the number of words before them. Only the nop comes
    // first, so both are 1, and the jump to "b" carries 1 in its low bits.
    EXPECT_EQ(assembler.impl().labelAddress("a"), 1);
    EXPECT_EQ(assembler.impl().labelAddress("b"), 1);
    EXPECT_EQ(assembler.getOpcode(), (std::vector<std::uint32_t>{0x40000000, 0xFE000001, 0}));
}

struct WordCase {
    Assembler record;
    std::uint32_t word;
};

// Each record assembled as the third entry of: nop, the label L (address 1),
// the record.
TEST(AWGAssembler, WordOfEveryMnemonic) {
    // The expected words spell out the layout in hexadecimal digits: xnoriu 15, 14, 0xABCDE is C,
    // F, E, ABCDE. A negative immediate is cut to its field, so addi with -1 ends in FFFFF. Branch
    // and jump targets may be a label or a plain value. The comment record gives a word of its
    // own, 4, while the none record gives 0.
    const std::vector<WordCase> cases = {
        {record(C::END), 0x00000000},
        {record(C::NOP, 1, 2, 3, {4}), 0x40000000},
        {record(C::PRF, -1, 2, 3, {7}), 0x12300007},
        {record(C::WVF, -1, 2, 3, {7}), 0x22300007},
        {record(C::WVFI, -1, 2, 3, {7}), 0x32300007},
        {record(C::WVFS, -1, -1, 2, {5}, "", {1}), 0x31200005},
        {record(C::WVFS, -1, -1, 2, {0xFFFFF}, "", {0}), 0x302FFFFF},
        {record(C::ADDI, 3, -1, 0, {5}), 0x43000005},
        {record(C::ADDI, 3, -1, 0, {-1}), 0x430FFFFF},
        {record(C::ADDIU, 3, -1, 0, {5}), 0x53000005},
        {record(C::ANDI, 3, -1, 0, {5}), 0x73000005},
        {record(C::ANDIU, 3, -1, 0, {5}), 0x83000005},
        {record(C::ORI, 3, -1, 0, {5}), 0x93000005},
        {record(C::ORIU, 3, -1, 0, {5}), 0xA3000005},
        {record(C::XNORI, 3, -1, 0, {5}), 0xB3000005},
        {record(C::XNORIU, 15, -1, 14, {0xABCDE}), 0xCFEABCDE},
        {record(C::ADDR, -1, 2, 3), 0x62300000},
        {record(C::SUBR, -1, 2, 3), 0x62300001},
        {record(C::ANDR, -1, 2, 3), 0x62300002},
        {record(C::ORR, -1, 2, 3), 0x62300003},
        {record(C::XNORR, -1, 2, 3), 0x62300004},
        {record(C::SSL, -1, 2, 3), 0x62300005},
        {record(C::SSR, -1, 2, 3), 0x62300006},
        {record(C::XORR, -1, 2, 3), 0x62300007},
        {record(C::SSL, -1, 2, 3, {8}), 0x6230000D},  // the value ORs into the function bits
        {record(C::LD, 4, -1, -1, {0x12345}), 0xD4012345},
        {record(C::LD, 4, -1, -1, {Address32(34)}), 0xD4000022},
        {record(C::WTRIG, -1, 1, 2, {3}), 0xE1200003},
        {record(C::WPRF), 0xF0000000},
        {record(C::WWVFQ), 0xF0000000},
        {record(C::WWVF), 0xF1000000},
        {record(C::CWVF, -1, -1, -1, {0x123456}), 0xF2123456},
        {record(C::CWVF, -1, -1, -1, {0xFFFFFFu}), 0xF2FFFFFF},
        {record(C::BRZ, -1, -1, 5, {}, "L"), 0xF3500001},
        {record(C::BRNZ, -1, -1, 5, {}, "L"), 0xF4500001},
        {record(C::BRGZ, -1, -1, 5, {7}), 0xF5500007},
        {record(C::ST, -1, -1, 1, {1023}), 0xF61003FF},
        {record(C::ST, -1, -1, 7), 0xF6700000},
        {record(C::TRAP), 0xF7000000},
        {record(C::IRPT), 0xF8000000},
        {record(C::CWVFR, -1, -1, 6), 0xF9600000},
        {record(C::WVFE, -1, -1, 2, {9}), 0xFA200009},
        {record(C::WVFEI, -1, -1, 2, {9}), 0xFB200009},
        {record(C::WVFET, -1, -1, 2, {9}), 0xFC200009},
        {record(C::WTRIGI, -1, -1, -1, {31}), 0xFD00001F},
        {record(C::JMP, -1, -1, -1, {}, "L"), 0xFE000001},
        {record(C::JMP, -1, -1, -1, {0xFFFFF}), 0xFE0FFFFF},
        {record(C::FB), 0xFF000000},
        {record(C::FB, -1, -1, -1, {0xABCDEF}), 0xFFABCDEF},
        {record(C::COMMENT), 0x00000004},
        {record(C::NONE), 0x00000000},
    };
    // Collects the commands that had a case, for the completeness check after the loop.
    std::set<std::uint32_t> covered;
    for (const auto& c : cases) {
        const std::string name = c.record.str(false);
        // The nop in front puts L at address 1, so a resolved label differs from the 0 that an
        // unresolved one leaves in the word. The label gives no word, which makes the tested
        // record word 1 although it is the third record.
        const auto result = assemble({record(C::NOP), label("L"), c.record});
        EXPECT_EQ(result.exception, "") << name << "\n" << result.report;
        // Stops the test before word 1 is indexed when assembly gave too few words.
        ASSERT_GE(result.words.size(), 2u) << name;
        EXPECT_EQ(result.words[1], c.word)
            << name << ": " << std::hex << result.words[1] << " instead of " << c.word;
        // A word of 0 already equals the closing end, so none is added and two words remain: the
        // nop and the record. After a nonzero word the end follows as a third.
        EXPECT_EQ(result.words.size(), c.word == 0 ? 2u : 3u) << name;
        covered.insert(static_cast<std::uint32_t>(c.record.command));
    }
    // Compares the table above with the mnemonic map, so a mnemonic added without a case fails
    // here by name. The two print statements are left out because they give no word; they have
    // their own test.
    for (const auto& [mnemonic, command] : cmdMap()) {
        if (command != C::MSG && command != C::ERR) {
            EXPECT_TRUE(covered.count(static_cast<std::uint32_t>(command))) << mnemonic;
        }
    }
}

TEST(AWGAssembler, PrintStatementsGiveNoWordButCountAsLines) {
    Assembler message = record(C::MSG, -1, -1, -1, {"hello"});
    const auto result = assemble({record(C::NOP), message, record(C::JMP, -1, -1, -1, {}, "x"),
                                  record(C::ERR, -1, -1, -1, {"bad"})});
    EXPECT_EQ(result.console,
              "Warning (line: 2): contains asm print statement (msg or err)! \n"
              "Warning (line: 4): contains asm print statement (msg or err)! \n"
              "Assembler Error (line: 3): label 'x' not found\n\n");
    EXPECT_EQ(result.report, "Assembler Error (line: 3): label 'x' not found\n");
    // The jump without a target keeps its opcode with address 0, and a failed assembly gets no
    // closing end.
    EXPECT_EQ(result.words, (std::vector<std::uint32_t>{0x40000000, 0xFE000000}));
}

// One faulty record list with the complete report expected for it, so an extra or missing
// diagnostic fails the case as well.
struct DiagnosticCase {
    const char* what;
    std::vector<Assembler> records;
    std::string report;
    std::uint32_t word;  // the word of the last record
};

TEST(AWGAssembler, Diagnostics) {
    // A rejected operand adds zero bits while the others are still encoded: addi with register 16
    // and value 1 gives 0x40000001. A missing operand gives a word of 0. With three registers,
    // addr places 1 and 2, then finds 3 where the value belongs, hence two messages and
    // 0x61200000. The branch to L, defined after it, still gets address 1, because labels are
    // collected before encoding. The play word 0xC0000003 is printed as a signed 32-bit number,
    // -1073741821.
    const std::vector<DiagnosticCase> cases = {
        {"value above its field",
         {record(C::ADDI, 1, -1, 0, {0x100000})},
         "Assembler Error (line: 1): value 1048576 is out of range for 20 bits\n",
         0x41000000},
        {"register 16",
         {record(C::ADDI, 16, -1, 0, {1})},
         "Assembler Error (line: 1): register does not exist\n",
         0x40000001},
        {"user register 1024",
         {record(C::ST, -1, -1, 1, {1024})},
         "Assembler Error (line: 1): user register does not exist, just 1024 registers "
         "available\n",
         0xF6100000},
        {"negative user register",
         {record(C::ST, -1, -1, 1, {-1})},
         "Assembler Error (line: 1): user register does not exist, just 1024 registers "
         "available\n",
         0xF6100000},
        {"trigger above 5 bits",
         {record(C::WTRIGI, -1, -1, -1, {32})},
         "Assembler Error (line: 1): value 32 is out of range for 5 bits\n",
         0xFD000000},
        {"register ALU with three registers",
         {record(C::ADDR, 1, 2, 3)},
         "Assembler Error (line: 1): addr, subr, andr, orr and xnorr expect exactly 2 arguments\n"
         "Assembler Error (line: 1): wrong argument type, expected value\n",
         0x61200000},
        {"jump to no label",
         {record(C::NOP), record(C::JMP, -1, -1, -1, {}, "nowhere")},
         "Assembler Error (line: 2): label 'nowhere' not found\n",
         0xFE000000},
        {"end with an operand",
         {record(C::END, -1, -1, -1, {1})},
         "Assembler Error (line: 1): instruction end (opcode 0) expects 0 arguments\n",
         0},
        {"ld with one operand",
         {record(C::LD, 4)},
         "Assembler Error (line: 1): instruction ld (opcode 1) expects 2 arguments\n",
         0},
        {"addi with one operand",
         {record(C::ADDI, 1)},
         "Assembler Error (line: 1): instruction addi (opcode 3) expects at least 2 "
         "argument(s), 1 argument(s) given\n",
         0},
        {"branch without operands",
         {record(C::BRZ)},
         "Assembler Error (line: 1): instruction brz (opcode 4) expects at least 1 argument(s), "
         "0 argument(s) given\n",
         0},
        {"wvfe with one operand",
         {record(C::WVFE, -1, -1, 2)},
         "Assembler Error (line: 1): instruction wvfe (opcode 4) expects 2 arguments\n",
         0},
        {"jmp with three operands",
         {record(C::JMP, -1, -1, 1, {2}, "x")},
         "Assembler Error (line: 1): instruction jmp (opcode 4) expects 2 arguments\n",
         0xFE000000},
        {"value where a register belongs",
         {record(C::BRZ, -1, -1, -1, {}, "L", {5}), label("L")},
         "Assembler Error (line: 1): wrong argument type, expected register\n",
         0xF3000001},
        {"register where a value belongs",
         {record(C::CWVF, -1, -1, 3)},
         "Assembler Error (line: 1): wrong argument type, expected value\n",
         0xF2000000},
        {"play word with its top bits set",
         {record(C::CWVF, -1, -1, -1, {0xC0000003u})},
         "Assembler Error (line: 1): value -1073741821 is out of range for 24 bits\n",
         0xF2000000},
        {"play word above 24 bits",
         {record(C::CWVF, -1, -1, -1, {0x1000000})},
         "Assembler Error (line: 1): value 16777216 is out of range for 24 bits\n",
         0xF2000000},
    };
    for (const auto& c : cases) {
        const auto result = assemble(c.records);
        EXPECT_EQ(result.report, c.report) << c.what;
        // The exception text is the same for every failure; the details are only in the report,
        // which is printed before the throw.
        EXPECT_EQ(result.exception, "Syntax error while assembling machine code") << c.what;
        EXPECT_NE(result.console.find(c.report), std::string::npos) << c.what;
        std::size_t words = 0;
        for (const auto& r : c.records) {
            // Adds 1 for each record that is not a label. That is enough here because no case
            // contains a print statement, the other kind of record without a word.
            words += r.command != C::LABEL;
        }
        // Every record still gives its word, and no closing word is added.
        ASSERT_EQ(result.words.size(), words) << c.what;
        // The last word belongs to the last record that gives one: where a label closes the list,
        // that is the branch before it.
        EXPECT_EQ(result.words.back(), c.word) << c.what << ": " << std::hex << result.words.back();
    }
}

TEST(AWGAssembler, LabelsAndListing) {
    AWGAssembler assembler(quensa());
    // Three labels share address 0, with "zed" defined first and "a" last, so the listing tells
    // definition order from alphabetical order. The second "zed" would be address 1.
    assembler.assembleAsmList({label("zed"), label("b"), label("a"), record(C::NOP), label("zed"),
                               record(C::JMP, -1, -1, -1, {}, "zed")});
    // A name defined twice keeps its first address.
    EXPECT_EQ(assembler.getOpcode(), (std::vector<std::uint32_t>{0x40000000, 0xFE000000, 0}));
    std::ostringstream listing;
    // The base moves only the printed addresses. The jump word still holds 0, the address of "zed"
    // within the program.
    assembler.printOpcode(0x10, listing);
    // Only "zed" is shown for address 0, and no label line stands before address 1 because the
    // repeated definition was dropped. The added end word gets a text too, although no record
    // asked for it.
    EXPECT_EQ(listing.str(),
              "zed\n"
              "00000010: 40000000 \tnop\n"
              "00000011: fe000000 \tjmp zed\n"
              "00000012: 00000000 \tend\n");

    AWGAssembler nop(quensa());
    nop.assembleAsmList({record(C::NOP)});
    testing::internal::CaptureStdout();
    // Without a stream argument the listing goes to standard output, so it has to be captured.
    nop.printOpcode(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "00000000: 40000000 \tnop\n00000001: 00000000 \tend\n");
    std::ostringstream wrapped;
    // Addresses are printed as unsigned 32-bit numbers and wrap: base -1 shows ffffffff for word 0
    // and 00000000 for word 1.
    nop.printOpcode(-1, wrapped);
    EXPECT_EQ(wrapped.str(), "ffffffff: 40000000 \tnop\n00000000: 00000000 \tend\n");
}

// A program list is assembled in place: its placeholders and emptied entries
// are no records (they neither give a word nor count as a line), so it
// assembles exactly as the vector of its instructions does.
TEST(AWGAssembler, ProgramListReadInPlace) {
    const auto entry = [](Assembler instruction) {
        return AsmList::Asm(0, std::move(instruction), 0, nullptr, false);
    };
    // Eight entries, three of them default-made instructions placed before, between and after real
    // ones, so that counting them by mistake would shift a label address or a line number.
    const AsmList program{entry(Assembler()),
                          entry(label("top")),
                          entry(record(C::ADDI, 1, -1, 0, {5})),
                          entry(Assembler()),
                          entry(record(C::MSG, -1, -1, -1, {"hi"})),
                          entry(record(C::BRNZ, -1, -1, 1, {}, "top")),
                          entry(Assembler()),
                          entry(record(C::JMP, -1, -1, -1, {}, "nowhere"))};
    std::vector<Assembler> instructions;
    for (const Assembler& instruction : program.instructions()) {
        instructions.push_back(instruction);
    }
    ASSERT_EQ(instructions.size(), 5u);
    const Assembled expected = assemble(instructions);
    EXPECT_EQ(expected.report, "Assembler Error (line: 5): label 'nowhere' not found\n");

    // Keeping the listing must affect only the listing, so both settings are held to the same
    // words, report, exception and console output.
    for (const bool keepListing : {true, false}) {
        SCOPED_TRACE(keepListing);
        AWGAssembler assembler(quensa());
        Assembled result;
        testing::internal::CaptureStdout();
        try {
            assembler.assembleProgram(program, keepListing);
        } catch (const RIZUZCompilerException& e) {
            result.exception = e.what();
        }
        result.console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(assembler.getOpcode(), expected.words);
        EXPECT_EQ(assembler.getReport(), expected.report);
        EXPECT_EQ(result.exception, expected.exception);
        EXPECT_EQ(result.console, expected.console);
    }

    // Without the texts the listing shows the words alone.
    AWGAssembler wordsOnly(quensa());
    // The emptied entry after the nop gives no word; the second line of the listing is the added
    // end.
    wordsOnly.assembleProgram(AsmList{entry(record(C::NOP)), entry(Assembler())}, false);
    std::ostringstream listing;
    wordsOnly.printOpcode(0, listing);
    EXPECT_EQ(listing.str(), "00000000: 40000000\n00000001: 00000000\n");
}

// A second assembly on one assembler lists its own instructions, not those of
// the first.
TEST(AWGAssembler, ListingOfTheLastAssembly) {
    AWGAssembler assembler(quensa());
    assembler.assembleAsmList({record(C::ADDI, 1, -1, 0, {5}), record(C::NOP)});
    assembler.assembleAsmList({record(C::NOP)});
    std::ostringstream listing;
    assembler.printOpcode(0, listing);
    // The first assembly left the texts of addi, nop and end. Were they kept, word 0 would be
    // listed as the addi of that earlier run.
    EXPECT_EQ(listing.str(), "00000000: 40000000 \tnop\n00000001: 00000000 \tend\n");
}

TEST(AWGAssembler, CodeOnlyImage) {
    // The process id keeps test runs going on at the same time from writing into each other's
    // directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("asm_image_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "code.elf").string();

    AWGAssembler assembler(quensa());
    // Set before the image is written, since it decides the code address there: 0x1000 gives
    // 0x1080, so the code begins 0x80 bytes past the offset.
    assembler.setMemoryOffset(0x1000);
    assembler.assembleAsmList({record(C::ADDI, 1, -1, 0, {5}), record(C::NOP)});
    assembler.writeToFile(path);
    EXPECT_TRUE(assembler.getOpcode().empty());  // used up by the image

    const ElfReader reader(path);
    const auto [address, words] = reader.getCode();
    EXPECT_EQ(address, 0x1080u);
    // The closing end is part of the image, so two records come back as three words.
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x41000005, 0x40000000, 0}));
    const auto& comment = reader.getSection(".comment");
    // Compares the whole section, so a terminating zero byte or padding would fail here.
    EXPECT_EQ(std::string(comment.data.begin(), comment.data.end()),
              "KQ AWG Assembler Version 26.07");
    // Records bring neither a file name nor source text. Both sections are still present, with
    // size 0.
    EXPECT_EQ(reader.getSection(".filename").size, 0u);
    EXPECT_EQ(reader.getSection(".asm").size, 0u);

    // readelf sees the same sections and entry point.
    const std::string command = "readelf -h -S -W '" + path + "' 2>&1";
    // The command joins the error stream to the output, so warnings from readelf land here as well
    // and the last check on this text can find them. If the pipe cannot be opened the text stays
    // empty and the checks for the entry point and section names fail.
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    EXPECT_NE(out.find("Entry point address:               0x1080"), std::string::npos) << out;
    for (const char* name : {".text", ".comment", ".filename", ".asm"}) {
        EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
    }
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;

    // Nothing is written after a failed assembly, and a path that cannot be
    // written is refused.
    const std::string failedPath = (dir / "failed.elf").string();
    AWGAssembler failed(quensa());
    // Keeps the printed report of this intended failure out of the test output.
    testing::internal::CaptureStdout();
    EXPECT_THROW(failed.assembleAsmList({record(C::JMP, -1, -1, -1, {}, "x")}),
                 RIZUZCompilerException);
    testing::internal::GetCapturedStdout();
    // Returns without an exception; only the absence of the file shows that the call did nothing.
    failed.writeToFile(failedPath);
    EXPECT_FALSE(std::filesystem::exists(failedPath));

    AWGAssembler unwritable(quensa());
    unwritable.assembleAsmList({record(C::NOP)});
    // The directory "missing" is not created beforehand, and writing does not create it, so
    // opening the file fails.
    const std::string badPath = (dir / "missing" / "code.elf").string();
    try {
        unwritable.writeToFile(badPath);
        // Reached only when nothing was thrown. The try block is used in place of EXPECT_THROW
        // because the message, path included, is compared too.
        ADD_FAILURE() << "no exception";
    } catch (const RIZUZCompilerException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not write to file '" + badPath + "': invalid path or filename");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvek
