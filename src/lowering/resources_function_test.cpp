// The function table of a scope and the function record.

#include "lowering/resources_function.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/scopes_fixture.hpp"

namespace tarvek {
namespace {

using testing::Compilation;
using testing::resourcesError;
using Lines = std::vector<std::string>;

// The records are built directly and are not entered in a function table, so one scope can serve
// every case without running into the duplicate check.
TEST(FunctionTable, ArgumentStringsMatchWithVarConstAndCvarAsOneKind) {
    struct Case {
        const char* own;
        const char* given;
        bool match;
    };
    // Matching is one-sided: an own string without parameters accepts whatever is given, but an
    // empty given string does not match "(var)". Var, const and cvar are interchangeable at each
    // position, so "(cvar, const)" takes "(var, var)", while string and wave stand apart from
    // them. The last case shows that the separator counts: "(varvar)" is one word, not two vars.
    const Case cases[] = {
        {"", "(string, wave)", true},  // no parameters: matches everything
        {"()", "(var)", true},
        {"(var)", "(const)", true},
        {"(var)", "(cvar)", true},
        {"(cvar, const)", "(var, var)", true},
        {"(var)", "(string)", false},
        {"(wave)", "(var)", false},
        {"(var)", "(var, var)", false},
        {"(var)", "", false},
        {"(string, wave)", "(string, wave)", true},
        {"(const, var)", "(const, string)", false},
        {"(string, var)", "(var, string)", false},
        {"(var, var)", "(varvar)", false},
    };
    Compilation c;
    for (const Case& test : cases) {
        const Resources::Function function("f", test.own, VarType::Void, c.global);
        EXPECT_EQ(function.sameArgString(test.given), test.match) << test.own << " " << test.given;
        EXPECT_EQ(function.isSame("f", test.given), test.match);
        EXPECT_FALSE(function.isSame("g", test.given));
    }
}

TEST(FunctionTable, LookupsClimbTheScopesAndKeepDefinitionOrder) {
    Compilation c;
    const auto inner = c.global->createSubScope("block");
    // Defined before the inner f, yet listed after it by getPossibleFunctions, because distance
    // comes before time of definition.
    const auto outerF = c.global->addFunction("f", "(string)", VarType::Void);
    const auto innerF = inner->addFunction("f", "(var)", VarType::Var);
    c.global->addFunction("f", "(wave)", VarType::Void);
    c.global->addFunction("g", "", VarType::Void);

    // "(const)" matches the inner "(var)", so the climb ends there. "(string)" does not, and the
    // lookup goes on to the global scope: an inner function does not hide the overloads it fails
    // to match.
    EXPECT_EQ(inner->getFunction("f", "(const)"), innerF);
    EXPECT_EQ(inner->getFunction("f", "(string)"), outerF);
    EXPECT_EQ(c.global->getFunction("f", "(var)"), nullptr);
    // For functionExists an empty string asks about the name alone. Under the matching rule by
    // itself "(var)" would refuse it.
    EXPECT_TRUE(inner->functionExists("f", ""));
    EXPECT_TRUE(inner->functionExists("f", "(string)"));
    EXPECT_FALSE(inner->functionExists("f", "(var, var)"));
    EXPECT_FALSE(inner->functionExists("h", ""));
    EXPECT_TRUE(inner->functionExistsInScope("f", "(var)"));
    EXPECT_FALSE(inner->functionExistsInScope("f", "(string)"));
    EXPECT_EQ(inner->getPossibleFunctions("f"), (Lines{"f(var)", "f(string)", "f(wave)"}));
    EXPECT_EQ(c.global->getFunction("g", "(string, var)")->name, "g");
    // The function scope hangs below the defining scope and returns its type.
    EXPECT_EQ(innerF->scope->parent.lock(), inner);
    EXPECT_EQ(innerF->scope->name, "f");
    EXPECT_EQ(innerF->scope->getReturnType(), VarType::Var);
}

TEST(FunctionTable, DuplicatesAreRefusedUnderTheMatchingRule) {
    Compilation c;
    c.global->addFunction("f", "", VarType::Void);
    // The existing record's string is tested against the new one. The f without parameters already
    // accepts "(var)", so the new overload is refused.
    EXPECT_EQ(resourcesError([&] { c.global->addFunction("f", "(var)", VarType::Void); }),
              "tried to define 'f' but it is already defined");
    Compilation reversed;
    reversed.global->addFunction("f", "(var)", VarType::Void);
    // In this order the definition passes, since "(var)" does not match an empty string.
    reversed.global->addFunction("f", "", VarType::Void);
    // Both records match "(const)" now, and the one defined first wins.
    EXPECT_EQ(reversed.global->getFunction("f", "(const)")->argString, "(var)");
    EXPECT_EQ(resourcesError([&] { reversed.global->addFunction("f", "(cvar)", VarType::Void); }),
              "tried to define 'f' but it is already defined");
    // A function of an enclosing scope may be defined again below.
    reversed.global->createSubScope("b")->addFunction("f", "(var)", VarType::Void);
    // A scope on the stack is owned by no shared_ptr, and addFunction needs such an owner, so it
    // throws rather than create a function without a usable parent link.
    Resources loose("loose", {});
    EXPECT_THROW(loose.addFunction("f", "", VarType::Void), std::bad_weak_ptr);
}

TEST(FunctionTable, ManyFunctionsAreFoundWithoutScanning) {
    Compilation c;
    for (int i = 0; i < 2000; ++i) {
        c.global->addFunction(testing::numberedName("f", i), "(var)", VarType::Void);
    }
    // This record goes straight into the list and bypasses addFunction. Lookups must notice it all
    // the same, so a faster way to find names may not rely on addFunction alone.
    c.global->functions.push_back(
        std::make_shared<Resources::Function>("late", "", VarType::Void, c.global));
    EXPECT_EQ(c.global->getFunction("f1234", "(const)")->name, "f1234");
    EXPECT_TRUE(c.global->functionExists("late", ""));
    EXPECT_FALSE(c.global->functionExists("f2000", ""));
}

// A lookup under thousands of nested blocks passes over the scopes without
// functions, yet finds a function added to one of them after the deep
// scopes were made, and follows a scope moved under another parent.
TEST(FunctionTable, LookupsFromDeepScopesSeeEveryFunctionAbove) {
    Compilation c;
    c.global->addFunction("f", "(var)", VarType::Void);
    // chain[i] lies i levels below the global scope, which is chain[0]; the leaf is chain[3000].
    std::vector<std::shared_ptr<Resources>> chain{c.global};
    for (int i = 0; i < 3000; ++i) {
        chain.push_back(chain.back()->createSubScope("b"));
    }
    const auto& leaf = chain.back();
    EXPECT_TRUE(leaf->functionExists("f", ""));
    EXPECT_NE(leaf->getFunction("f", "(const)"), nullptr);
    // This miss is asked for before g exists. If a lookup kept the answer, or a list of scopes
    // worth visiting, without renewing it, the checks after the next definition would fail.
    EXPECT_FALSE(leaf->functionExists("g", ""));

    const auto middleG = chain[1500]->addFunction("g", "", VarType::Void);
    EXPECT_EQ(leaf->getFunction("g", "(var)"), middleG);
    EXPECT_EQ(leaf->createSubScope("later")->getFunction("g", ""), middleG);
    EXPECT_EQ(chain[1499]->getFunction("g", ""), nullptr);
    EXPECT_EQ(leaf->getPossibleFunctions("f"), Lines{"f(var)"});

    const auto elsewhere = c.global->createSubScope("other");
    const auto otherH = elsewhere->addFunction("h", "", VarType::Void);
    const auto moved = chain[10]->createSubScope("moved");
    EXPECT_FALSE(moved->functionExists("h", ""));
    // After the move the path is moved, other, global. That brings h into reach and leaves f
    // visible through the global scope.
    moved->updateParent(elsewhere);
    EXPECT_EQ(moved->getFunction("h", ""), otherH);
    EXPECT_FALSE(moved->functionExists("g", ""));
    EXPECT_TRUE(moved->functionExists("f", ""));
}

// A call among hundreds of overloads of one name finds the one of its width
// and kinds; each candidate costs no more than a comparison of counts unless
// the widths agree.
TEST(FunctionTable, WideOverloadsAreToldApartByWidthAndKind) {
    Compilation c;
    const auto typeString = [](int width, const char* kind) {
        std::string text = "(";
        for (int i = 0; i < width; ++i) {
            text += i == 0 ? "" : ", ";
            text += kind;
        }
        return text + ")";
    };
    std::vector<std::shared_ptr<Resources::Function>> byWidth;
    for (int width = 1; width <= 300; ++width) {
        // Each width is a new overload, so none is a duplicate. Width 1 lands at index 0, which is
        // why the checks below use width - 1.
        byWidth.push_back(c.global->addFunction("f", typeString(width, "const"), VarType::Const));
    }
    // Same width as the last const overload, but of another kind, so it is accepted beside it.
    const auto wave = c.global->addFunction("f", typeString(300, "wave"), VarType::Const);
    const auto inner = c.global->createSubScope("block");
    for (const int width : {1, 2, 150, 300}) {
        EXPECT_EQ(inner->getFunction("f", typeString(width, "cvar")), byWidth[width - 1]) << width;
        EXPECT_EQ(inner->getFunction("f", typeString(width, "var")), byWidth[width - 1]) << width;
    }
    EXPECT_EQ(inner->getFunction("f", typeString(300, "wave")), wave);
    EXPECT_EQ(inner->getFunction("f", typeString(301, "const")), nullptr);
    EXPECT_FALSE(c.global->functionExistsInScope("f", typeString(300, "string")));
    EXPECT_TRUE(c.global->functionExistsInScope("f", typeString(299, "cvar")));
}

TEST(FunctionRecord, ParametersAreDeclaredInTheFunctionScopeAndRecorded) {
    Compilation c;
    const auto f = c.global->addFunction("f", "(var, string, const, wave, cvar)", VarType::Void);
    f->addArgument("a", VarType::Var);
    f->addArgument("s", VarType::String);
    f->addArgument("c", VarType::Const);
    f->addArgument("w", VarType::Wave);
    f->addArgument("k", VarType::CVar);
    ASSERT_EQ(f->args.size(), 5u);
    for (const auto& record : f->args) {
        EXPECT_EQ(record.subType, VarSubType::None) << record.name;
        EXPECT_FALSE(record.reg.isValid()) << record.name;
        EXPECT_TRUE(record.set) << record.name;
        // A var parameter is marked set instead (the scope keeps no subtype
        // for vars).
        EXPECT_EQ(f->scope->getVariableSubType(record.name),
                  record.type == VarType::Var ? VarSubType::None : VarSubType::Arg)
            << record.name;
        EXPECT_TRUE(f->scope->constIsSet(record.name)) << record.name;
    }
    EXPECT_EQ(resourcesError([&] { f->addArgument("a", VarType::Const); }),
              "tried to define 'a' but it is already defined");
    EXPECT_EQ(resourcesError([&] { f->addArgument("v", VarType::Void); }),
              "invalid argument type void in function 'f'; expects argument 'v' to be const, "
              "cvar, string, wave or var");
    EXPECT_EQ(f->args.size(), 5u);

    const auto g = c.global->addFunction("g", "(var)", VarType::Const);
    // The return type decides here: the same var parameter is accepted for h below, which returns
    // var.
    EXPECT_EQ(resourcesError([&] { g->addArgument("a", VarType::Var); }),
              "function 'g' can't have a var argument with a const return value");
    EXPECT_TRUE(g->args.empty());
    c.global->addFunction("h", "(var)", VarType::Var)->addArgument("a", VarType::Var);
}

TEST(FunctionRecord, EachCallGetsAFreshScopeThatKeepsOnlyParametersAndReturnData) {
    Compilation c;
    const auto f = c.global->addFunction("f", "(const)", VarType::Var);
    f->addArgument("p", VarType::Const);
    // Declared straight in the scope and not through addArgument, so args knows nothing of it and
    // the reset drops it.
    f->scope->addCvar("local", 1.0, VarSubType::None);
    f->scope->returnValue = Value(3.0);
    f->scope->returnReg = AsmRegister(9);
    const auto first = f->scope;
    f->resetScope();
    const auto second = f->scope;
    EXPECT_NE(first, second);
    // A scope made by resetScope carries the argument string in its name; the one made with the
    // record is called plain "f".
    EXPECT_EQ(second->name, "f(const)");
    EXPECT_EQ(second->parent.lock(), c.global);
    EXPECT_EQ(second->getReturnType(), VarType::Var);
    EXPECT_EQ(second->returnValue.toDouble(), 3.0);
    EXPECT_EQ(second->returnReg, AsmRegister(9));
    ASSERT_EQ(second->variables().size(), 1u);
    EXPECT_EQ(second->variables()[0].name, "p");
    EXPECT_FALSE(second->variableExists("local"));
    // The old scope lives on for whoever holds it.
    EXPECT_TRUE(first->variableExists("local"));
    // The 5 is written into the scope, not into args. The next reset declares p again from args,
    // so it reads 0 and no value leaks from one call into the next.
    second->updateConst("p", 5.0, VarSubType::None, true);
    f->resetScope();
    EXPECT_EQ(f->scope->readConst("p", EDirection::eIN).value.toDouble(), 0.0);
}

TEST(FunctionRecord, BodiesAreCopiedOnceAndHandedOutAsCopies) {
    Compilation c;
    const auto f = c.global->addFunction("f", "", VarType::Void);
    EXPECT_FALSE(f->getBody());
    const TeskVariable body(EValueCategory::eNOVALUECATEGORY, 3, EDirection::eIN, VarType::NoType,
                            "x");
    f->addBody(body);
    const auto copy = f->getBody();
    ASSERT_TRUE(copy);
    // getBody hands out a new object, so a caller may change its copy without touching the stored
    // body.
    EXPECT_NE(copy.get(), f->body.get());
    // The cast to a reference throws if the copy lost its concrete type, so this checks for a full
    // clone and not just a base object.
    EXPECT_EQ(dynamic_cast<const TeskVariable&>(*copy).name, "x");
}

}  // namespace
}  // namespace tarvek
