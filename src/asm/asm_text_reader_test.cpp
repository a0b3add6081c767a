// Assembly text: its tokens, its grammar and messages, and the text entries
// of the assembler.

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "asm/asm_expression.hpp"
#include "asm/asm_line_builders.hpp"
#include "asm/asm_parser_context.hpp"
#include "asm/asm_scanner_support.hpp"
#include "asm/awg_assembler.hpp"
#include "asm/awg_assembler_impl.hpp"
#include "device/device_constants.hpp"
#include "foundation/exception.hpp"

#include "asm/asm_grammar.hpp"
// The scanner header declares asmlex in terms of YYSTYPE, while the grammar header names its value
// type ASMSTYPE. The macro joins the two and has to stand before the scanner header is included.
#define YYSTYPE ASMSTYPE
#include "asm/asm_scanner.hpp"

namespace tarvek {
namespace {

// Built once on the first call; the tests then share one constant object by reference.
const DeviceConstants& quensa() {
    static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    return constants;
}

// ---- tokens ---------------------------------------------------------------

struct Token {
    int code;
    // Holds monostate for a token without a value, so a number token of 0 differs from a token
    // that carries nothing.
    std::variant<std::monostate, std::int32_t, std::string> value;
    bool operator==(const Token&) const = default;
};

// Lets a failed token comparison print the code and the value of each token.
std::ostream& operator<<(std::ostream& os, const Token& token) {
    os << "{" << token.code;
    if (const auto* n = std::get_if<std::int32_t>(&token.value)) {
        os << ", " << *n;
    } else if (const auto* t = std::get_if<std::string>(&token.value)) {
        os << ", \"" << *t << "\"";
    }
    return os << "}";
}

Token number(std::int32_t n) {
    return {ASM_TOK_NUMBER, n};
}
Token reg(std::int32_t n) {
    return {ASM_TOK_REGISTER, n};
}
Token name(std::string text) {
    return {ASM_TOK_STRING, std::move(text)};
}
Token placeholder(std::string text) {
    return {ASM_TOK_PLACEHOLDER_LINE, std::move(text)};
}
Token plain(int code) {
    return {code, std::monostate{}};
}

struct Scan {
    std::vector<Token> tokens;
    std::vector<std::string> messages;
};

// Runs the scanner alone, without the grammar, and collects its tokens and the raised messages
// separately. A message does not end the run: tokens after a refused character are still
// collected. With inBlockComment the context starts as if an earlier line had opened a comment.
Scan scan(const std::string& text, bool inBlockComment = false) {
    Scan result;
    AsmParserContext context;
    context.setErrorCallback(
        [&result](std::int32_t, const std::string& text) { result.messages.push_back(text); });
    if (inBlockComment) {
        context.startBlockComment();
    }
    yyscan_t scanner = nullptr;
    EXPECT_EQ(asmlex_init_extra(&context, &scanner), 0);
    // Takes the length explicitly, so a zero byte inside the text reaches the scanner as a
    // character instead of ending the input.
    YY_BUFFER_STATE buffer = asm_scan_bytes(text.data(), static_cast<int>(text.size()), scanner);
    // The bound ends the test even if the scanner never reports the end of its input with code 0.
    for (int guard = 0; guard < 1000; ++guard) {
        ASMSTYPE value{};
        const int code = asmlex(&value, scanner);
        if (code == 0) {
            break;
        }
        Token token = plain(code);
        // The token code decides which member of the value may be read: number for these two, the
        // text pointer for names and placeholder lines.
        if (code == ASM_TOK_NUMBER || code == ASM_TOK_REGISTER) {
            token.value = value.number;
        } else if (code == ASM_TOK_STRING || code == ASM_TOK_PLACEHOLDER_LINE) {
            // Copies the string into the token, because the context and the scanner end with this
            // function while the tokens are returned.
            token.value = *value.text;
        }
        result.tokens.push_back(std::move(token));
    }
    // The buffer goes first, since deleting it still needs the scanner handle.
    asm_delete_buffer(buffer, scanner);
    asmlex_destroy(scanner);
    return result;
}

TEST(AsmScanner, Tokens) {
    struct Case {
        std::string text;
        std::vector<Token> tokens;
        std::vector<std::string> messages;
    };
    // A refused number or register still gives its token, with the value 0, next to the message. A
    // sign belongs to decimal numbers only, so "-0x5" splits into the number 0 and the name x5.
    // Refused characters are counted by byte: the two bytes of "\xC3\xA9" give two messages.
    const std::vector<Case> cases = {
        {"addi R1, r0, 5", {name("addi"), reg(1), plain(','), reg(0), plain(','), number(5)}, {}},
        {"R12 R12a r", {reg(12), name("R12a"), name("r")}, {}},
        {"0X10", {number(0), name("X10")}, {}},
        {"-0x5", {number(0), name("x5")}, {}},
        {"0x10 0xffffFFFF 0x00000000FF", {number(16), number(-1), number(255)}, {}},
        {"+7 -7 007", {number(7), number(-7), number(7)}, {}},
        {"2147483647 -2147483648", {number(INT_MAX), number(INT_MIN)}, {}},
        {"lbl: x_1", {name("lbl"), plain(':'), name("x_1")}, {}},
        {"\"a b\\\"c\" \"\"", {name("\"a b\\\"c\""), name("\"\"")}, {}},
        {"#disableOpt #enableOpt",
         {plain(ASM_TOK_DISABLE_OPT), name("enableOpt")},
         {"Unexpected character"}},
        {"nop /* R1 */ // R2", {name("nop")}, {}},
        {"*/ nop", {name("nop")}, {"unexpected token '*/'"}},
        {"placeholder # {\"a\": 1} // x", {placeholder("placeholder # {\"a\": 1} // x")}, {}},
        {"placeholder#", {name("placeholder")}, {"Unexpected character"}},
        {"\t\v\f\r nop", {name("nop")}, {}},
        {std::string("a\0b", 3), {name("a"), name("b")}, {"Unexpected character"}},
        {"\xC3\xA9", {}, {"Unexpected character", "Unexpected character"}},
        {"2147483648", {number(0)}, {"value 2147483648 is out of range for 32 bits"}},
        {"-2147483649", {number(0)}, {"value -2147483649 is out of range for 32 bits"}},
        {"0x100000000", {number(0)}, {"value 0x100000000 is out of range for 32 bits"}},
        {"99999999999999999999999",
         {number(0)},
         {"value 99999999999999999999999 is out of range for 32 bits"}},
        {"R2147483647 R2147483648", {reg(INT_MAX), reg(0)}, {"register does not exist"}},
    };
    for (const auto& c : cases) {
        const Scan result = scan(c.text);
        EXPECT_EQ(result.tokens, c.tokens) << c.text;
        EXPECT_EQ(result.messages, c.messages) << c.text;
    }
    // In a block comment only its end and a placeholder line count.
    const Scan hidden = scan("nop R1 #disableOpt 99999999999 @ */ jmp", true);
    // The out-of-range number and the '@' raise nothing while the comment is open; scanning
    // resumes right after its end, so jmp is the only token.
    EXPECT_EQ(hidden.tokens, (std::vector<Token>{name("jmp")}));
    EXPECT_TRUE(hidden.messages.empty());
    EXPECT_EQ(scan("placeholder # 1", true).tokens,
              (std::vector<Token>{placeholder("placeholder # 1")}));
}

// ---- lines ----------------------------------------------------------------

struct Read {
    std::vector<std::uint32_t> words;
    std::string report;
    // Stays empty when assembling throws no RIZUZCompilerException.
    std::string exception;
};

// Assembles a text with a fresh assembler and keeps the outcome of both paths. Words and report
// are read after the catch, so a refused text still shows the words it produced.
Read assembleText(const std::string& text) {
    AWGAssembler assembler(quensa());
    Read result;
    // Holds back what the assembler prints. The capture has to end before the next one starts,
    // which is why the exception is caught before the matching call below.
    testing::internal::CaptureStdout();
    try {
        assembler.assembleString(text);
    } catch (const RIZUZCompilerException& e) {
        result.exception = e.what();
    }
    testing::internal::GetCapturedStdout();
    result.words = assembler.getOpcode();
    result.report = assembler.getReport();
    return result;
}

TEST(AsmTextReader, AssemblesText) {
    struct Case {
        const char* text;
        std::vector<std::uint32_t> words;
    };
    // Each text with at least one entry ends in one zero word, with or without a written end,
    // while empty and comment-only texts give no words. In 0x41100001 the digits after the 4 are
    // destination R1 and source R1, then the immediate 1. An immediate of -1 fills the low 20
    // bits: 0x410FFFFF. Labels take no word, so in the second case both a and b are address 1 and
    // the jump is 0xFE000001. A placeholder line gives a zero word even inside a block comment.
    const std::vector<Case> cases = {
        {"loop:\nADDI R1, R1, 1\nBRNZ R1, loop", {0x41100001, 0xF4100000, 0}},
        {"NOP\na:\nb:\nJMP b\n", {0x40000000, 0xFE000001, 0}},
        {"ADDI r2, r0, 0x10", {0x42000010, 0}},
        {"x: addi R1, R0, -1 // comment\n\n  jmp x #disableOpt", {0x410FFFFF, 0xFE000000, 0}},
        {"/* a block\n jmp nowhere\n still */ nop", {0x40000000, 0}},
        {"/*\nplaceholder # {}\n*/\nnop", {0, 0x40000000, 0}},
        {"nop\r\nend\r\n", {0x40000000, 0}},
        {"st R1, 1023\nwvfs 1, R2, 5\ncwvf 0x123456", {0xF61003FF, 0x31200005, 0xF2123456, 0}},
        {"", {}},
        {"// only a comment\n\n", {}},
    };
    for (const auto& c : cases) {
        const Read result = assembleText(c.text);
        EXPECT_EQ(result.exception, "") << c.text << "\n" << result.report;
        EXPECT_EQ(result.words, c.words) << c.text;
    }
}

TEST(AsmTextReader, Errors) {
    struct Case {
        const char* text;
        std::string report;
    };
    // The report is compared as a whole, so an additional message, another order or a wrong line
    // number fails the case. R16 shows that a register number can pass the scanner, which accepts
    // up to 2147483647, and still be refused later with the same message as one beyond 32 bits.
    const std::vector<Case> cases = {
        {"nop\naddi R1,, 1",
         "Assembler Error (line: 2): syntax error, unexpected ',', expecting REGISTER or STRING "
         "or NUMBER\n"},
        {"addi R1, R0,",
         "Assembler Error (line: 1): syntax error, unexpected end of file, expecting REGISTER or "
         "STRING or NUMBER\n"},
        {"R1",
         "Assembler Error (line: 1): syntax error, unexpected REGISTER, expecting end of file\n"},
        {"nop R1 R2",
         "Assembler Error (line: 1): syntax error, unexpected REGISTER, expecting end of file\n"},
        // The instruction is complete before the error is found.
        {"a: b: nop",
         "Assembler Error (line: 1): unknown command: b\n"
         "Assembler Error (line: 1): syntax error, unexpected ':', expecting end of file\n"},
        {"#disableOpt",
         "Assembler Error (line: 1): syntax error, unexpected DISABLE_OPT, expecting end of "
         "file\n"},
        {"foo R1", "Assembler Error (line: 1): unknown command: foo\n"},
        {"x:\nnop\nx: jmp x", "Assembler Error (line: 3): label x defined multiple times\n"},
        {"placeholder # a # b",
         "Assembler Error (line: 1): line needs to contain exactly one '#' character\n"},
        {"nop @", "Assembler Error (line: 1): Unexpected character\n"},
        {"addi R1, R0, 4294967296",
         "Assembler Error (line: 1): value 4294967296 is out of range for 32 bits\n"},
        {"addi R99999999999, R0, 1", "Assembler Error (line: 1): register does not exist\n"},
        {"addi R16, R0, 1", "Assembler Error (line: 1): register does not exist\n"},
        // Each line's errors carry its own number, whatever earlier lines did.
        {"addi R1,\nld R2,\n\nnop @",
         "Assembler Error (line: 1): syntax error, unexpected end of file, expecting REGISTER or "
         "STRING or NUMBER\n"
         "Assembler Error (line: 2): syntax error, unexpected end of file, expecting REGISTER or "
         "STRING or NUMBER\n"
         "Assembler Error (line: 4): Unexpected character\n"},
    };
    for (const auto& c : cases) {
        const Read result = assembleText(c.text);
        EXPECT_EQ(result.report, c.report) << c.text;
        // The exception text is the same for each kind of error; the details are found only in the
        // report.
        EXPECT_EQ(result.exception, "Syntax error while assembling machine code") << c.text;
    }
    // A line the parser still accepts gives its word; the first address of a
    // label stays.
    EXPECT_EQ(assembleText("foo R1\nnop").words, (std::vector<std::uint32_t>{0, 0x40000000}));
    // The jump encodes address 0, where x was first defined; the second definition would have
    // given 0xFE000001. Unlike the texts that assemble without errors, these two results have no
    // closing zero word.
    EXPECT_EQ(assembleText("x:\nnop\nx: jmp x").words,
              (std::vector<std::uint32_t>{0x40000000, 0xFE000000}));
}

// Checks the expression made from each line before any words are looked at: its command, label,
// comment, optimisation flag and node text.
TEST(AsmTextReader, LineTrees) {
    AWGAssembler assembler(quensa());
    const auto lines = assembler.assembleStringToExpressionsVec(
        "// a note\n"
        "start: addi R1, R0, 5 #disableOpt\n"
        "nop // trailing\n"
        "\n"
        "placeholder #  {\"nodeId\": 3}  \n"
        "msg \"two words\"\n"
        "end");
    // Seven lines of text give six entries, because the blank line adds none. A wrong count has to
    // stop the test here, as the checks below index the entries.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]->command, Assembler::COMMENT);
    EXPECT_EQ(lines[0]->comment, " a note");
    EXPECT_EQ(str(lines[1]), "addi (cmd)\n  R1 (reg)\n  R0 (reg)\n  5 (value)\n");
    // Stops the test on a missing label, which the next lines would dereference.
    ASSERT_TRUE(lines[1]->label);
    EXPECT_EQ(lines[1]->label->name, "start");
    EXPECT_EQ(lines[1]->label->address, 1);  // the comment line counts here
    EXPECT_TRUE(lines[1]->optDisabled);
    EXPECT_EQ(lines[2]->command, Assembler::NOP);
    EXPECT_EQ(lines[2]->comment, " trailing");
    // The #disableOpt of the line above does not carry over to this one.
    EXPECT_FALSE(lines[2]->optDisabled);
    EXPECT_EQ(lines[3]->command, Assembler::NONE);
    // The node text starts after the '#' and loses the spaces around it.
    EXPECT_EQ(lines[3]->nodeText, "{\"nodeId\": 3}");
    // A quoted string keeps its quotes and stays one argument despite the space in it.
    EXPECT_EQ(str(lines[4]), "msg (cmd)\n  \"two words\" (name)\n");
    EXPECT_EQ(lines[5]->command, Assembler::END);
    // Four entries other than the comment come before it: addi, nop, placeholder and msg.
    EXPECT_EQ(lines[5]->value, 4);  // its word address
    EXPECT_EQ(assembler.impl().listingLines().size(), 6u);

    // A separate assembler for the refused text. The stray comma stands on the second line, and
    // the printed message has to name that line even though the call ends in an exception.
    AWGAssembler failing(quensa());
    testing::internal::CaptureStdout();
    EXPECT_THROW(failing.assembleStringToExpressionsVec("nop\nnop,"), RIZUZCompilerException);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Assembler Error (line: 2)"),
              std::string::npos);
}

// Calls the line builders directly with null and empty arguments.
TEST(AsmTextReader, Builders) {
    AsmParserContext context;
    std::vector<std::string> raised;
    context.setErrorCallback(
        [&raised](std::int32_t, const std::string& text) { raised.push_back(text); });
    // Without text or without any part of a line the builders return null and raise one message
    // each, in the order of the calls.
    EXPECT_EQ(addNode(context, nullptr), nullptr);
    EXPECT_EQ(addCommand(context, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(raised, (std::vector<std::string>{"line needs to contain node",
                                                "line needs to contain label, command, or both"}));
    const std::string runs = "placeholder ### x ";
    // A run of '#' counts as one separator, whereas separate ones, as in "placeholder # a # b",
    // are refused.
    EXPECT_EQ(addNode(context, &runs)->nodeText, "x");
    EXPECT_EQ(createName(""), nullptr);
    // A null list stands for an empty one: creating from it gives a list without arguments, and
    // appending to it gives a list of one.
    EXPECT_TRUE(createArgList(nullptr)->args.empty());
    EXPECT_EQ(appendArgList(nullptr, createValue(1))->args.size(), 1u);
    EXPECT_EQ(str(AsmOperationType::value), "value");
    // A value outside the enumeration gets a substitute text.
    EXPECT_EQ(str(static_cast<AsmOperationType>(9)), "?");

    // Without a receiver an error only goes to the log.
    AsmParserContext silent;
    silent.raiseError("lost");
    // An error that no callback receives does not mark the context as having a syntax error.
    EXPECT_FALSE(silent.hadSyntaxError());
}

// Walks one context through its state changes; each step builds on the state left by the one
// before, so the order of the calls matters.
TEST(AsmParserContext, CommentStateAndErrors) {
    AsmParserContext context;
    EXPECT_TRUE(context.doOpt());
    EXPECT_EQ(context.currentLineNumber(), 0);
    context.startBlockComment();
    context.startLineComment();  // not inside a block comment
    EXPECT_FALSE(context.isLineComment());
    context.endLineComment();  // leaves the block comment alone
    EXPECT_TRUE(context.isComment());
    context.endBlockComment();
    EXPECT_FALSE(context.isComment());
    context.startLineComment();
    context.startBlockComment();
    context.endBlockComment();  // leaves the line comment alone
    EXPECT_TRUE(context.isLineComment());

    context.setSyntaxError();
    context.disableOpt();
    context.incrementProgramCounter();
    context.addLabel("x");
    // The line comment begun above and the syntax error are gone afterwards, while the disabled
    // optimisation, the program counter and the label remain.
    context.clearSyntaxError();
    EXPECT_FALSE(context.isComment());
    EXPECT_FALSE(context.hadSyntaxError());
    EXPECT_EQ(context.currentLineNumber(), 1);
    EXPECT_FALSE(context.doOpt());
    EXPECT_EQ(context.programCounter(), 1);
    EXPECT_TRUE(context.hasLabel("x"));

    // The pointer has to stay good while a hundred more copies are made, so the context's storage
    // must not move strings it has already handed out. It is not read again after
    // cleanStringCopies.
    const std::string* copy = context.trackedStringCopy("text");
    for (int i = 0; i < 100; ++i) {
        context.trackedStringCopy(std::string(40, 'x'));
    }
    EXPECT_EQ(*copy, "text");
    context.cleanStringCopies();

    // Labels compare by name alone: the numbers 1 and 2 differ here.
    EXPECT_EQ((AsmParserContext::Label{1, "a"}), (AsmParserContext::Label{2, "a"}));
    EXPECT_THROW(detail::asmScannerFailure("out of dynamic memory in yy_create_buffer()"),
                 RIZUZCompilerException);
}

// Assembles from a real file and writes the image next to it. The process id in the directory name
// keeps test runs at the same time apart.
TEST(AsmTextReader, Files) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("asm_text_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string source = (dir / "prog.asm").string();
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the assembler opens the file.
    std::ofstream(source) << "loop:\naddi R1, R1, 1\nbrnz R1, loop\n";

    AWGAssembler assembler(quensa());
    assembler.assembleFile(source);
    EXPECT_EQ(assembler.getOpcode(), (std::vector<std::uint32_t>{0x41100001, 0xF4100000, 0}));
    const std::string image = (dir / "prog.elf").string();
    assembler.writeToFile(image);
    EXPECT_TRUE(std::filesystem::exists(image));

    const std::string missing = (dir / "none.asm").string();
    // A directory is refused with the same message as a path that does not exist.
    for (const std::string& path : {missing, dir.string()}) {
        AWGAssembler other(quensa());
        try {
            other.assembleFile(path);
            // Reached only when nothing was thrown; it records the failure and lets the loop go
            // on.
            ADD_FAILURE() << path;
        } catch (const RIZUZCompilerException& e) {
            EXPECT_EQ(std::string(e.what()), "Input file '" + path + "' does not exist");
        }
    }
    // Comes last because the loop above needs the directory to exist; without it both paths would
    // test the same case.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvek
