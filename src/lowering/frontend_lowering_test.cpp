#include "lowering/frontend_lowering.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asm/asm_list.hpp"
#include "compilation/compiler_exception.hpp"
#include "lowering/lowering_fixture.hpp"

namespace tarvek {
namespace {

using testing::listing;
using testing::Lowering;
using Lines = std::vector<std::string>;

constexpr auto kNone = EValueCategory::eNOVALUECATEGORY;
constexpr auto kInOut = EDirection::eINOUT;

// A built-in "play" that emits one play placeholder.
void addPlay(Lowering& l) {
    l.builtin("play", [&l](const std::vector<EvalResultValue>&) {
        auto result = std::make_shared<EvalResults>();
        result->addAssembler(l.commands->asmPlay({}, 0, false, false, false, -1, 0, false,
                                                 AsmRegister(), 0, AsmRegister(), 0));
        result->node = result->asmList.back().node;
        return result;
    });
}

TEST(FrontEndLowering, MainGivesItsInstructionsAndItsPlayNodeChain) {
    Lowering l;
    addPlay(l);
    const auto [main, root] = l.run("void main() {\n  play();\n  play();\n}\n");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    ASSERT_TRUE(main);
    EXPECT_EQ(listing(root->asmList), (Lines{"placeholder play", "placeholder play"}));
    EXPECT_EQ(root->asmList[0].line, 2);
    EXPECT_EQ(root->asmList[1].line, 3);
    EXPECT_EQ(main, root->asmList[0].node);
    EXPECT_EQ(main->next, root->asmList[1].node);
    EXPECT_EQ(main->next->parent.lock(), main);
    EXPECT_TRUE(l.scopes.global->hasMain());
}

TEST(FrontEndLowering, AProgramWithoutMainOrWithErrorsStillReturns) {
    Lowering l;
    const auto [main, root] = l.run("var x;\nconst c;\n");
    EXPECT_FALSE(main);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->values.size(), 2u);
    EXPECT_TRUE(l.report().empty());

    Lowering failing;
    const auto [noMain, result] = failing.run("var x;\ny;\n");
    EXPECT_FALSE(noMain);
    ASSERT_TRUE(result);
    EXPECT_EQ(failing.report(), (Lines{"E 2: tried to access unknown variable 'y'"}));
    EXPECT_TRUE(failing.messages.hadCompilerError());

    Lowering empty;
    const auto [none, nothing] = empty.run("");
    EXPECT_FALSE(none);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->asmList.empty());
}

// Given the pipeline's program list, lowering writes the top level's records
// into it behind what it holds, in the order they would have had in the
// result; the result's own list stays empty. A run that stops at the depth
// limit leaves the list as it was.
TEST(FrontEndLowering, TopLevelRecordsGoStraightIntoTheProgramList) {
    // Runs of statements between top-level declarations, a block and a
    // function defined between them.
    const std::vector<std::string> texts = {
        "var a = 1;\nwhile (a > 0) {\n  a = a - 1;\n}\nif (a == 0) {\n  a = 2;\n} else {\n"
        "  a = 3;\n}\nvoid f() {\n  a = a + 4;\n}\nf();\n",
        "var a = 1;\na = a + 1;\nvar b = a;\nb = b * 2;\n{\n  var c = b;\n  a = c;\n}\n"
        "const k = 3;\nwhile (b > k) {\n  b = b - 1;\n}\na = b;\n",
    };
    for (const std::string& text : texts) {
        Lowering alone;
        const auto [noMain, expected] = alone.run(text);
        ASSERT_TRUE(alone.report().empty()) << ::testing::PrintToString(alone.report());
        ASSERT_GT(expected->asmList.size(), 5u);

        Lowering l;
        AsmList program{AsmList::Asm(-1, Assembler(), 0, nullptr, false)};
        l.program = &program;
        const auto [main, result] = l.run(text);
        EXPECT_TRUE(l.report().empty());
        EXPECT_TRUE(result->asmList.empty()) << text;
        ASSERT_EQ(program.size(), expected->asmList.size() + 1) << text;
        EXPECT_EQ(program[0].id, -1);
        AsmList written;
        for (std::size_t i = 1; i < program.size(); ++i) {
            written.append(program[i]);
            EXPECT_EQ(program[i].line, expected->asmList[i - 1].line) << i;
        }
        EXPECT_EQ(listing(written), listing(expected->asmList)) << text;
    }

    Lowering deep;
    AsmList kept{AsmList::Asm(-1, Assembler(), 0, nullptr, false)};
    deep.program = &kept;
    deep.run("var b = 1;\nb = b + 1;\nvoid f() {\n  f();\n}\nf();\n");
    EXPECT_TRUE(deep.messages.hadCompilerError());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, -1);
}

TEST(FrontEndLowering, EvaluatingAParameterListIsAnInternalError) {
    Lowering l;
    std::vector<TeskAstNodePtr> params;
    params.push_back(std::make_unique<TeskVariable>(kNone, 1, kInOut, VarType::Var, "a"));
    const TeskParamList list(kNone, 1, kInOut, VarType::NoType, std::move(params));
    try {
        l.lowerNode(list);
        FAIL() << "no exception";
    } catch (const CompilerException& e) {
        const std::string text = e.what();
        EXPECT_EQ(text,
                  "Internal compiler error: type param list should never need to be evaluated.");
        EXPECT_EQ(text.size(), 75u);
    }
}

// The pipeline's lowering destroys each top-level statement, and each
// statement of a function defined at the top level, once it is evaluated:
// what it lowers is what lowering the whole tree lowers.
TEST(FrontEndLoweringRelease, ReleasingStatementsChangesNothingLowered) {
    const std::vector<std::string> programs = {
        // A function called long after its definition's statement went.
        "void f(var a) {\n  var t = a + 1;\n  if (t) { t = t - 1; }\n  play();\n}\n"
        "var x = 2;\nf(x);\nx = x + 1;\nf(x + 1);\n",
        // Main alone, and main among other statements calling a function.
        "void main() {\n  var a = 1;\n  play();\n  while (a) { a = a - 1; }\n  play();\n}\n",
        "var g = 1;\nvoid h() {\n  g = g + 1;\n  play();\n}\nvoid main() {\n  h();\n  "
        "play();\n  h();\n}\ng = 2;\n",
        // A refused second definition: the first keeps its body.
        "void f() { play(); }\nvoid f() { var unused = 1; }\nf();\nf();\n",
        // A function whose body is one statement; errors at released lines.
        "void k(var p) { q = p; }\nvar a = 1;\nb = 1;\nk(a);\nk(a);\n",
        // A block within the top level, runs of statements between
        // declarations, loops and branches.
        "var a = 1;\na = a + 1;\n{\n  a = a + 2;\n  a = a + 3;\n}\na = 4;\n",
        "var c = 5;\nif (c == 1) {\n  c = c + 1;\n} else {\n  c = c - 1;\n}\n"
        "while (c > 1) { c = c - 1; play(); }\nvar d = c;\nd = d + 1;\nd = d + 2;\n",
        "",
    };
    for (const std::string& program : programs) {
        Lowering whole;
        addPlay(whole);
        const auto [wholeMain, wholeRoot] = whole.run(program);
        Lowering released;
        addPlay(released);
        const auto [releasedMain, releasedRoot] = released.runReleasing(program);
        EXPECT_EQ(listing(releasedRoot->asmList), listing(wholeRoot->asmList)) << program;
        std::vector<int> wholeLines;
        std::vector<int> releasedLines;
        for (const auto& entry : wholeRoot->asmList) {
            wholeLines.push_back(entry.line);
        }
        for (const auto& entry : releasedRoot->asmList) {
            releasedLines.push_back(entry.line);
        }
        EXPECT_EQ(releasedLines, wholeLines) << program;
        EXPECT_EQ(released.report(), whole.report()) << program;
        EXPECT_EQ(static_cast<bool>(releasedMain), static_cast<bool>(wholeMain)) << program;
    }
}

// Samples how many blocks the tree holds at every user-function call.
class BlockSampler : public LoweringEvaluator {
  public:
    explicit BlockSampler(const TeskAstNodePtr& tree) : tree_(tree) {}
    using LoweringEvaluator::evaluate;
    TeskEvalResult evaluate(const TeskFunctionCall& node, const TeskScope& scope,
                            FrontendLoweringContext& context,
                            FrontendLoweringState& state) const override {
        samples.push_back(tree_->memoryBlocks());
        return LoweringEvaluator::evaluate(node, scope, context, state);
    }
    mutable std::vector<std::size_t> samples;

  private:
    const TeskAstNodePtr& tree_;
};

TEST(FrontEndLoweringRelease, StatementsGoWhileLoweringGoesOn) {
    std::string statements;
    for (int i = 0; i < 20000; ++i) {
        statements += "var v" + std::to_string(i) + " = " + std::to_string(i) + " + 1;\n";
    }
    std::string assignments;
    for (int i = 0; i < 20000; ++i) {
        assignments += "x = x + " + std::to_string(i % 100) + ";\n";
    }
    // At the top level, in main's body, and in a run of statements between
    // two declarations (a statement list nested in the top level).
    const std::vector<std::string> programs = {
        "void f() { var t = 1; }\nf();\n" + statements + "f();\n",
        "void f() { var t = 1; }\nvoid main() {\n  f();\n" + statements + "  f();\n}\n",
        "void f() { var t = 1; }\nvar x = 1;\nf();\n" + assignments + "f();\nvar y = 2;\n",
    };
    for (const std::string& program : programs) {
        Lowering l;
        const BlockSampler sampler(l.tree);
        const auto [main, root] = l.runReleasing(program, &sampler);
        EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
        ASSERT_EQ(sampler.samples.size(), 2u);
        EXPECT_GT(sampler.samples[0], 10u);
        EXPECT_LT(sampler.samples[1], sampler.samples[0] / 4) << "blocks held at the last call";
        // Both calls inlined the kept body.
        std::size_t declarations = 0;
        for (const auto& line : listing(root->asmList)) {
            declarations += line.rfind("placeholder setvar", 0) == 0 ? 1 : 0;
        }
        EXPECT_GE(declarations, 20002u);
        const auto& top = dynamic_cast<const TeskStmtList&>(*l.tree);
        for (const TeskAstNode* statement : top.stmts()) {
            EXPECT_EQ(statement, nullptr);
        }
        EXPECT_LE(l.tree->memoryBlocks(), 2u);
    }
}

}  // namespace
}  // namespace tarvek
