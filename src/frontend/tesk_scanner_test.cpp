/*
 * Checks the scanner's tokens, messages, warnings and line numbers, and the literal conversions at
 * their limits. Most tests go through scan, which makes a new context and scanner for each text,
 * so no state passes from one case to the next, and gathers what comes out in a Scan. The tables
 * compare that with tokens built by number, ident, literal and plain. The machinery test drives
 * the scanner itself to make its setup fail, and the last test calls the conversions without a
 * scanner.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"
#include "frontend/tesk_grammar.hpp"
#include "frontend/tesk_literals.hpp"
#include "frontend/tesk_parser_context.hpp"
// Defined ahead of the scanner header, so that YYSTYPE there means the parser's value type.
#define YYSTYPE TESK_STYPE
#include "frontend/tesk_scanner.hpp"

namespace tarvek {
namespace {

struct Token {
    int code;
    std::variant<std::monostate, double, std::string> value;
    int line;

    // The line is left out on purpose: the helpers below fill in 0, and expected tokens would
    // otherwise never match scanned ones. Tests that care about lines read the field directly. The
    // variant also compares the kind of value, so a number never equals a text.
    bool operator==(const Token& other) const { return code == other.code && value == other.value; }
};

// GoogleTest uses this to print tokens when a comparison fails; the line is shown although
// equality ignores it.
std::ostream& operator<<(std::ostream& os, const Token& token) {
    os << "{" << token.code;
    if (const auto* number = std::get_if<double>(&token.value)) {
        os << ", " << *number;
    } else if (const auto* text = std::get_if<std::string>(&token.value)) {
        os << ", \"" << *text << "\"";
    }
    return os << " @" << token.line << "}";
}

Token number(double value) {
    return {CONSTANT, value, 0};
}
Token ident(std::string name) {
    return {IDENTIFIER, std::move(name), 0};
}
Token literal(std::string text) {
    return {STRING_LITERAL, std::move(text), 0};
}
Token plain(int code) {
    return {code, std::monostate{}, 0};
}

struct Scan {
    std::vector<Token> tokens;  // without the final end token
    std::vector<std::pair<int, std::string>> messages;
    std::vector<std::pair<int, std::string>> warnings;
};

// Drains the scanner over `text` up to the end token (or an error token).
Scan scan(const std::string& text) {
    Scan result;
    TeskParserContext context;
    context.setErrorCallback([&result](int line, const std::string& message) {
        result.messages.emplace_back(line, message);
    });
    context.setWarningCallback([&result](int line, const std::string& message) {
        result.warnings.emplace_back(line, message);
    });
    yyscan_t scanner = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a Scan.
    EXPECT_EQ(tesk_lex_init_extra(&context, &scanner), 0);
    // The length is passed along, so NUL bytes inside the text reach the scanner instead of ending
    // it.
    YY_BUFFER_STATE buffer = tesk__scan_bytes(text.data(), static_cast<int>(text.size()), scanner);
    // The bound keeps a scanner that never reports the end from hanging the test. A text of more
    // than 10000 tokens would be cut off here without notice.
    for (int guard = 0; guard < 10000; ++guard) {
        TESK_STYPE value{};
        const int code = tesk_lex(&value, scanner);
        if (code == 0) {
            break;
        }
        // The context's line is read right after the token came back, before the next call can
        // move it on.
        Token token{code, std::monostate{}, context.currentLineNumber()};
        if (code == CONSTANT) {
            token.value = value.number;
        } else if (code == IDENTIFIER || code == STRING_LITERAL) {
            // Copied into a string of its own, because the scanner is destroyed before the result
            // is used.
            token.value = std::string(value.text);
        }
        result.tokens.push_back(std::move(token));
        // The error token is kept as the last one, so a test can tell this end from the normal
        // one, which adds no token.
        if (code == TESK_error) {
            break;
        }
    }
    // The buffer goes first, since deleting it still needs the scanner.
    tesk__delete_buffer(buffer, scanner);
    tesk_lex_destroy(scanner);
    return result;
}

struct TokenCase {
    const char* text;
    std::vector<Token> expected;
};

TEST(TeskScanner, TokenTable) {
    const std::vector<TokenCase> cases = {
        {"constx const1 do_", {ident("constx"), ident("const1"), ident("do_")}},
        {"const", {plain(KW_CONST)}},
        {"true false", {ident("true"), ident("false")}},
        {"cvar string var void wave break case continue default do else for if repeat return "
         "switch while",
         {plain(KW_CVAR), plain(KW_STRING), plain(KW_VAR), plain(KW_VOID), plain(KW_WAVE),
          plain(KW_BREAK), plain(KW_CASE), plain(KW_CONTINUE), plain(KW_DEFAULT), plain(KW_DO),
          plain(KW_ELSE), plain(KW_FOR), plain(KW_IF), plain(KW_REPEAT), plain(KW_RETURN),
          plain(KW_SWITCH), plain(KW_WHILE)}},
        {"0x1F 0X1f", {number(31), number(31)}},
        {"0x", {number(0), ident("x")}},
        {"0b101", {number(5)}},
        {"0B12", {number(1), number(2)}},
        {"007 08 0", {number(7), number(8), number(0)}},
        {"1e5", {number(100000)}},
        {"1e", {number(1), ident("e")}},
        {"1.", {number(1)}},
        {".5", {number(0.5)}},
        {"1.e5 2E-1", {number(100000), number(0.2)}},
        {"1.5.3", {number(1.5), number(0.3)}},
        {"10L", {number(10), ident("L")}},
        {"4294967295 0xFFFFFFFF", {number(-1), number(4294967295.0)}},
        {"2147483647 2147483648 4294967296",
         {number(2147483647), number(-2147483648.0), number(0)}},
        {"99999999999999999999 9223372036854775807", {number(-1), number(-1)}},
        {"0x100000000 0x1FFFFFFFFFFFFFFFFFF", {number(0), number(4294967295.0)}},
        {"0b1111111111111111111111111111111111111111111111111111111111111111",
         {number(18446744073709551615.0)}},
        {"1e999 1e-999", {number(INFINITY), number(0)}},
        {"\xC3\xA9"
         "1",
         {ident("\xC3\xA9"
                "1")}},
        {"'ab' '\\''", {literal("'ab'"), literal("'\\''")}},
        {"\"a\tb\rc\" \"\"", {literal("\"a\tb\rc\""), literal("\"\"")}},
        {"\"a\\\"b\"", {literal("\"a\\\"b\"")}},
        {"/* \"*/\" */ y", {ident("y")}},
        {"x // */\n", {ident("x")}},
        {"/* it's */ x = 1; // don't\ny */ z", {ident("z")}},
        {"/* a // b */ c", {ident("c")}},
        {"// c\rx", {ident("x")}},
        {"", {}},
        {"// only a comment", {}},
        {"/* never closed\n x = 1;", {}},
        {">>= <<= += -= *= /= %= &= ^= |=",
         {plain(RSH_ASSIGN), plain(LSH_ASSIGN), plain(ADD_ASSIGN), plain(SUB_ASSIGN),
          plain(MUL_ASSIGN), plain(DIV_ASSIGN), plain(MOD_ASSIGN), plain(AND_ASSIGN),
          plain(XOR_ASSIGN), plain(OR_ASSIGN)}},
        {">> << ++ -- && || <= >= == !=",
         {plain(RSH_OP), plain(LSH_OP), plain(INC_OP), plain(DEC_OP), plain(AND_OP), plain(OR_OP),
          plain(LE_OP), plain(GE_OP), plain(EQ_OP), plain(NE_OP)}},
        {"; { } , : = ( ) [ ] . & ! ~ - + * / % < > ^ | ?",
         {plain(';'), plain('{'), plain('}'), plain(','), plain(':'), plain('='),
          plain('('), plain(')'), plain('['), plain(']'), plain('.'), plain('&'),
          plain('!'), plain('~'), plain('-'), plain('+'), plain('*'), plain('/'),
          plain('%'), plain('<'), plain('>'), plain('^'), plain('|'), plain('?')}},
    };
    for (const auto& c : cases) {
        const Scan result = scan(c.text);
        EXPECT_EQ(result.tokens, c.expected) << "text: " << c.text;
        EXPECT_TRUE(result.messages.empty()) << "text: " << c.text;
    }
}

struct MessageCase {
    const char* text;
    std::vector<Token> expected;
    std::vector<std::pair<int, std::string>> messages;
};

// Characters that start no token are reported and skipped, and the tokens after them still arrive.
// An empty pair of single quotes gives one message for each quote. A double-quoted string may not
// run over a newline: its opening quote is reported alone and the text behind it is scanned as
// ordinary tokens. Inside comments a stray character gives no message, so of the four in the fifth
// row just the first and the last are reported.
TEST(TeskScanner, MessagesDoNotStopScanning) {
    const std::vector<MessageCase> cases = {
        {"\xE9 x", {ident("x")}, {{1, "Unexpected character"}}},
        {"''", {}, {{1, "Unexpected character"}, {1, "Unexpected character"}}},
        {"a */ b", {ident("a"), ident("b")}, {{1, "unexpected token '*/'"}}},
        {"\n\"open\nx", {ident("open"), ident("x")}, {{2, "Unexpected character"}}},
        {"@ /* @ */ // @\n$", {}, {{1, "Unexpected character"}, {2, "Unexpected character"}}},
        {"\"a\nb\"",
         {ident("a"), ident("b")},
         {{1, "Unexpected character"}, {2, "Unexpected character"}}},
    };
    for (const auto& c : cases) {
        const Scan result = scan(c.text);
        EXPECT_EQ(result.tokens, c.expected) << "text: " << c.text;
        EXPECT_EQ(result.messages, c.messages) << "text: " << c.text;
    }
}

TEST(TeskScanner, NulBytesAreErrorsEverywhereAndScanningGoesOn) {
    using namespace std::string_literals;
    // Holds a std::string where the other tables hold a char pointer, because a pointer would end
    // the text at its first NUL. The s suffix on the rows keeps the full length for the same
    // reason.
    struct NulCase {
        std::string text;
        std::vector<Token> expected;
        std::vector<std::pair<int, std::string>> messages;
    };
    const std::string nul = "Unexpected character (NUL byte)";
    const std::string other = "Unexpected character";
    // In the last two rows the NUL prevents a string token, so its parts are reported one by one:
    // for the fifth row the opening quote, the NUL and the closing quote, with a and b as names
    // between them.
    const std::vector<NulCase> cases = {
        {"a\0b"s, {ident("a"), ident("b")}, {{1, nul}}},
        {"x\n\0\0y"s, {ident("x"), ident("y")}, {{2, nul}, {2, nul}}},
        // Not hidden by a comment, not swallowed into a string.
        {"// c\0\nz"s, {ident("z")}, {{1, nul}}},
        {"/* \0 */ z"s, {ident("z")}, {{1, nul}}},
        {"\"a\0b\""s, {ident("a"), ident("b")}, {{1, other}, {1, nul}, {1, other}}},
        {"'\\\0'"s, {}, {{1, other}, {1, other}, {1, nul}, {1, other}}},
    };
    for (const auto& c : cases) {
        const Scan result = scan(c.text);
        // Prints the size and not the text, which holds NUL bytes.
        EXPECT_EQ(result.tokens, c.expected) << "text of " << c.text.size() << " bytes";
        EXPECT_EQ(result.messages, c.messages) << "text of " << c.text.size() << " bytes";
    }
}

TEST(TeskScanner, CountsLinesAtNewlinesOnly) {
    const Scan result = scan("a\n/* b\n c */ d\r e // f\n g");
    // ASSERT stops the test here if the count is wrong, as the indexes below would then be out of
    // range.
    ASSERT_EQ(result.tokens.size(), 4u);
    EXPECT_EQ(result.tokens[0].line, 1);
    EXPECT_EQ(result.tokens[1].line, 3);  // d
    EXPECT_EQ(result.tokens[2].line, 3);  // e: a carriage return counts no line
    EXPECT_EQ(result.tokens[3].line, 4);  // g
}

TEST(TeskScanner, BinaryLiteralWiderThan64BitsEndsTheScanWithAnError) {
    // A one and 64 zeros make 65 significant bits, one more than fits.
    const std::string wide = "x = 0b1" + std::string(64, '0') + ";";
    const Scan result = scan(wide);
    // The three are x, = and the error token; the semicolon is not scanned any more.
    ASSERT_EQ(result.tokens.size(), 3u);
    EXPECT_EQ(result.tokens.back().code, TESK_error);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].first, 1);
    EXPECT_EQ(result.messages[0].second, "binary constant out of range (more than 64 bits)");
    // Inside a comment the literal is not converted.
    EXPECT_TRUE(scan("/* 0b1" + std::string(70, '0') + " */").messages.empty());
    // Leading zeros are not significant.
    EXPECT_EQ(scan("0b" + std::string(100, '0') + "1").tokens, std::vector<Token>{number(1)});
}

// The low 32 bits of a literal stay the value used; a literal that loses
// its value that way is named in a warning at its line.
TEST(TeskScanner, IntegerLiteralsThatLoseTheirValueWarnAtTheirLine) {
    // Spells the warning out a second time instead of calling the code under test, so a change of
    // wording there has to be made here as well.
    const auto cut = [](const char* literal, const char* used) {
        return std::string("integer literal ") + literal +
               " does not fit in 32 bits; the value used is its low 32 bits, " + used;
    };
    struct Case {
        std::string text;
        double value;
        std::vector<std::pair<int, std::string>> warnings;
    };
    const std::vector<Case> cases = {
        {"2147483647", 2147483647.0, {}},
        {"\n000002147483647", 2147483647.0, {}},
        {"0xFFFFFFFF", 4294967295.0, {}},
        {"0x000000000FFFFFFFF", 4294967295.0, {}},
        {"\n\n5000000000", 705032704.0, {{3, cut("5000000000", "705032704")}}},
        {"2147483648", -2147483648.0, {{1, cut("2147483648", "-2147483648")}}},
        {"4294967295", -1.0, {{1, cut("4294967295", "-1")}}},
        {"99999999999999999999", -1.0, {{1, cut("99999999999999999999", "-1")}}},
        {"0x100000001", 1.0, {{1, cut("0x100000001", "1")}}},
    };
    for (const auto& c : cases) {
        const Scan result = scan(c.text);
        EXPECT_EQ(result.tokens, std::vector<Token>{number(c.value)}) << c.text;
        EXPECT_EQ(result.warnings, c.warnings) << c.text;
        // A cut literal is a warning and must not show up among the errors.
        EXPECT_TRUE(result.messages.empty()) << c.text;
    }
    // Not in comments.
    EXPECT_TRUE(scan("// 5000000000\n/* 0x100000000 */").warnings.empty());
}

TEST(TeskScanner, MachineryFailureRaisesTheCompilerException) {
    TeskParserContext context;
    yyscan_t scanner = nullptr;
    ASSERT_EQ(tesk_lex_init_extra(&context, &scanner), 0);
    // A length no buffer can have: the buffer allocation is refused.
    EXPECT_THROW(
        {
            try {
                // The scanner adds two end bytes to the length, so -3 becomes -1, which as an
                // unsigned size is the largest there is.
                tesk__scan_bytes("x", -3, scanner);
            } catch (const RIZUZCompilerException& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Lexer error while parsing sequence: out of dynamic memory in "
                          "yy_scan_bytes()");
                // Thrown on so that EXPECT_THROW sees it; the inner catch is there just to compare
                // the message.
                throw;
            }
        },
        RIZUZCompilerException);
    // Reached after the exception too, since EXPECT_THROW catches it, so the scanner is still
    // released.
    tesk_lex_destroy(scanner);
}

TEST(TeskLiterals, ConversionsAtTheirLimits) {
    EXPECT_EQ(detail::decimalLiteral("0"), 0.0);
    // This is 2^63 - 2, the last value but one before saturation, and its low 32 bits read as -2.
    EXPECT_EQ(detail::decimalLiteral("9223372036854775806"), -2.0);
    // This is 2^64, which would give 0 if the value wrapped; saturation gives -1 instead.
    EXPECT_EQ(detail::decimalLiteral("18446744073709551616"), -1.0);
    EXPECT_EQ(detail::hexLiteral("0xffffffffffffffff"), 4294967295.0);
    // Hexadecimal literals are read as unsigned, so the top bit does not make the value negative
    // as it does for the decimal 2147483648.
    EXPECT_EQ(detail::hexLiteral("0x80000000"), 2147483648.0);
    EXPECT_EQ(detail::binaryLiteral("0b" + std::string(65, '1')), std::nullopt);
    // The smallest subnormal double must not be flushed to zero.
    EXPECT_EQ(detail::floatLiteral("4.9e-324"), 4.9e-324);
    EXPECT_EQ(detail::floatLiteral("0.1"), 0.1);
}

}  // namespace
}  // namespace tarvek
