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
    const std::string text =
        "var a = 1;\nwhile (a > 0) {\n  a = a - 1;\n}\nif (a == 0) {\n  a = 2;\n} else {\n"
        "  a = 3;\n}\nvoid f() {\n  a = a + 4;\n}\nf();\n";
    Lowering alone;
    const auto [noMain, expected] = alone.run(text);
    ASSERT_TRUE(alone.report().empty()) << ::testing::PrintToString(alone.report());
    ASSERT_GT(expected->asmList.size(), 5u);

    Lowering l;
    AsmList program{AsmList::Asm(-1, Assembler(), 0, nullptr, false)};
    l.program = &program;
    const auto [main, result] = l.run(text);
    EXPECT_TRUE(l.report().empty());
    EXPECT_TRUE(result->asmList.empty());
    ASSERT_EQ(program.size(), expected->asmList.size() + 1);
    EXPECT_EQ(program[0].id, -1);
    AsmList written;
    for (std::size_t i = 1; i < program.size(); ++i) {
        written.append(program[i]);
        EXPECT_EQ(program[i].line, expected->asmList[i - 1].line) << i;
    }
    EXPECT_EQ(listing(written), listing(expected->asmList));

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

}  // namespace
}  // namespace tarvek
