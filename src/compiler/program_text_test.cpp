/*
 * Checks the text preparation and the printed outline of parse trees. The text tests compare whole
 * results for mixed, lone and missing line endings. The outline tests print trees that come from
 * the parser through a small helper, trees built by hand for forms that need exact fields, and one
 * very deep tree on a small stack.
 */
#include "compiler/program_text.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/parse_tree_print.hpp"
#include "foundation/stack_test_support.hpp"
#include "frontend/parse_tesk.hpp"

namespace tarvek {
namespace {

TEST(ProgramText, LineEndings) {
    struct Case {
        std::string text;
        std::string unified;
    } cases[] = {
        {"a\r\nb\rc\r\n", "a\nb\rc\n"},  // CR LF present: a stray CR stays
        {"a\rb\r", "a\nb\n"},            // only CRs: every CR becomes LF
        {"a\nb", "a\nb"},
        {"", ""},
        {"\r\n\r\n\r", "\n\n\r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unifyLineEndings(c.text), c.unified) << c.text;
    }
}

TEST(ProgramText, SourceLinesAppend) {
    std::vector<std::string> lines{"earlier"};
    appendSourceLines("a\n\nb\n", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"earlier", "a", "", "b"}));
    appendSourceLines("c", lines);
    appendSourceLines("", lines);
    EXPECT_EQ(lines.back(), "c");
    // Five entries: "earlier", "a", the empty line, "b" and "c". The empty text adds none.
    EXPECT_EQ(lines.size(), 5u);
}

// Returns the outline of the parsed program; the context is new for each call, so no parser state
// carries over.
std::string printed(const std::string& program) {
    TeskParserContext context;
    const auto result = parseTesk(context, program);
    std::ostringstream out;
    printAST(result.root, "", out);
    return out.str();
}

TEST(ParseTreePrint, Outline) {
    // An empty program gives a null root, which prints as a line of its own.
    EXPECT_EQ(printed(""), "NULL\n");
    const std::string text = printed("const a = 1.5;\nwave w = \"x\";\n");
    // Values print as number or text with their kind; children are drawn
    // with "|-" and "`-" and indented by "| " or two blanks.
    EXPECT_NE(text.find(" = 1.5 (VALUE)  (line: 1)\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" = \"x\" (STRING)  (line: 2)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("|-"), std::string::npos) << text;
    EXPECT_NE(text.find("`-"), std::string::npos) << text;
    EXPECT_NE(text.find("eOPERATOR ("), std::string::npos) << text;

    const std::string loop = printed("while (1) { }\n");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(loop.rfind("eCOMMAND (eWHILE)", 0), 0u) << loop;
}

TEST(ParseTreePrint, LeafForms) {
    auto variable = std::make_shared<Expression>(EOperationType::eVARIABLE);
    variable->text = "x";
    variable->line = 4;
    variable->varType = VarType::Var;
    variable->direction = EDirection::eOUT;
    auto type = std::make_shared<Expression>(EOperationType::eVARIABLETYPE);
    type->varType = VarType::Wave;
    auto list = std::make_shared<Expression>(EOperationType::eSTMTLIST);
    auto inner = std::make_shared<Expression>(EOperationType::eARGLIST);
    inner->children.push_back(type);
    list->children.push_back(variable);
    list->children.push_back(inner);
    // A null child is kept in the tree on purpose: it must still get its branch and the word NULL.
    // Being last, it takes "`-", and so the argument list before it is drawn with "|-" and its own
    // child is indented by "| ".
    list->children.push_back(nullptr);
    list->line = 3;
    std::ostringstream out;
    printAST(list, ">", out);
    EXPECT_EQ(out.str(), str(EOperationType::eSTMTLIST) + "  (line: 3)\n" + ">|-" +
                             str(EOperationType::eVARIABLE) + " = x (var) [OUT]  (line: 4)\n" +
                             ">|-" + str(EOperationType::eARGLIST) + "  (line: 0)\n" + ">| `-" +
                             str(EOperationType::eVARIABLETYPE) + " = wave  (line: 0)\n" +
                             ">`-NULL\n");
    auto other = std::make_shared<Expression>(EOperationType::eLABEL);
    std::ostringstream leaf;
    printAST(other, "", leaf);
    EXPECT_EQ(leaf.str(), str(EOperationType::eLABEL) + "????  (line: 0)\n");
}

// A parse tree deeper than the parser accepts, printed on a thread of
// 128 KiB: a recursive print would need some megabytes.
TEST(ProgramText, ParseTreeOutlineOfADeepTreeNeedsLittleStack) {
    constexpr int kDepth = 6000;
    auto root = std::make_shared<Expression>(EOperationType::eCOMMAND);
    // Each node is owned by its parent's children, so the raw pointer stays valid after the shared
    // pointer has been moved into the list.
    Expression* tail = root.get();
    for (int i = 1; i < kDepth; ++i) {
        auto next = std::make_shared<Expression>(EOperationType::eCOMMAND);
        next->line = i;
        Expression* raw = next.get();
        tail->children.push_back(std::move(next));
        tail = raw;
    }
    std::ostringstream out;
    // The tree is captured by reference, so only the printing runs on the small stack; building
    // and destroying the tree happen on the test's own thread.
    testing::runWithStack(128 * 1024, [&root, &out] { printAST(root, "", out); });
    const std::string text = out.str();
    // One line for each node, the root included.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kDepth);
    EXPECT_NE(text.find("\n" + std::string(2 * (kDepth - 2), ' ') + "`-" +
                        str(EOperationType::eCOMMAND) + " (" + str(ECommandType::eNOCMD) +
                        ")????  (line: " + std::to_string(kDepth - 1) + ")\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tarvek
