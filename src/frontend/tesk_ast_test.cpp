/*
 * Checks the syntax-tree nodes on small trees built by hand, without the parser. Short helpers
 * build nodes with neutral category, direction and type, and the tests then look at child slots,
 * printed labels, accessors, cloning and swapping. The last tests build very deep chains, where
 * work that recursed once per level could exhaust the stack.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/stack_test_support.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "frontend/tesk_ast_nodes.hpp"

namespace tarvek {
namespace {

constexpr auto kNone = EValueCategory::eNOVALUECATEGORY;
constexpr auto kInOut = EDirection::eINOUT;

// Fills in the leading constructor arguments the nodes share and forwards the rest, so a test
// names only the line and the children.
template <typename T, typename... Args>
std::unique_ptr<T> node(int line, Args&&... args) {
    return std::make_unique<T>(kNone, line, kInOut, VarType::NoType, std::forward<Args>(args)...);
}

// Builds its node directly rather than through node, because the variable's type must be
// selectable.
std::unique_ptr<TeskVariable> var(const std::string& name, VarType type = VarType::NoType) {
    return std::make_unique<TeskVariable>(kNone, 1, kInOut, type, name);
}

std::unique_ptr<TeskValue> num(double value) {
    return node<TeskValue>(1, value);
}

// Gives the node's own label only; printTeskAst is what writes a whole tree.
std::string printed(const TeskAstNode& n) {
    std::ostringstream out;
    n.print(out);
    return out.str();
}

// Takes the nodes by value and moves them in one by one, since an initializer list would have to
// copy them and owning pointers cannot be copied. The fold runs left to right, so the entries keep
// the order of the arguments.
template <typename... Nodes>
std::vector<TeskAstNodePtr> list(Nodes... nodes) {
    std::vector<TeskAstNodePtr> entries;
    (entries.push_back(std::move(nodes)), ...);
    return entries;
}

TEST(TeskAst, ChildrenKeepAbsentSlots) {
    auto loop = node<TeskForLoop>(1, num(0), num(1), nullptr, num(2));
    const auto children = loop->children();
    // The absent third part still takes a slot, so the body stays at index 3; code that reads
    // children by position relies on this.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[2], nullptr);
    EXPECT_EQ(children[3], loop->body());

    auto ret = node<TeskReturnStatement>(1, nullptr);
    // A return without a value reports one null child, whereas a literal reports no children at
    // all.
    EXPECT_EQ(ret->children(), std::vector<const TeskAstNode*>{nullptr});
    EXPECT_TRUE(num(1)->children().empty());
    // Built without operands, yet both operand slots are reported.
    EXPECT_EQ(node<TeskNoOp>(1)->children().size(), 2u);

    auto inc = node<TeskInc>(1, var("x"), nullptr);
    EXPECT_NE(inc->lhs(), nullptr);
    EXPECT_EQ(inc->rhs(), nullptr);
}

TEST(TeskAst, ListsCopyOnlyPresentEntries) {
    auto stmts = node<TeskStmtList>(1, list(num(1), num(2), TeskAstNodePtr{}, num(4)));
    EXPECT_EQ(stmts->stmts().size(), 4u);
    EXPECT_EQ(stmts->stmts()[2], nullptr);
    EXPECT_EQ(stmts->children(), stmts->stmts());
    const auto copy = stmts->clone();
    // The clone drops the absent entry, so four slots become three and the last value moves from
    // index 3 to index 2. Indices into the original therefore do not carry over to its copy.
    ASSERT_EQ(copy->children().size(), 3u);
    for (const auto* entry : copy->children()) {
        EXPECT_NE(entry, nullptr);
    }
    // Different addresses show that the entry itself was copied, not shared.
    EXPECT_NE(copy->children()[0], stmts->stmts()[0]);
}

TEST(TeskAst, PrintTexts) {
    EXPECT_EQ(printed(*var("x", VarType::Var)), "Variable: x (var) [eINOUT]");
    EXPECT_EQ(printed(*var("x")), "Variable: x [eINOUT]");
    auto input = std::make_unique<TeskVariable>(kNone, 1, EDirection::eIN, VarType::CVar, "y");
    EXPECT_EQ(printed(*input), "Variable: y (cvar) [eIN]");
    EXPECT_EQ(printed(*num(2)), "Value = 2.000000");
    EXPECT_EQ(printed(*num(-0.5)), "Value = -0.500000");
    // Large numbers are written out in full with six decimals, never in exponent form.
    EXPECT_EQ(printed(*num(1e20)), "Value = 100000000000000000000.000000");
    EXPECT_EQ(printed(*node<TeskValue>(1, std::string("abc"))), "Value = abc");
    EXPECT_EQ(printed(*node<TeskShiftR>(1)), "ShiftR");
    EXPECT_EQ(printed(*node<TeskNoOp>(1)), "NoOp");
    EXPECT_EQ(printed(*node<TeskCondExpr>(1, nullptr, nullptr, nullptr)), "CondExpr");
    EXPECT_EQ(printed(*node<TeskLabel>(1)), "Label");

    // Without a stream the label goes to standard output.
    std::ostringstream out;
    // Standard output is pointed at the local stream for two calls. The saved buffer must be put
    // back before out is destroyed, or std::cout would keep a dangling pointer.
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    num(1)->print();
    var("z")->print();
    std::cout.rdbuf(saved);
    // The labels run together because print adds no line break.
    EXPECT_EQ(out.str(), "Value = 1.000000Variable: z [eINOUT]");
}

TEST(TeskAst, ListElementsAndParameterTypes) {
    // A node that is not a list answers with one element, and that element is empty when the node
    // has no name.
    EXPECT_EQ(num(1)->getListElements(), std::vector<std::string>{""});
    auto names = node<TeskArgList>(1, list(var("a"), var("b")));
    EXPECT_EQ(names->getListElements(), (std::vector<std::string>{"a", "b"}));
    auto mixed = node<TeskArgList>(1, list(num(1), var("x"), TeskAstNodePtr{}));
    // Literals and absent entries both give an empty string, so the result keeps one element for
    // each slot.
    EXPECT_EQ(mixed->getListElements(), (std::vector<std::string>{"", "x", ""}));

    auto params = node<TeskParamList>(
        1, list(var("a", VarType::Var), var("b", VarType::Const), TeskAstNodePtr{}));
    // An absent parameter counts as "notype" instead of being skipped, which keeps positions
    // aligned with the parameters.
    EXPECT_EQ(params->getVarTypes(), (std::vector<std::string>{"var", "const", "notype"}));
}

TEST(TeskAst, SwitchAndCaseAccessors) {
    auto entry = node<TeskCaseEntry>(1, num(1), nullptr);
    // Taken before the entry is moved into the switch, so the accessor can be checked against the
    // same node.
    const TeskCaseEntry* entryPtr = entry.get();
    auto single = node<TeskSwitchCase>(1, var("x"), std::move(entry));
    EXPECT_TRUE(single->isSingleCase());
    EXPECT_TRUE(single->hasCases());
    EXPECT_EQ(single->cases(), nullptr);
    EXPECT_EQ(single->singleCase(), entryPtr);

    // A list holding one case entry is still not a single case: the kind of node in the slot
    // decides, not the number of entries.
    auto many = node<TeskSwitchCase>(
        1, var("x"), node<TeskStmtList>(1, list(node<TeskCaseEntry>(1, num(1), nullptr))));
    EXPECT_FALSE(many->isSingleCase());
    EXPECT_NE(many->cases(), nullptr);

    auto none = node<TeskSwitchCase>(1, var("x"), nullptr);
    EXPECT_FALSE(none->hasCases());
    EXPECT_FALSE(none->isSingleCase());
    EXPECT_EQ(none->cases(), nullptr);
    EXPECT_EQ(none->singleCase(), nullptr);

    // An entry without a label stands for the default branch, so it has neither a label nor a
    // valid one.
    auto deflt = node<TeskCaseEntry>(1, nullptr, num(2));
    EXPECT_FALSE(deflt->hasLabel());
    EXPECT_FALSE(deflt->validLabel());
    EXPECT_EQ(deflt->label(), nullptr);
    // A variable as label is present but not valid, and label() then gives null. Callers must tell
    // this apart from the default branch through hasLabel.
    auto named = node<TeskCaseEntry>(1, var("k"), nullptr);
    EXPECT_TRUE(named->hasLabel());
    EXPECT_FALSE(named->validLabel());
    EXPECT_EQ(named->label(), nullptr);
    EXPECT_TRUE(node<TeskCaseEntry>(1, num(3), nullptr)->validLabel());
}

TEST(TeskAst, CloneIsDeepAndKeepsTypedSlots) {
    auto call = node<TeskFunctionCall>(1, var("f"), node<TeskArgList>(1, list(var("a"), num(2))));
    auto function = std::make_unique<TeskFunction>(
        kNone, 4, kInOut, VarType::NoType, std::move(call), var("p", VarType::Var),
        node<TeskReturnStatement>(3, num(1)),
        std::make_unique<TeskVariableType>(kNone, 4, kInOut, VarType::Void));
    // The clone comes back as a base pointer, so the cast also proves that the concrete class
    // survived. The typed accessors below must then find the copied parts and not those of the
    // original.
    const auto copy = function->clone();
    const auto* fn = dynamic_cast<const TeskFunction*>(copy.get());
    ASSERT_NE(fn, nullptr);
    ASSERT_NE(fn->call(), nullptr);
    EXPECT_NE(fn->call(), function->call());
    EXPECT_EQ(fn->call()->funName()->name, "f");
    EXPECT_EQ(fn->retType()->type, VarType::Void);
    EXPECT_EQ(fn->line, 4);
    EXPECT_EQ(printed(*fn->params()), "Variable: p (var) [eINOUT]");

    auto array = node<TeskArray>(1, var("w"), num(0));
    const auto arrayCopy = array->clone();
    EXPECT_EQ(static_cast<const TeskArray&>(*arrayCopy).array()->name, "w");
}

TEST(TeskAst, SwapExchangesOwnFieldsOnly) {
    TeskVariable a(EValueCategory::eLVALUE, 1, EDirection::eIN, VarType::Var, "a");
    TeskVariable b(kNone, 2, kInOut, VarType::Const, "b");
    a.swap(b);
    EXPECT_EQ(a.name, "b");
    EXPECT_EQ(a.type, VarType::Const);
    EXPECT_EQ(a.line, 1);
    EXPECT_EQ(a.category, EValueCategory::eLVALUE);
    EXPECT_EQ(b.name, "a");
    EXPECT_EQ(b.line, 2);

    TeskAstNode& baseA = a;
    TeskAstNode& baseB = b;
    // Through base references the base version runs instead and exchanges the fields the call
    // above left alone. The line of a goes from 1 to 2 while its name stays "b".
    baseA.swap(baseB);
    EXPECT_EQ(a.line, 2);
    EXPECT_EQ(a.name, "b");

    TeskPlus sum(kNone, 5, kInOut, VarType::NoType, num(1), num(2));
    TeskPlus other(kNone, 6, kInOut, VarType::NoType, nullptr, nullptr);
    other = sum;
    EXPECT_EQ(other.line, 6);
    ASSERT_NE(other.lhs(), nullptr);
    EXPECT_NE(other.lhs(), sum.lhs());
}

// Levels of the left spine of a tree of sums, counted without recursion.
int leftDepth(const TeskAstNode* tree) {
    int depth = 0;
    for (; tree != nullptr; tree = tree->children().front()) {
        ++depth;
        if (tree->children().empty()) {
            break;
        }
    }
    return depth;
}

TEST(TeskAst, VeryDeepTreesAreClonedAndReleasedWithoutRecursion) {
    TeskAstNodePtr tree = num(1);
    for (int i = 0; i < 300000; ++i) {
        tree = node<TeskPlus>(i, std::move(tree), num(1));
    }
    TeskAstNodePtr copy = tree->clone();
    EXPECT_EQ(leftDepth(copy.get()), 300001);
    EXPECT_EQ(copy->children().front()->line, 299998);
    // Both trees are released explicitly, so the test covers the release of the original and of
    // the clone.
    tree.reset();
    copy.reset();
}

// The outline of a tree deeper than any program the parser accepts, written
// on a thread of 128 KiB: a recursive print would need some megabytes.
TEST(TeskAst, OutlineOfADeepTreeNeedsLittleStack) {
    constexpr int kDepth = 6000;
    TeskAstNodePtr tree = node<TeskNeg>(0, num(1));
    for (int i = 1; i < kDepth; ++i) {
        tree = node<TeskNeg>(i, std::move(tree));
    }
    std::ostringstream out;
    // Only the printing runs on the small stack; the tree is built and released outside it.
    testing::runWithStack(128 * 1024, [&tree, &out] { printTeskAst(*tree, out, "> "); });
    const std::string text = out.str();
    // The node k levels down: the prefix, k - 1 indents and the branch mark.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Neg (line: " + std::to_string(kDepth - 1) + ")");
    EXPECT_NE(text.find("\n> `-Neg (line: " + std::to_string(kDepth - 2) + ")\n"),
              std::string::npos);
    // The literal sits 6000 levels below the root, so 5999 indents of two spaces, 11998 in all,
    // stand between the prefix and its branch mark.
    EXPECT_NE(
        text.find("\n> " + std::string(2 * (kDepth - 1), ' ') + "`-Value = 1.000000 (line: 1)\n"),
        std::string::npos);
    // One line for each of the 6000 negations and one for the literal.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kDepth + 1);
}

}  // namespace
}  // namespace tarvek
