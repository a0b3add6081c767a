/*
 * Checks conversion of parse trees into syntax trees, mostly by comparing printed outlines with
 * expected text. Most tests send program text through the parser, then through `toTeskAst` or
 * `toTeskAstReleasing`, and look at the result with `dump` or with casts to the node classes.
 * Trees the parser is not asked for, such as unknown kinds or a chain of 300001 nodes, are put
 * together by hand from `Expression` objects. The later tests add `clone`, very deep programs and
 * random texts, so copying and destroying trees is exercised along with converting them.
 */
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "frontend/tesk_ast_nodes.hpp"

namespace tarvek {
namespace {

// Goes through the stream overload, so the outline can be compared as one string, final newline
// included.
std::string dump(const TeskAstNode& node) {
    std::ostringstream out;
    printTeskAst(node, out);
    return out.str();
}

// The parser context and the parse result both end with this call, so each test using the helper
// also relies on the syntax tree standing on its own. `EXPECT_EQ` is used since the fatal
// `ASSERT_` macros need a function returning void. After a reported parse failure the conversion
// still runs, and callers that dereference the result have to check it for null first.
TeskAstNodePtr convert(const std::string& text) {
    TeskParserContext context;
    const TeskParseResult parsed = parseTesk(context, text);
    EXPECT_EQ(parsed.status, 0) << text;
    return toTeskAst(parsed.root);
}

// Builds the nodes directly, so the outline format is tested apart from the parser and the
// converter. The missing middle child must keep its place as a "NULL" line, otherwise the else
// body would read as the then branch.
TEST(TeskAstDump, OutlineOfAnIfElse) {
    constexpr auto kNone = EValueCategory::eNOVALUECATEGORY;
    constexpr auto kInOut = EDirection::eINOUT;
    std::vector<TeskAstNodePtr> breaks;
    breaks.push_back(std::make_unique<TeskBreakStatement>(kNone, 4, kInOut, VarType::NoType));
    breaks.push_back(std::make_unique<TeskBreakStatement>(kNone, 5, kInOut, VarType::NoType));
    TeskIfElse node(
        kNone, 3, kInOut, VarType::NoType,
        std::make_unique<TeskVariable>(kNone, 3, kInOut, VarType::NoType, "x"), nullptr,
        std::make_unique<TeskStmtList>(kNone, 5, kInOut, VarType::NoType, std::move(breaks)));
    EXPECT_EQ(dump(node),
              "IfElse (line: 3)\n"
              "|-Variable: x [eINOUT] (line: 3)\n"
              "|-NULL\n"
              "`-StmtList (line: 5)\n"
              "  |-BreakStatement (line: 4)\n"
              "  `-BreakStatement (line: 5)\n");

    // Without a stream the outline goes to standard output; a prefix starts
    // every line below the first.
    std::ostringstream out;
    // `std::cout` now writes into the local `out`. The saved buffer has to go back before `out` is
    // destroyed, or later output would use a dead buffer. Restoring it ahead of the comparison
    // also lets a failure message reach the real standard output.
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    printTeskAst(*node.elseBody());
    printTeskAst(*node.elseBody(), std::string("> "));
    std::cout.rdbuf(saved);
    EXPECT_EQ(out.str(),
              "StmtList (line: 5)\n"
              "|-BreakStatement (line: 4)\n"
              "`-BreakStatement (line: 5)\n"
              "StmtList (line: 5)\n"
              "> |-BreakStatement (line: 4)\n"
              "> `-BreakStatement (line: 5)\n");
}

// Both pointers refer to string literals, which live for the whole program, so the table owns no
// text.
struct DumpCase {
    const char* text;
    const char* outline;
};

TEST(TeskAstDump, ConvertedPrograms) {
    const std::vector<DumpCase> cases = {
        {"return;", "ReturnStatement (line: 1)\n`-NULL\n"},
        {"a = 1; ; b = 2;",
         "StmtList (line: 1)\n"
         "|-Assign (line: 1)\n"
         "| |-Variable: a [eIN] (line: 1)\n"
         "| `-Value = 1.000000 (line: 1)\n"
         "|-NULL\n"
         "`-Assign (line: 1)\n"
         "  |-Variable: b [eIN] (line: 1)\n"
         "  `-Value = 2.000000 (line: 1)\n"},
        {"do\n  x++;\nwhile (--y);",
         "DoWhile (line: 3)\n"
         "|-Dec (line: 3)\n"
         "| |-NULL\n"
         "| `-Variable: y [eINOUT] (line: 3)\n"
         "`-Inc (line: 2)\n"
         "  |-Variable: x [eINOUT] (line: 2)\n"
         "  `-NULL\n"},
        {"a[i] += 2;",
         "Assign (line: 1)\n"
         "|-Array (line: 1)\n"
         "| |-Variable: a [eINOUT] (line: 1)\n"
         "| `-Variable: i [eINOUT] (line: 1)\n"
         "`-Plus (line: 1)\n"
         "  |-Array (line: 1)\n"
         "  | |-Variable: a [eINOUT] (line: 1)\n"
         "  | `-Variable: i [eINOUT] (line: 1)\n"
         "  `-Value = 2.000000 (line: 1)\n"},
        {"var a = 1, b;",
         "DeclList (line: 1)\n"
         "|-Assign (line: 1)\n"
         "| |-Variable: a [eIN] (line: 1)\n"
         "| `-Value = 1.000000 (line: 1)\n"
         "`-Variable: b (var) [eINOUT] (line: 1)\n"},
        {"f();",
         "FunctionCall (line: 1)\n"
         "|-Variable: f [eINOUT] (line: 1)\n"
         "`-NULL\n"},
        {"s = \"abc\";",
         "Assign (line: 1)\n"
         "|-Variable: s [eIN] (line: 1)\n"
         "`-Value = \"abc\" (line: 1)\n"},
        {"wave w(const n, var) {\n  return n;\n}\n",
         "Function (line: 3)\n"
         "|-FunctionCall (line: 1)\n"
         "| |-Variable: w [eINOUT] (line: 1)\n"
         "| `-NULL\n"
         "|-ParamList (line: 1)\n"
         "| |-Variable: n (const) [eINOUT] (line: 1)\n"
         "| `-VariableType (line: 1)\n"
         "|-ReturnStatement (line: 2)\n"
         "| `-Variable: n [eINOUT] (line: 2)\n"
         "`-VariableType (line: 1)\n"},
        {"switch (k) { case 1: x = -1; default: }",
         "SwitchCase (line: 1)\n"
         "|-Variable: k [eINOUT] (line: 1)\n"
         "`-StmtList (line: 1)\n"
         "  |-CaseEntry (line: 0)\n"
         "  | |-Value = 1.000000 (line: 1)\n"
         "  | `-Assign (line: 1)\n"
         "  |   |-Variable: x [eIN] (line: 1)\n"
         "  |   `-Neg (line: 1)\n"
         "  |     `-Value = 1.000000 (line: 1)\n"
         "  `-CaseEntry (line: 1)\n"
         "    |-NULL\n"
         "    `-NULL\n"},
        {"for (i = 0; i < n;) repeat (2) if (!c) continue; else break;",
         "ForLoop (line: 1)\n"
         "|-Assign (line: 1)\n"
         "| |-Variable: i [eIN] (line: 1)\n"
         "| `-Value = 0.000000 (line: 1)\n"
         "|-Lower (line: 1)\n"
         "| |-Variable: i [eINOUT] (line: 1)\n"
         "| `-Variable: n [eINOUT] (line: 1)\n"
         "|-NULL\n"
         "`-Repeat (line: 1)\n"
         "  |-Value = 2.000000 (line: 1)\n"
         "  `-IfElse (line: 1)\n"
         "    |-NotExpr (line: 1)\n"
         "    | `-Variable: c [eINOUT] (line: 1)\n"
         "    |-ContinueStatement (line: 1)\n"
         "    `-BreakStatement (line: 1)\n"},
    };
    for (const auto& c : cases) {
        const auto root = convert(c.text);
        // Fatal on purpose, since the next line dereferences the tree.
        ASSERT_NE(root, nullptr) << c.text;
        EXPECT_EQ(dump(*root), c.outline) << c.text;
        // Letting go of the parse tree while converting changes nothing,
        // repeated compound-assignment targets included.
        TeskParserContext context;
        // The root is moved straight out of the temporary parse result, so the test keeps no
        // pointer of its own that would stop subtrees from being let go early. The test below
        // covers the opposite case, with a second holder.
        const auto released = toTeskAstReleasing(parseTesk(context, c.text).root);
        ASSERT_NE(released, nullptr) << c.text;
        EXPECT_EQ(dump(*released), c.outline) << c.text;
    }
}

TEST(TeskAstConvert, AParseTreeHeldElsewhereIsLeftWhole) {
    TeskParserContext context;
    const std::string text = "a[i] += 2;\nif (x) { y = f(1, 2); } else { z--; }\n";
    // This named pointer is copied into each call, so the parse tree has at least two holders
    // during every conversion and nothing in it may be let go.
    const auto parsed = parseTesk(context, text).root;
    const std::string expected = dump(*toTeskAst(parsed));
    // `parsed` still holds the tree: converting it again gives the same.
    EXPECT_EQ(dump(*toTeskAstReleasing(parsed)), expected);
    // The second releasing call is the real check: had the first one taken any subtree away, this
    // outline would come out shorter than `expected`.
    EXPECT_EQ(dump(*toTeskAstReleasing(parsed)), expected);
}

TEST(TeskAstConvert, ClassesFieldsAndIndependentSubtrees) {
    // Empty text parses with status 0, which `convert` checks, and still gives no tree. A null
    // result therefore does not by itself mean a syntax error.
    EXPECT_EQ(convert(""), nullptr);
    EXPECT_EQ(toTeskAst(nullptr), nullptr);

    const auto assign = convert("a[i] += 2;");
    // A cast to a reference throws `std::bad_cast` when the class is wrong, which fails the test
    // at once; the pointer casts below give null instead and are asserted before use.
    const auto& node = dynamic_cast<const TeskAssign&>(*assign);
    const auto* target = dynamic_cast<const TeskArray*>(node.lhs());
    const auto* plus = dynamic_cast<const TeskPlus*>(node.rhs());
    ASSERT_NE(target, nullptr);
    ASSERT_NE(plus, nullptr);
    // The compound assignment needs `a[i]` both as its target and as the left operand of the plus.
    // These must be two separate nodes, so that each parent has a child of its own.
    EXPECT_NE(target, plus->lhs());
    EXPECT_NE(dynamic_cast<const TeskArray*>(plus->lhs()), nullptr);

    const auto decl = convert("var a = 1, b;");
    const auto& decls = dynamic_cast<const TeskDeclList&>(*decl);
    // The declared type sits on the entries and not on the list. For `a = 1` it is on the
    // assignment, and the variable inside has `NoType`; for the bare `b` it is on the variable
    // itself. Code looking for a declaration's type has to handle both places.
    EXPECT_EQ(decls.type, VarType::NoType);
    const auto& first = dynamic_cast<const TeskAssign&>(*decls.decls()[0]);
    EXPECT_EQ(first.type, VarType::Var);
    EXPECT_EQ(dynamic_cast<const TeskVariable&>(*first.lhs()).type, VarType::NoType);
    EXPECT_EQ(dynamic_cast<const TeskVariable&>(*decls.decls()[1]).type, VarType::Var);

    const auto text = convert("x = \"abc\";");
    const auto& value =
        dynamic_cast<const TeskValue&>(*dynamic_cast<const TeskAssign&>(*text).rhs());
    EXPECT_EQ(value.type, VarType::String);
    // The literal keeps its quotes, so the stored text has five characters, not three. `std::get`
    // throws if the value holds a number instead.
    EXPECT_EQ(std::get<std::string>(value.value), "\"abc\"");
    EXPECT_EQ(value.category, EValueCategory::eRVALUE);

    // One parameter and one statement are not wrapped in lists: `params()` is the variable itself
    // and `body()` the assignment itself. With two parameters, as in the outline of `w` above, a
    // `ParamList` appears. The parameters hang on the function, so the call node that carries its
    // name has no arguments.
    const auto function = convert("void f(var a) { a += 1; }");
    const auto& fn = dynamic_cast<const TeskFunction&>(*function);
    EXPECT_EQ(fn.call()->funName()->name, "f");
    EXPECT_EQ(fn.call()->arguments(), nullptr);
    EXPECT_EQ(fn.retType()->type, VarType::Void);
    EXPECT_EQ(dynamic_cast<const TeskVariable&>(*fn.params()).type, VarType::Var);
    EXPECT_NE(dynamic_cast<const TeskAssign*>(fn.body()), nullptr);
}

// The parser accepts a number, a call or an indexed element in front of `(` or `[`, but the slot
// in the syntax tree takes only a variable. The converter leaves that slot null and keeps the rest
// of the node, so code reading `funName()` or `array()` must expect null even in an accepted
// program.
TEST(TeskAstConvert, CalleesAndIndexedBasesMustBeNames) {
    for (const char* text : {"1(2);", "f(1)(2);", "a[0](1);"}) {
        const auto root = convert(text);
        const auto& call = dynamic_cast<const TeskFunctionCall&>(*root);
        EXPECT_EQ(call.funName(), nullptr) << text;
        EXPECT_EQ(call.children()[0], nullptr) << text;
        EXPECT_NE(call.arguments(), nullptr) << text;
    }
    for (const char* text : {"x = f(1)[0];", "x = a[1][2];", "x = 1[0];"}) {
        const auto root = convert(text);
        const auto& array =
            dynamic_cast<const TeskArray&>(*dynamic_cast<const TeskAssign&>(*root).rhs());
        EXPECT_EQ(array.array(), nullptr) << text;
        EXPECT_NE(array.index(), nullptr) << text;
    }
}

// Casting integers to the enums produces kinds, commands and operators the converter does not
// know. The default operator and command are different: they are known values and give `TeskNoOp`
// and `TeskNoCmd` nodes.
TEST(TeskAstConvert, UnknownKindsGiveAbsentNodes) {
    auto list = std::make_shared<Expression>(EOperationType::eSTMTLIST);
    auto unknownKind = std::make_shared<Expression>(static_cast<EOperationType>(13));
    auto unknownCommand = std::make_shared<Expression>(EOperationType::eCOMMAND);
    unknownCommand->command = static_cast<ECommandType>(17);
    auto unknownOperator = std::make_shared<Expression>(EOperationType::eOPERATOR);
    unknownOperator->op = static_cast<EOperator>(22);
    auto noOp = std::make_shared<Expression>(EOperationType::eOPERATOR);  // operator 21
    auto noCmd = std::make_shared<Expression>(EOperationType::eCOMMAND);  // command 16
    auto label = std::make_shared<Expression>(EOperationType::eLABEL);
    auto shortIf = std::make_shared<Expression>(EOperationType::eCOMMAND);
    shortIf->command = ECommandType::eIF;
    list->children = {unknownKind, unknownCommand, unknownOperator, noOp, noCmd, label, shortIf};
    const auto root = toTeskAst(list);
    const auto entries = root->children();
    // Unknown entries stay in the list as null instead of being removed, so all seven positions
    // match the input. The size check is fatal because the lines below index into the list.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0], nullptr);
    EXPECT_EQ(entries[1], nullptr);
    EXPECT_EQ(entries[2], nullptr);
    EXPECT_NE(dynamic_cast<const TeskNoOp*>(entries[3]), nullptr);
    // An operator without children still reports two operands, both null, so callers can rely on
    // the number of slots.
    EXPECT_EQ(entries[3]->children(), (std::vector<const TeskAstNode*>{nullptr, nullptr}));
    EXPECT_NE(dynamic_cast<const TeskNoCmd*>(entries[4]), nullptr);
    EXPECT_NE(dynamic_cast<const TeskLabel*>(entries[5]), nullptr);
    // The `if` was given no children at all, yet it converts and shows its condition and body
    // slots as null.
    EXPECT_EQ(entries[6]->children(), (std::vector<const TeskAstNode*>{nullptr, nullptr}));
}

TEST(TeskAstConvert, ConvertsAnyDepthWithoutRecursion) {
    auto root = std::make_shared<Expression>(EOperationType::eCOMMAND);
    root->command = ECommandType::eNEG;
    // Follows the end of the chain without owning it. In the loop the raw pointer is taken before
    // `next` is moved into its parent, because `next` is null afterwards.
    Expression* tail = root.get();
    for (int i = 0; i < 300000; ++i) {
        auto next = std::make_shared<Expression>(EOperationType::eCOMMAND);
        next->command = ECommandType::eNEG;
        Expression* raw = next.get();
        tail->children.push_back(std::move(next));
        tail = raw;
    }
    auto converted = toTeskAst(root);
    ASSERT_NE(converted, nullptr);
    // Destroying each tree is part of the test. At 300001 levels, a destructor that called itself
    // once per level could run out of stack just as a recursive conversion could.
    converted.reset();
    root.reset();
}

// `count` must not be negative, since the product passed to `reserve` is unsigned and would become
// huge. Zero gives an empty string.
std::string repeat(int count, const std::string& text) {
    std::string result;
    result.reserve(count * text.size());
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

// The deepest programs the parser accepts, of every nesting form, go through
// conversion, dump, clone and release within the stack.
TEST(TeskAstConvert, DeepestAcceptedProgramsStayWithinTheStack) {
    const int n = kMaxNestingDepth - 3;
    // Each form is repeated n times, except calls and braces, which are repeated n/2 times. The
    // size check further down is chosen to hold for those shallower ones too.
    const std::vector<std::string> programs = {
        "x = 1" + repeat(n, "+1") + ";",
        "x = " + repeat(n / 2, "f(") + "1" + repeat(n / 2, ")") + ";",
        "x = " + repeat(n, "-") + "1;",
        "x = " + repeat(n, "a[") + "1" + repeat(n, "]") + ";",
        "x = " + repeat(n, "c ? 1 : ") + "1;",
        repeat(n, "if (x) ") + "y = 1;",
        repeat(n, "while (x) ") + "y = 1;",
        repeat(n / 2, "{ y = 1; ") + repeat(n / 2, "}"),
        "x = " + repeat(n, "(1 + ") + "1" + repeat(n, ")") + ";",
    };
    for (const auto& program : programs) {
        const auto converted = convert(program);
        ASSERT_NE(converted, nullptr) << program.substr(0, 30);
        const auto copy = converted->clone();
        // The outline has a line per node, each as long as its depth.
        const std::string outline = dump(*copy);
        // Every level adds two characters of indentation, so m nested levels give at least 2 + 4 +
        // ... + 2m = m(m + 1) characters. With m = n/2 that is n²/4 + n/2, just above the bound.
        // The cast comes first so that the product is computed in `std::size_t` rather than `int`.
        EXPECT_GT(outline.size(), static_cast<std::size_t>(n) * n / 4) << program.substr(0, 30);
        EXPECT_FALSE(converted->getListElements().empty());
    }
    const auto sum = convert(programs.front());
    EXPECT_EQ(dump(*sum->clone()), dump(*sum));
}

// Random token soup, random bytes and edits of valid programs: every text
// parses to a result without leaving a node behind, and every accepted one
// converts, prints and clones.
TEST(TeskAstConvert, RandomTextsParseConvertAndPrint) {
    // Unclosed quotes, comment marks and bytes outside ASCII are mixed in with ordinary words, so
    // the scanner's error paths are reached as well as the grammar's.
    const std::vector<std::string> pieces = {
        "var",     "const",    "wave",  "void", "if",     "else",   "switch", "case",
        "default", "for",      "while", "do",   "repeat", "return", "break",  "x",
        "f",       "\xC3\xA9", "0",     "0x1F", "0b1",    "1.5e3",  ".5",     "'c'",
        "\"s\"",   "+=",       ">>=",   "++",   "&&",     "==",     ";",      "{",
        "}",       ",",        ":",     "=",    "(",      ")",      "[",      "]",
        ".",       "!",        "~",     "-",    "+",      "*",      "?",      "/*",
        "*/",      "//",       "\n",    "@",    "'",      "\"",     "\xE9"};
    const std::vector<std::string> programs = {
        "const n = 3;\nvoid f(var a) { a += 1; }\nrepeat (n) f(2);",
        "var a = 1, b; cvar w[4][]; for (var i = 0; i < 3; i++) { a[i] <<= 2; }",
        "switch (x) { case 1: a; b; default: c; } do s(); while (c); x = a ? b : !c;",
        "wave f(var, const c) { if (c) return 'a'; else return -c; } x = f(1)[2]++ + --y;"};
    // The fixed seed gives the same texts on every run, so a failure can be repeated. Plain
    // remainders keep this true across standard libraries, whose distribution classes may differ.
    // `pick` gives 0 to size - 1 and must not be called with 0.
    std::mt19937 random(7);
    auto pick = [&random](std::size_t size) { return random() % size; };
    // One context serves all 4500 parses, so anything a rejected text left behind would show up in
    // the parses after it. The empty callback keeps the many expected syntax errors quiet.
    TeskParserContext context;
    context.setErrorCallback([](int, const std::string&) {});
    for (int round = 0; round < 1500; ++round) {
        std::string soup;
        for (std::size_t i = pick(40); i > 0; --i) {
            soup += pieces[pick(pieces.size())] + " ";
        }
        std::string bytes(pick(60), '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(pick(256));
        }
        std::string edited = programs[pick(programs.size())];
        for (std::size_t i = 1 + pick(3); i > 0; --i) {
            // The position may equal the length: inserting there appends, and erasing there
            // removes nothing. Erasing past the end is cut off by `std::string`, so no edit can
            // throw.
            const std::size_t at = pick(edited.size() + 1);
            if (pick(2) == 0) {
                edited.insert(at, pieces[pick(pieces.size())]);
            } else {
                edited.erase(at, 1 + pick(4));
            }
        }
        for (const std::string* text : {&soup, &bytes, &edited}) {
            const TeskParseResult parsed = parseTesk(context, *text);
            ASSERT_EQ(context.pendingNodeCount(), 0u) << *text;
            // A rejected text must come without a root. The reverse does not hold, as an empty
            // text is accepted and has none either, so the next line tests the converted tree and
            // not the status.
            ASSERT_TRUE(parsed.status == 0 || parsed.root == nullptr) << *text;
            if (const auto converted = toTeskAst(parsed.root)) {
                EXPECT_FALSE(dump(*converted).empty());
                // A copy leaves out empty list entries; a copy of it is the same.
                const auto copy = converted->clone();
                // Compares two copies, not a copy with the original: `a = 1; ; b = 2;` prints a
                // "NULL" entry that its copy no longer has.
                EXPECT_EQ(dump(*copy->clone()), dump(*copy)) << *text;
            }
        }
    }
}

}  // namespace
}  // namespace tarvek
