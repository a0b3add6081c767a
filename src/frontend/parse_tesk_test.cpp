/*
 * Each test feeds a program text to parseTesk and checks the status, the root, the reported
 * messages and the context's syntax error flag together. Status 0 means accepted, 1 refused with
 * an error, and 2 that the parser's stacks were full. Most tests go through a helper that makes a
 * new context for each text and records the messages in the order they arrive. The last four drive
 * a context of their own, because they check the error callback or what one parse leaves for the
 * next.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compilation/compiler_message_collection.hpp"
#include "foundation/compiler_limits.hpp"
#include "frontend/expression.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_parser_context.hpp"

namespace tarvek {
namespace {

using Messages = std::vector<std::pair<int, std::string>>;

// A null root does not by itself mean failure, since an accepted program without statements has
// one too; read it together with the status.
struct Parsed {
    int status;
    std::shared_ptr<Expression> root;
    Messages messages;
    bool syntaxError;
};

Parsed parse(const std::string& text) {
    TeskParserContext context;
    Messages messages;
    // The callback holds a reference to the local list, which is sound because the context that
    // keeps the callback ends with this function as well.
    context.setErrorCallback([&messages](int line, const std::string& message) {
        messages.emplace_back(line, message);
    });
    TeskParseResult result = parseTesk(context, text);
    // Checked for every text, refused ones included: whatever the outcome, no node may stay
    // pending in the context. The result still owns its tree here, so nodes reached from the root
    // do not count as pending.
    EXPECT_EQ(context.pendingNodeCount(), 0u) << text;
    return {result.status, std::move(result.root), std::move(messages), context.hadSyntaxError()};
}

struct ErrorCase {
    std::string text;
    int line;
    const char* message;
};

TEST(TeskParser, SyntaxErrorsReadAsTheLanguageReportsThem) {
    const std::vector<ErrorCase> cases = {
        {")", 1, "syntax error, unexpected ')', expecting $end"},
        {"var x = 1", 1, "syntax error, unexpected $end, expecting ',' or ';'"},
        {"x = 1 y", 1, "syntax error, unexpected IDENTIFIER, expecting ';'"},
        {"x = 1\ny", 2, "syntax error, unexpected IDENTIFIER, expecting ';'"},
        {"f(1;", 1, "syntax error, unexpected ';', expecting ')' or ','"},
        {"if x", 1, "syntax error, unexpected IDENTIFIER, expecting '('"},
        {"var ;", 1, "syntax error, unexpected ';', expecting IDENTIFIER"},
        {"x + ;", 1, "syntax error, unexpected ';'"},
        {"x . y;", 1, "syntax error, unexpected $undefined, expecting ';'"},
        {"switch (x) ;", 1, "syntax error, unexpected ';', expecting '{'"},
        {"void f() ;", 1, "syntax error, unexpected ';', expecting '{'"},
        {"{\n void f() {}\n}", 2, "syntax error, unexpected '(', expecting ',' or ';'"},
        {"else", 1, "syntax error, unexpected KW_ELSE, expecting $end"},
        {"x = 1;\n\n  while (x) {\n x--;\n", 5, "syntax error, unexpected $end"},
        {"const c = 0b1" + std::string(64, '0') + ";", 1,
         "binary constant out of range (more than 64 bits)"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.text);
        EXPECT_EQ(parsed.status, 1) << c.text;
        EXPECT_TRUE(parsed.syntaxError) << c.text;
        EXPECT_EQ(parsed.root, nullptr) << c.text;
        // Comparing the whole list also proves that nothing follows the first error.
        EXPECT_EQ(parsed.messages, (Messages{{c.line, c.message}})) << c.text;
    }
}

TEST(TeskParser, EmptyProgramsAreAccepted) {
    for (const char* text : {"", "// nothing\n", "/* nothing */", "\n\n"}) {
        const Parsed parsed = parse(text);
        EXPECT_EQ(parsed.status, 0) << text;
        EXPECT_EQ(parsed.root, nullptr) << text;
        EXPECT_TRUE(parsed.messages.empty()) << text;
    }
}

TEST(TeskParser, ScannerMessagesAloneDoNotFailTheParse) {
    // The stray character and the unmatched comment end are reported and skipped, so both
    // assignments still form a tree.
    const Parsed parsed = parse("x = 1; @\ny = 2; */");
    EXPECT_EQ(parsed.status, 0);
    EXPECT_FALSE(parsed.syntaxError);
    ASSERT_NE(parsed.root, nullptr);
    EXPECT_EQ(parsed.messages,
              (Messages{{1, "Unexpected character"}, {2, "unexpected token '*/'"}}));
}

TEST(TeskParser, NulByteFailsTheParseAndHidesNothingAfterIt) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of the literal; converted from a plain character pointer,
    // the text would end at the NUL. The second message comes from text behind that byte, which
    // shows that scanning went on.
    const Parsed parsed = parse("var b;\0 var a = ;\nx = 1;"s);
    EXPECT_EQ(parsed.status, 1);
    EXPECT_TRUE(parsed.syntaxError);
    EXPECT_EQ(parsed.root, nullptr);
    EXPECT_EQ(parsed.messages, (Messages{{1, "Unexpected character (NUL byte)"},
                                         {1, "syntax error, unexpected ';'"}}));
    // Alone, in an otherwise sound program, it still fails the parse.
    const Parsed alone = parse("x = 1;\n// \0\ny = 2;"s);
    // The byte fails the parse even though it stands inside a comment.
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.messages, (Messages{{2, "Unexpected character (NUL byte)"}}));
}

// The texts and lines of every node, depth first.
void collectTokens(const Expression* node, std::vector<std::pair<int, std::string>>& out) {
    // A null root or child adds nothing, so the list does not show where one was absent.
    if (node == nullptr) {
        return;
    }
    out.emplace_back(node->line, node->text);
    for (const auto& child : node->children) {
        collectTokens(child.get(), out);
    }
}

TEST(TeskParser, TokensAcrossTheScannersReadPiecesKeepTheirTextAndLine) {
    // The scanner reads the text a piece at a time: tokens that straddle the
    // end of a piece, and one longer than a piece, read as in a short text.
    const std::string program =
        "var identifier_x = 'string literal';\nidentifier_x = identifier_x + 0x1F;\n"
        "const long_one = \"" + std::string(3 * kScanBufferBytes, 'q') + "\";\n";
    std::vector<std::pair<int, std::string>> expected;
    const Parsed reference = parse("//\n" + program);
    ASSERT_EQ(reference.status, 0);
    collectTokens(reference.root.get(), expected);
    for (int shift = -40; shift <= 40; ++shift) {
        // A comment line that puts the program's tokens across the first
        // piece's end.
        const std::string padding = "//" + std::string(kScanBufferBytes + shift - 3, 'c') + "\n";
        // The padding is kScanBufferBytes + shift characters long: two slashes, the filler and the
        // line break. With shift -40 the program's first 40 characters fall before that boundary,
        // with 0 it starts right at it, and each step moves the cut by one character through the
        // first statement.
        const Parsed parsed = parse(padding + program);
        ASSERT_EQ(parsed.status, 0) << shift;
        std::vector<std::pair<int, std::string>> tokens;
        collectTokens(parsed.root.get(), tokens);
        EXPECT_EQ(tokens, expected) << shift;
    }
    // Line counting must carry over from piece to piece: 2 * kScanBufferBytes line breaks put the
    // faulty statement on the line after them.
    const Parsed failing = parse(std::string(2 * kScanBufferBytes, '\n') + "x = ;");
    EXPECT_EQ(failing.messages,
              (Messages{{2 * kScanBufferBytes + 1, "syntax error, unexpected ';'"}}));
}

// With an empty `close` this gives a chain of prefixes: depth 3 with "-" around "1" is "---1".
std::string nested(int depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

TEST(TeskParser, FullStacksGiveMemoryExhausted) {
    // The stacks hold 10000 entries; a parenthesis takes one.
    EXPECT_EQ(parse(nested(9996, "(", "1", ")") + ";").status, 0);
    for (int depth : {9997, 100000}) {
        const Parsed parsed = parse(nested(depth, "(", "1", ")") + ";");
        EXPECT_EQ(parsed.status, 2) << depth;
        EXPECT_EQ(parsed.messages, (Messages{{1, "memory exhausted"}})) << depth;
    }
}

// Builds `terms` ones joined by plus signs, so sum(3) is "1+1+1;".
std::string sum(int terms) {
    std::string text = "1";
    for (int i = 1; i < terms; ++i) {
        text += "+1";
    }
    return text + ";";
}

TEST(TeskParser, ProgramsNestedTooDeeplyAreRefusedAtTheirLine) {
    // The exact boundary: this many terms pass, and the first case below, with one more, is
    // refused.
    EXPECT_EQ(parse(sum(kMaxNestingDepth)).status, 0);
    const std::string message =
        "program nested too deeply (more than " + std::to_string(kMaxNestingDepth) + " levels)";
    // Different constructs reach the same limit: operators, assignments, conditions, calls and
    // blocks. The expected status 1 also shows that the nesting check comes before the stacks are
    // full, which would give 2.
    const std::vector<std::pair<std::string, int>> cases = {
        {sum(kMaxNestingDepth + 1), 1},
        {"x = 1;\n" + sum(200000), 2},
        // The deepest node is made with the look-ahead read, which is wrong
        // as well: only the first error is reported.
        {nested(kMaxNestingDepth, "1+", "1", "") + " y", 1},
        {"\n\ny = " + nested(5000, "-", "1", "") + ";", 3},
        {nested(2200, "if (x) ", "y = 1;", ""), 1},
        {"x = " + nested(2500, "f(", "1", ")") + ";", 1},
        {nested(2100, "{ x = 1; ", "", "}"), 1},
        // The parser has read past the nested part, onto later lines: the
        // error is still at the part's own line.
        {"x = 1;\n" + nested(kMaxNestingDepth - 1, "a = ", "1", "") + ";\n\n\n\ny = 1;", 2},
        {"x = 1;\nz = x" + nested(kMaxNestingDepth, " + x", "", "") + "\n;\n", 2},
    };
    for (const auto& [text, line] : cases) {
        const Parsed parsed = parse(text);
        // Some of these texts run to hundreds of thousands of characters, so a failure prints just
        // the start.
        EXPECT_EQ(parsed.status, 1) << text.substr(0, 40);
        EXPECT_TRUE(parsed.syntaxError);
        EXPECT_EQ(parsed.root, nullptr);
        EXPECT_EQ(parsed.messages, (Messages{{line, message}})) << text.substr(0, 40);
    }
}

// A compound assignment holds its target twice, so targets that hold compound
// assignments double the syntax tree with each level.
TEST(TeskParser, CompoundAssignmentsThatRepeatTooMuchAreRefused) {
    std::string target = "v";
    for (int level = 0; level < 60; ++level) {
        // Each level adds eight characters to the text but doubles the copies of v: 2 after one
        // level, 1024 after ten, 2^60 after sixty. A tree of that size cannot be held in memory,
        // so the refusal has to come before it is built.
        target = "a[" + target + " += 1]";
        if (level == 9) {
            EXPECT_EQ(parse(target + " = 1;").status, 0);  // about a thousand repeats
        }
    }
    const Parsed parsed = parse("x = 1;\n\n" + target + " = 1;");
    EXPECT_EQ(parsed.status, 1);
    EXPECT_EQ(parsed.messages,
              (Messages{{3,
                         "program too large (compound assignments nested in their targets "
                         "repeat too many nodes)"}}));

    // Plain compound assignments repeat fewer nodes than they are made of.
    std::string many;
    // Every statement repeats the nine names of its target once, about 630,000 over the whole
    // text, and the program must still be accepted.
    for (int i = 0; i < 70000; ++i) {
        many += "a[b+c+d+e+f+g+h+i] += 1;\n";
    }
    EXPECT_EQ(parse(many).status, 0);
}

TEST(TeskParser, MessagesReachTheCompilersReport) {
    CompilerMessageCollection collection;
    TeskParserContext context;
    context.setErrorCallback(collection.parserCallback());
    EXPECT_EQ(parseTesk(context, "x = 1; @ @\n@\ny = 2;").status, 0);
    // Scanner messages do not count as a compiler error, although the report labels them so.
    EXPECT_FALSE(collection.hadCompilerError());
    EXPECT_EQ(compileReport(collection.messages()),
              "Compiler Error (line: 1): Unexpected character\n"
              "Compiler Error (line: 2): Unexpected character\n");

    // The callback stays installed in the context and keeps feeding the collection after the
    // reset; the second report must hold nothing from the first parse.
    collection.reset();
    EXPECT_EQ(parseTesk(context, "x = 1;\nwhile (x) x--\n").status, 1);
    EXPECT_TRUE(context.hadSyntaxError());
    EXPECT_EQ(compileReport(collection.messages()),
              "Compiler Error (line: 3): syntax error, unexpected $end, expecting ';'\n");
}

TEST(TeskParser, WithoutACallbackMessagesGoToTheLog) {
    TeskParserContext context;
    // Produces both a scanner message and a syntax error, so both kinds are raised with no
    // callback set. The log's content is not checked.
    EXPECT_EQ(parseTesk(context, "@ x y").status, 1);
    EXPECT_TRUE(context.hadSyntaxError());
}

TEST(TeskParser, ACallbackFailureLeavesNoNodeBehind) {
    TeskParserContext context;
    context.setErrorCallback([](int, const std::string&) { throw std::runtime_error("stop"); });
    // The stray character comes after a complete function and inside open parentheses and a call,
    // so the exception leaves the parser with unfinished work on hand.
    const std::string text = "void f(var a) { a += 1; }\nx = (1 + (2 * f(3, 4, @";
    EXPECT_THROW(parseTesk(context, text), std::runtime_error);
    EXPECT_EQ(context.pendingNodeCount(), 0u);
    // The context serves the next parse as before.
    context.setErrorCallback({});
    EXPECT_EQ(parseTesk(context, "x = 1;").status, 0);
}

TEST(TeskParser, AParseStartsFromAFreshContext) {
    TeskParserContext context;
    Messages messages;
    context.setErrorCallback([&messages](int line, const std::string& message) {
        messages.emplace_back(line, message);
    });
    EXPECT_EQ(parseTesk(context, "/* open\n\n").status, 0);
    EXPECT_EQ(parseTesk(context, "x y").status, 1);
    const TeskParseResult third = parseTesk(context, "x = 1;");
    EXPECT_EQ(third.status, 0);
    // The flag set by the second parse must be cleared by the third.
    EXPECT_FALSE(context.hadSyntaxError());
    ASSERT_NE(third.root, nullptr);
    EXPECT_EQ(third.root->line, 1);
    // The list gathers the messages of all three parses, so one entry means that the first and
    // third reported nothing.
    EXPECT_EQ(messages, (Messages{{1, "syntax error, unexpected IDENTIFIER, expecting ';'"}}));
}

}  // namespace
}  // namespace tarvek
