// Definitions of user functions.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compilation/compiler_exception.hpp"
#include "lowering/lowering_fixture.hpp"
#include "lowering/resources_function.hpp"

namespace tarvek {
namespace {

using testing::listing;
using testing::Lowering;
using Lines = std::vector<std::string>;

// These two constants only fill constructor arguments of the trees built by hand in the last test.
constexpr auto kNone = EValueCategory::eNOVALUECATEGORY;
constexpr auto kInOut = EDirection::eINOUT;

// Covers the ways a definition can be refused or warned about, with the line each report carries.
TEST(EvaluateFunctions, DefinitionsAreCheckedAndReportedAtTheirLines) {
    struct Case {
        const char* program;
        Lines report;
    };
    const Case cases[] = {
        {"void f() { 1; }\nvoid f(var a) { a; }",
         {"E 2: tried to define 'f' but it is already defined"}},
        {"void f(var a) { a; }\nvoid f() { 1; }", {}},
        {"void f(var a) { a; }\nvoid f(const c) { c; }",
         {"E 2: tried to define 'f' but it is already defined"}},
        {"void f(var a) { a; }\nvoid f(string s) { s; }", {}},
        {"\nconst f(\nvar a) { 1; }",
         {"E 3: function 'f' can't have a var argument with a const return value"}},
        {"var f(var a) { a; }", {"E 1: function 'f' reaches end without returning a var"}},
        {"void f(var a, var a) { a; }", {"E 1: tried to define 'a' but it is already defined"}},
        {"void f() {}", {"W 1: function 'void f' is empty"}},
        {"var f(var a, const b) {}", {"W 1: function 'var f(var, const)' is empty"}},
        // An error inside a body is reported once, at the definition.
        {"void f() {\n  unknown;\n}", {"E 2: tried to access unknown variable 'unknown'"}},
        {"void main() {\n  unknown;\n}", {"E 2: tried to access unknown variable 'unknown'"}},
        {"void main() {}\nvoid main() {}",
         {"W 1: function 'void main' is empty",
          "E 2: tried to define 'main' but it is already defined"}},
    };
    for (const Case& c : cases) {
        // A new fixture for each program, since functions registered by one row would clash with
        // those of the next.
        Lowering l;
        const auto result = l.run(c.program).second;
        EXPECT_EQ(l.report(), c.report) << c.program;
        // Holds for the main rows too: a body that fails or is empty contributes no instructions.
        EXPECT_TRUE(result->asmList.empty()) << c.program;
    }
}

// A const function with a var argument is refused only when its arguments are added, after the
// name and signature were registered. The entry therefore remains, with its signature "(var)" but
// without arguments, and the body is never stored.
TEST(EvaluateFunctions, ARefusedParameterListLeavesTheFunctionWithoutParametersOrBody) {
    Lowering l;
    l.run("const f(var a) { 1; }");
    const auto f = l.scopes.global->getFunction("f", "(var)");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->argString, "(var)");
    EXPECT_TRUE(f->args.empty());
    EXPECT_FALSE(f->body);
}

TEST(EvaluateFunctions, BuiltinNamesCannotBeDefined) {
    Lowering l;
    l.builtin("playWave",
              [](const std::vector<EvalResultValue>&) { return std::make_shared<EvalResults>(); });
    l.run("\nvoid playWave() { 1; }");
    EXPECT_EQ(
        l.report(),
        (Lines{"E 2: function 'playWave' is a predefined function and cannot be overwritten"}));
    // The name is checked against the predefined functions before anything is registered, so the
    // scope must still be empty.
    EXPECT_TRUE(l.scopes.global->functions.empty());
}

// The body of a function other than main is kept and checked once: its
// instructions are dropped, the check runs with checkingDefinition set.
TEST(EvaluateFunctions, BodiesAreKeptAndCheckedMainIsLoweredInPlace) {
    // Records the checking flag at each function call and then evaluates the call as usual. The
    // using declaration is needed because overriding one evaluate would otherwise hide the
    // overloads for the other node types.
    class Spy : public LoweringEvaluator {
      public:
        explicit Spy(std::vector<bool>& seen) : seen_(seen) {}
        using LoweringEvaluator::evaluate;
        TeskEvalResult evaluate(const TeskFunctionCall& node, const TeskScope& scope,
                                FrontendLoweringContext& context,
                                FrontendLoweringState& state) const override {
            seen_.push_back(state.checkingDefinition);
            return LoweringEvaluator::evaluate(node, scope, context, state);
        }

      private:
        // A reference to the test's own vector, which must outlive the spy. It also lets the const
        // evaluate append to it.
        std::vector<bool>& seen_;
    };
    std::vector<bool> checking;
    Lowering spied;
    // The builtin g emits one recognisable instruction, so the listing shows how many of the two
    // evaluations survive.
    spied.builtin("g", [&spied](const std::vector<EvalResultValue>&) {
        auto result = std::make_shared<EvalResults>();
        result->addAssembler(spied.commands->wtrigi(7));
        return result;
    });
    const Spy spy(checking);
    // The spy is passed in as the evaluator, so calls nested inside the bodies go through it as
    // well.
    const auto [mainNode, result] = spied.run("void f() { g(); }\nvoid main() { g(); }", &spy);
    EXPECT_TRUE(spied.report().empty()) << ::testing::PrintToString(spied.report());
    // The first entry is the call in f, made during its check; the second is the call in main,
    // after the flag was put back.
    EXPECT_EQ(checking, (std::vector<bool>{true, false}));
    EXPECT_EQ(listing(result->asmList), (Lines{"wtrigi 7"}));
    EXPECT_EQ(result->asmList[0].line, 2);
    const auto f = spied.scopes.global->getFunction("f", "");
    ASSERT_TRUE(f && f->body);
    const auto mainFunction = spied.scopes.global->getFunction("main", "");
    ASSERT_TRUE(mainFunction);
    // The body of main is lowered where it stands, so it is not stored for inlining.
    EXPECT_FALSE(mainFunction->body);
}

TEST(EvaluateFunctions, MalformedDefinitions) {
    Lowering l;
    // Without a call node there is no name to register, which is an ordinary error at the node's
    // line, 4.
    const TeskFunction nameless(kNone, 4, kInOut, VarType::NoType, nullptr, nullptr, nullptr,
                                nullptr);
    l.lowerNode(nameless);
    EXPECT_EQ(l.report(), (Lines{"E 4: function does not have a name"}));

    // The call exists here but its name is null; that is treated as an internal fault and throws
    // instead of adding a report.
    const TeskFunction malformed(
        kNone, 4, kInOut, VarType::NoType,
        std::make_unique<TeskFunctionCall>(kNone, 4, kInOut, VarType::NoType, nullptr, nullptr),
        nullptr, nullptr, nullptr);
    try {
        l.lowerNode(malformed);
        FAIL() << "no exception";
    } catch (const CompilerException& e) {
        EXPECT_STREQ(e.what(), "Internal compiler exception, malformed function AST");
    }

    // Without a return type the function returns nothing and needs no return.
    const TeskFunction untyped(
        kNone, 5, kInOut, VarType::NoType,
        std::make_unique<TeskFunctionCall>(
            kNone, 5, kInOut, VarType::NoType,
            std::make_unique<TeskVariable>(kNone, 5, kInOut, VarType::NoType, "u"), nullptr),
        nullptr, std::make_unique<TeskValue>(kNone, 5, kInOut, VarType::NoType, 1.0), nullptr);
    l.lowerNode(untyped);
    // The same fixture is used throughout, so the one report is still that of the nameless
    // function: the exception left none, and the untyped definition adds neither an error nor a
    // missing-return report.
    EXPECT_EQ(l.report().size(), 1u);
    ASSERT_TRUE(l.scopes.global->getFunction("u", ""));
    EXPECT_EQ(l.scopes.global->getFunction("u", "")->returnType, VarType::Void);
}

}  // namespace
}  // namespace tarvek
