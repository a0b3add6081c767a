// The syntax tree built while parsing against the conversion of the whole
// parse tree: the same outline, status and messages for every text.

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/compiler_limits.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "frontend/tesk_ast_nodes.hpp"

namespace tarvek {
namespace {

using Messages = std::vector<std::pair<int, std::string>>;

// What one run over a text leaves behind. The tests compare whole outcomes, so a difference in any
// one field fails them; status starts at -1, so it does not read as the accepted status 0 before a
// parse has set it.
struct Outcome {
    int status = -1;
    std::string outline;  // "(none)" for an absent tree
    Messages messages;
    // The context's count of pending parse nodes once the parse has returned, which shows whether
    // both ways leave the same number behind.
    std::size_t pendingNodes = 0;

    // Compares member by member; messages must agree in line, text and order.
    bool operator==(const Outcome&) const = default;
};

// Turns a tree into text, so that two trees held in different nodes can be compared by content.
std::string outlineOf(const TeskAstNodePtr& tree) {
    if (!tree) {
        return "(none)";
    }
    std::ostringstream out;
    printTeskAst(*tree, out);
    return out.str();
}

// The reference way: parse the text into a complete parse tree, then convert that tree in one go.
// The context is new for each call, so no message or count carries over from an earlier text.
Outcome wholeTree(const std::string& text) {
    TeskParserContext context;
    Outcome outcome;
    context.setErrorCallback([&outcome](int line, const std::string& message) {
        outcome.messages.emplace_back(line, message);
    });
    TeskParseResult parsed = parseTesk(context, text);
    outcome.status = parsed.status;
    // Read before the conversion, so the count reflects the parse alone.
    outcome.pendingNodes = context.pendingNodeCount();
    outcome.outline = outlineOf(toTeskAstReleasing(std::move(parsed.root)));
    return outcome;
}

// The way under test: the parser hands back a finished syntax tree, so no conversion step follows.
// Everything else mirrors wholeTree, which keeps the two outcomes comparable.
Outcome treeWhileParsing(const std::string& text) {
    TeskParserContext context;
    Outcome outcome;
    context.setErrorCallback([&outcome](int line, const std::string& message) {
        outcome.messages.emplace_back(line, message);
    });
    TeskAstParseResult parsed = parseTeskToAst(context, text);
    outcome.status = parsed.status;
    outcome.pendingNodes = context.pendingNodeCount();
    outcome.outline = outlineOf(parsed.root);
    return outcome;
}

// Joins count copies of piece; a count of zero or less gives an empty text.
std::string repeated(int count, const std::string& piece) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// The top level's list shapes: a run of statements is one item, a braced
// block standing first takes in what follows, empty statements are absent
// entries, and a lone item is the root itself.
TEST(TeskAstProgram, SameTreeAsConvertingTheWholeParseTree) {
    const std::vector<std::string> programs = {
        "",
        "// only a comment",
        ";",
        "; ;",
        "{}",
        "{} {}",
        "x = 1;",
        "x = 1;\ny = 2;",
        "var a;",
        "var a = 1, b;\nconst c = 2;",
        "var a;\nx = 1;",
        "var a;\nx = 1;\ny = 2;\nvar b;\nz = 3;",
        "x = 1;\nvar a;\ny = 2;",
        "{ a = 1; b = 2; }\nc = 3;\nvar d;\ne = 4;",
        "{ a = 1; b = 2; }\nvar d;\n{ e = 4; f = 5; }\ng = 6;",
        "var a;\n{ b = 1; c = 2; }\n;\nvar d;",
        ";\nvar a;\n;",
        "void f(var a) {\n  a += 1;\n}\nf(1);\nf(2);",
        "void f() {}\nvoid g() { return; }\nvar h;",
        "a[i] += 2;\nx++;\n--y;\nz = p ? q : !r;",
        "case 1: x = 1;\ndefault:\nvar q;",
        "switch (x) {\n case 1: a = 1;\n default: b = 2;\n}\nwhile (c > 1) { c = c - 1; }",
        "if (c == 0) {\n  d = d + 0;\n} else {\n  c = c + 1;\n}\nwhile (c > 0) { c = c - 1; }",
        "do { x--; } while (x);\nfor (var i = 0; i < 3; i++) { x += i; }\nrepeat (3) y();",
        "const c0 = 3;\nvar v0 = 1;\nconst c1 = (c0 * 3 + 1) % 1000;\nvar v1 = v0 + c1;\n"
        "v1 = v1 - 1;\nv1 = v1 | 1;\nwave w = gauss(64, 0.5, 32, 8);\nplayWave(w);",
    };
    for (const std::string& text : programs) {
        const Outcome expected = wholeTree(text);
        // Equality would also hold if both ways refused the text, so the reference must accept it
        // first.
        EXPECT_EQ(expected.status, 0) << text;
        EXPECT_EQ(treeWhileParsing(text), expected) << text;
    }
}

TEST(TeskAstProgram, ErrorsAndRefusalsAreTheSame) {
    // Each "1+" adds one level above the leaf. With a limit of 4 this would be "1+1+1+1;", three
    // sums over a literal and so four levels, exactly the limit.
    const std::string deepest = repeated(kMaxNestingDepth - 1, "1+") + "1;";
    const std::vector<std::string> programs = {
        "x = 1;\ny = 2 z",
        "var a;\nx = 1;\nvoid f() ;",
        "x = 1; else",
        "{\n void f() {}\n}",
        "x = 1;\n@\ny = 2;",
        // The deepest statement accepted, alone and in a list one level
        // deeper, in a run of statements and among the program's items.
        deepest,
        "x = 1;\n" + deepest,
        deepest + "\ny = 2;",
        "var a;\n" + deepest,
        "var a;\n" + repeated(kMaxNestingDepth - 1, "{ x = 1; ") + repeated(kMaxNestingDepth - 1, "}"),
    };
    for (const std::string& text : programs) {
        // No status is asserted, because the list mixes accepted and refused texts and only
        // agreement counts. The failure text is cut to 60 characters since some programs grow with
        // kMaxNestingDepth.
        EXPECT_EQ(treeWhileParsing(text), wholeTree(text)) << text.substr(0, 60);
    }
}

// Random token soup and edits of valid programs.
TEST(TeskAstProgram, RandomTextsGiveTheSameOutcome) {
    // The line break is among the pieces so that tokens fall on different lines and the line
    // numbers in messages are compared too.
    const std::vector<std::string> pieces = {
        "var", "const", "void", "if",  "else", "switch", "case", "default", "while", "do",
        "for", "x",     "f",    "0",   "'c'",  "+=",     "++",   ";",       "{",     "}",
        ",",   ":",     "=",    "(",   ")",    "[",      "]",    "-",       "?",     "\n"};
    // Starting points for the edits; they mix statement runs, declarations, functions and blocks,
    // so an edit can land near the borders between top-level items.
    const std::vector<std::string> programs = {
        "const n = 3;\nvoid f(var a) { a += 1; }\nrepeat (n) f(2);\nx = 1;\n{ y = 2; z; }",
        "var a = 1, b; { c; d; } e; var g; for (var i = 0; i < 3; i++) { a[i] <<= 2; } h;",
        "switch (x) { case 1: a; b; default: c; } do s(); while (c); x = a ? b : !c; var q;",
        "; ; { } x; wave f(var, const c) { if (c) return 'a'; else return -c; } y; z;"};
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(11);
    // Gives an index from 0 to size - 1; size must not be zero. The plain remainder avoids the
    // standard distributions, whose results may differ between libraries.
    auto pick = [&random](std::size_t size) { return random() % size; };
    int accepted = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        // A third of the rounds, 500 of 1500, are token soup of 0 to 39 pieces; the other 1000
        // start from a valid program.
        if (round % 3 == 0) {
            for (std::size_t i = pick(40); i > 0; --i) {
                text += pieces[pick(pieces.size())] + " ";
            }
        } else {
            text = programs[pick(programs.size())];
            // Makes 0, 1 or 2 edits, so about a third of these rounds keep the program unchanged.
            for (std::size_t i = pick(3); i > 0; --i) {
                // The position may equal the text's length: an insertion then appends and an
                // erasure removes nothing. The + 1 also keeps pick's argument above zero.
                const std::size_t at = pick(text.size() + 1);
                if (pick(2) == 0) {
                    // Inserted without spaces, so a piece can split a token or fuse with its
                    // neighbours.
                    text.insert(at, pieces[pick(pieces.size())]);
                } else {
                    // Removes one to four characters, fewer when the text ends sooner.
                    text.erase(at, 1 + pick(4));
                }
            }
        }
        const Outcome expected = wholeTree(text);
        accepted += expected.status == 0 ? 1 : 0;
        ASSERT_EQ(treeWhileParsing(text), expected) << text;
    }
    // Guards against a test that compares little but refusals. The unedited programs alone should
    // give about 333 accepted rounds.
    EXPECT_GT(accepted, 300);
}

}  // namespace
}  // namespace tarvek
