/*
 * Checks parse trees by parsing short sources or calling the builders directly, then comparing the
 * result with an expected text or with single fields. The helper that turns a tree into text
 * carries most of the checks, so a change to its format affects the expected strings of several
 * tests. Parsed trees are used after their parser context is gone, whereas the builder test keeps
 * one context alive and watches how many nodes are still waiting in its pool. The remaining tests
 * cover shallow and deep copies, the enumeration texts, and trees far too deep for recursive
 * handling.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/expression.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_parser_context.hpp"

namespace tarvek {
namespace {

// A compact text of a parse tree: "_" for an empty entry, names and numbers
// for leaves, "(head children...)" for the rest. A declared type follows as
// ":type"; an assignment target marked as input lvalue ends in "!".
std::string shape(const Expression* node) {
    // Null entries have to show up because position carries meaning: `x++` gives "(++ x _)" and
    // `--y` gives "(-- _ y)".
    if (node == nullptr) {
        return "_";
    }
    std::string head;
    switch (node->operation) {
        case EOperationType::eVARIABLE:
            head = node->text;
            break;
        case EOperationType::eVALUE:
            // Returns early so that neither ":string" nor a "!" mark is appended. The text still
            // has its source quotes, so "abc" and 'a' print differently although both have the
            // String type.
            if (node->varType == VarType::String) {
                return node->text;
            } else {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%g", node->value);
                head = buffer;
            }
            break;
        case EOperationType::eVARIABLETYPE:
            head = "type";
            break;
        case EOperationType::eOPERATOR:
            head = str(node->op);
            break;
        case EOperationType::eCOMMAND:
            head = str(node->command);
            break;
        default:
            head = str(node->operation);
            break;
    }
    if (node->varType != VarType::NoType) {
        head += ":" + str(node->varType);
    }
    // Both fields must match. A node with only one of them set prints without the mark, so a
    // missing "!" doesn't say which of the two differs.
    if (node->category == EValueCategory::eLVALUE && node->direction == EDirection::eIN) {
        head += "!";
    }
    // A command keeps its parentheses even without children, so `break;` prints "(eBREAK)" and
    // can't be mistaken for a variable of that name.
    if (node->children.empty() && node->operation != EOperationType::eCOMMAND) {
        return head;
    }
    std::string text = "(" + head;
    for (const auto& child : node->children) {
        text += " " + shape(child.get());
    }
    return text + ")";
}

// The context is destroyed on return, and the shared pointer keeps the tree alive. A failed status
// is reported but doesn't stop the test, so callers that dereference the root should check it
// first.
std::shared_ptr<Expression> parseOk(const std::string& text) {
    TeskParserContext context;
    TeskParseResult result = parseTesk(context, text);
    EXPECT_EQ(result.status, 0) << text;
    return result.root;
}

struct ShapeCase {
    const char* text;
    const char* shape;
};

TEST(TeskParseTree, ShapesOfTheLanguage) {
    // Lists grow only on their left side: "{ a; b; } c;" appends c to the block's list and stays
    // flat, while "a; { b; c; }" keeps the block as a nested entry. A run of statements is
    // finished before it joins the program, hence the inner list in "var x; a; b;".
    const std::vector<ShapeCase> cases = {
        {"f();", "(eFUNCTIONCALL f _)"},
        {"f(x);", "(eFUNCTIONCALL f x)"},
        {"f(x, y, 2);", "(eFUNCTIONCALL f (eARGLIST x y 2))"},
        {"a += b;", "(= a (+ a! b))"},
        {"a[i] <<= 2;", "(= (eARRAY a i) (<< (eARRAY! a i) 2))"},
        {"a >>= 1;", "(= a (>> a! 1))"},
        {"a = b = 1;", "(= a! (= b! 1))"},
        {"do s(); while (c);", "(eDOWHILE (eFUNCTIONCALL s _) c)"},
        {"x++; --y;", "(eSTMTLIST (++ x _) (-- _ y))"},
        {"s = \"abc\"; c = 'a';", "(eSTMTLIST (= s! \"abc\") (= c! 'a'))"},
        {"x = -+~!y;", "(= x! (eNEG (ePOS (eINV (eNOT y)))))"},
        {"x = a ? b : c ? d : e;", "(= x! (eCONDEXPR a b (eCONDEXPR c d e)))"},
        {"x = 1 - 2 - 3 * 4 % 5;", "(= x! (- (- 1 2) (% (* 3 4) 5)))"},
        {"x = a || b && c | d ^ e & f == g < h << i;",
         "(= x! (|| a (&& b (| c (^ d (& e (== f (< g (<< h i)))))))))"},
        {"x = a != b >= c <= d > e >> f;", "(= x! (!= a (> (<= (>= b c) d) (>> e f))))"},
        {"if (a) if (b) x; else y;", "(eIF a (eIFELSE b x y))"},
        {"switch (x) { case 1: a; b; default: c; }",
         "(eSWITCH x (eSTMTLIST (eCASE 1 a) b (eCASE _ c)))"},
        {"switch (x) { case 1: }", "(eSWITCH x (eCASE 1 _))"},
        {"switch (x) { }", "(eSWITCH x _)"},
        {"for (;;) s;", "(eFOR _ _ _ s)"},
        {"for (var i = 0; i < 3; i++) s;", "(eFOR (=:var i! 0) (< i 3) (++ i _) s)"},
        {"for (i = 0; i < 3;) { }", "(eFOR (= i! 0) (< i 3) _ _)"},
        {"while (1) { continue; break; }", "(eWHILE 1 (eSTMTLIST (eCONTINUE) (eBREAK)))"},
        {"repeat (3) return;", "(eREPEAT 3 (eRETURN))"},
        {"void f() { return 1; }", "(eFUNCTION (eFUNCTIONCALL f) _ (eRETURN 1) type:void)"},
        {"wave f(var, const c, string s[]) {}",
         "(eFUNCTION (eFUNCTIONCALL f) (ePARAMLIST type:var c:const (eARRAY:string s _)) _ "
         "type:wave)"},
        {"var a = 1, b;", "(eDECLLIST (=:var a! 1) b:var)"},
        {"cvar w[4][];", "(eARRAY:cvar (eARRAY w 4) _)"},
        {"{ a; b; } c;", "(eSTMTLIST a b c)"},
        {"a; { b; c; }", "(eSTMTLIST a (eSTMTLIST b c))"},
        {"var x; a; b;", "(eSTMTLIST x:var (eSTMTLIST a b))"},
        {"a; b; var x; c;", "(eSTMTLIST a b x:var c)"},
        {"x = 1; ; y = 2;", "(eSTMTLIST (= x! 1) _ (= y! 2))"},
        {"const n = 3;\nvoid f(var a) { a += 1; }\nrepeat (n) f(2);",
         "(eSTMTLIST (=:const n! 3) (eFUNCTION (eFUNCTIONCALL f) a:var (= a (+ a! 1)) "
         "type:void) (eREPEAT n (eFUNCTIONCALL f 2)))"},
    };
    for (const auto& c : cases) {
        // A null root prints as "_", so a case that fails to parse shows up as a mismatch and the
        // loop goes on to the next one.
        const auto root = parseOk(c.text);
        EXPECT_EQ(shape(root.get()), c.shape) << c.text;
    }
}

// For `a += b` the tree is "=" [copy, "+" [target, b]]. Only the operand that is read, inside the
// "+", carries the input lvalue marks; the copy that is written still has the default values.
TEST(TeskParseTree, CompoundAssignmentCopyKeepsTheTargetsOldMarks) {
    const auto root = parseOk("a += b;");
    ASSERT_NE(root, nullptr);
    const auto& copy = root->children[0];
    const auto& target = root->children[1]->children[0];
    EXPECT_NE(copy.get(), target.get());
    EXPECT_EQ(copy->category, EValueCategory::eNOVALUECATEGORY);
    EXPECT_EQ(copy->direction, EDirection::eINOUT);
    EXPECT_EQ(target->category, EValueCategory::eLVALUE);
    EXPECT_EQ(target->direction, EDirection::eIN);
    EXPECT_EQ(root->children[1]->category, EValueCategory::eNOVALUECATEGORY);
}

// A node takes the context's line at the moment the parser completes it, which can be later than
// where its text starts. The blank lines in the source pull the two apart.
TEST(TeskParseTree, LinesAreThoseOfTheReduction) {
    const auto root = parseOk(
        "switch (x) {\n"    // 1
        "\n"                // 2
        "\n"                // 3
        "\n"                // 4
        "\n"                // 5
        "\n"                // 6
        "case 1: x = 2;\n"  // 7
        "case 2:\n"         // 8
        "\n"                // 9
        "}\n"               // 10
        "if (y)\n"          // 11
        "  z = 1;\n"        // 12
        "\n"                // 13
        "w = \"s\";\n");    // 14
    ASSERT_NE(root, nullptr);
    // The root lists the switch, the if and the assignment; entry 1 of the switch is its body, the
    // list of the two cases.
    const auto& cases = root->children[0]->children[1];
    EXPECT_EQ(cases->children[0]->line, 6);   // complete at its ';', minus one
    // This case has no statement, so the one is not subtracted: the line stays 10, whereas the
    // case above goes from 7 to 6.
    EXPECT_EQ(cases->children[1]->line, 10);  // completed by the '}' that follows
    const auto& ifNode = root->children[1];
    EXPECT_EQ(ifNode->line, 14);  // reduced once the next token is read
    EXPECT_EQ(ifNode->children[1]->line, 12);
    const auto& literal = root->children[2]->children[1];
    EXPECT_EQ(literal->varType, VarType::String);
    EXPECT_EQ(literal->category, EValueCategory::eRVALUE);
    EXPECT_EQ(literal->line, 14);
}

TEST(TeskParseTree, BuildersUsedDirectly) {
    TeskParserContext context;
    TeskParserContext* ctx = &context;
    Expression* s = createVariable(ctx, "s");
    // A null list is not treated as an empty one: it becomes the first entry of the new list,
    // ahead of the item.
    auto list = context.adopt(createOrAppendStmtList(ctx, nullptr, s));
    EXPECT_EQ(shape(list.get()), "(eSTMTLIST _ s)");

    auto command = context.adopt(createCommand(ctx, ECommandType::eRETURN, {nullptr}));
    EXPECT_EQ(shape(command.get()), "(eRETURN _)");

    // A declaration type reaches every declarator and the type node is gone.
    Expression* decls =
        createOrAppendDeclList(ctx, createVariable(ctx, "a"), createVariable(ctx, "b"));
    context.incrementLineNumber();
    auto typed =
        context.adopt(addVariableType(ctx, decls, createVariableType(ctx, VarType::Wave), false));
    EXPECT_EQ(shape(typed.get()), "(eDECLLIST a:wave b:wave)");
    EXPECT_EQ(typed->line, 1);
    EXPECT_EQ(typed->children[0]->line, 2);
    // Zero means that the variables were adopted by the list, the list by the caller, and the type
    // node was dropped rather than left in the pool.
    EXPECT_EQ(context.pendingNodeCount(), 0u);

    // With neither target nor type the result is still a node, a type node of NoType, which prints
    // without a ":type" suffix.
    auto untyped = context.adopt(addVariableType(ctx, nullptr, nullptr, false));
    EXPECT_EQ(shape(untyped.get()), "type");
    EXPECT_EQ(context.pendingNodeCount(), 0u);

    // Nodes a caller never takes are released with the context.
    createValue(ctx, 1.0);
    EXPECT_EQ(context.pendingNodeCount(), 1u);
    // The list was already adopted above, so it is no longer in the pool and a second adoption is
    // refused instead of creating a second owner.
    EXPECT_THROW(context.adopt(list.get()), std::logic_error);
}

TEST(TeskParseTree, CopiesShallowAndDeep) {
    const auto root = parseOk("x = f(a, b[1]);");
    const Expression shallow(*root);
    ASSERT_EQ(shallow.children.size(), 2u);
    EXPECT_EQ(shallow.children[1].get(), root->children[1].get());

    const auto deep = copyExpression(root);
    EXPECT_EQ(shape(deep.get()), shape(root.get()));
    std::vector<const Expression*> original;
    std::vector<const Expression*> copied;
    // A lambda can't name itself, so it receives itself as `self` to recurse. That is fine for
    // this small tree.
    auto collect = [](auto&& self, const Expression* node,
                      std::vector<const Expression*>& out) -> void {
        if (node == nullptr) {
            return;
        }
        out.push_back(node);
        for (const auto& child : node->children) {
            self(self, child.get(), out);
        }
    };
    collect(collect, root.get(), original);
    collect(collect, deep.get(), copied);
    // Equal shapes alone would also hold for a copy that shares nodes, so each copied address is
    // looked up among the originals.
    for (const Expression* node : copied) {
        EXPECT_EQ(std::find(original.begin(), original.end(), node), original.end());
    }
    EXPECT_EQ(copyExpression(nullptr), nullptr);
}

TEST(TeskParseTree, DebugTexts) {
    EXPECT_EQ(str(EOperator::eSHIFTR), ">>");
    EXPECT_EQ(str(EOperator::eSHIFTL), "<<");
    EXPECT_EQ(str(EOperator::eNOOP), "");
    EXPECT_EQ(str(EOperationType::eVALUE), "eVALUE");
    EXPECT_EQ(str(EValueCategory::eLVALUE), "eLVALUE");
    EXPECT_EQ(str(EDirection::eINOUT), "eINOUT");
    EXPECT_EQ(str(ECommandType::eNOCMD), "eNOCMD");
    // Each value cast here lies just outside its enumeration, such as 22 after eNOOP = 21. The
    // fixed underlying type makes these casts well defined.
    EXPECT_EQ(str(static_cast<EOperator>(22)), "");
    EXPECT_EQ(str(static_cast<EOperationType>(-1)), "");
    EXPECT_EQ(str(static_cast<ECommandType>(17)), "");
    EXPECT_EQ(str(static_cast<EDirection>(3)), "");
    EXPECT_EQ(str(static_cast<EValueCategory>(3)), "");
}

TEST(TeskParseTree, VeryLongChainsAreCopiedAndReleasedWithoutRecursion) {
    // Built by hand, without a context or the builders, so no nesting limit applies and `depth`
    // stays 1 in each node.
    auto root = std::make_shared<Expression>(EOperationType::eOPERATOR);
    Expression* tail = root.get();
    for (int i = 0; i < 300000; ++i) {
        auto next = std::make_shared<Expression>(EOperationType::eOPERATOR);
        // The address is taken before the move empties `next`; the parent's entry then owns the
        // node and `tail` only points at it.
        Expression* raw = next.get();
        tail->children.push_back(std::move(next));
        // The null second entry makes the copy handle empty children at each level as well.
        tail->children.push_back(nullptr);
        tail = raw;
    }
    // Copying and releasing would overflow the stack if they recursed.
    auto copy = copyExpression(root);
    // The original goes first, so the copy must stand on its own when it is read and released
    // below.
    root.reset();
    ASSERT_EQ(copy->children.size(), 2u);
    copy.reset();
}

}  // namespace
}  // namespace tarvek
