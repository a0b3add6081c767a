#include "lowering/resources.hpp"

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/resources_function.hpp"
#include "lowering/scopes_fixture.hpp"

namespace tarvek {
namespace {

using testing::Compilation;
using testing::resourcesError;
using State = Resources::State;
constexpr EDirection kIn = EDirection::eIN;
constexpr EDirection kOut = EDirection::eOUT;

TEST(ResourcesTest, ChildScopesAreNamedAfterTheirAncestorsAndShareTheStaticScope) {
    Compilation c;
    const auto loop = c.global->createSubScope("for");
    const auto branch = loop->createSubScope("if");
    EXPECT_EQ(loop->name, "global:for");
    EXPECT_EQ(branch->name, "global:for:if");
    EXPECT_EQ(branch->parent.lock(), loop);
    ASSERT_EQ(c.global->children.size(), 1u);
    EXPECT_EQ(c.global->children[0], loop);
    EXPECT_EQ(branch->staticResources, c.statics);
    EXPECT_EQ(c.statics->name, "static");
    EXPECT_EQ(c.global->name, "global");
    EXPECT_EQ(c.statics->staticResources, nullptr);

    // No shared_ptr owns this object, so it cannot give a child a link back to itself, and
    // creating one throws.
    Resources unowned("loose", {});
    EXPECT_THROW(unowned.createSubScope("x"), std::bad_weak_ptr);
}

TEST(ResourcesTest, InnerDeclarationsShadowOuterOnesButNotInTheSameScope) {
    Compilation c;
    const auto child = c.global->createSubScope("if");
    c.global->addConst("x", 1, VarSubType::None);
    child->addConst("x", 2, VarSubType::None);
    EXPECT_TRUE(child->readConst("x", kIn).value == Value(2.0));
    EXPECT_TRUE(c.global->readConst("x", kIn).value == Value(1.0));

    // The name alone is compared, so a cvar clashes with the const x.
    EXPECT_EQ(resourcesError([&] { c.global->addCvar("x", 3, VarSubType::None); }),
              "tried to define 'x' but it is already defined");
    // The cast gives both entries the same pointer type, which the braced list needs.
    for (const auto& scope : {std::static_pointer_cast<Resources>(c.global), child}) {
        EXPECT_EQ(resourcesError([&] { scope->addConst("M_PI", VarSubType::None); }),
                  "tried to define 'M_PI' but it is already defined");
    }
    // A failed declaration adds nothing and takes no register.
    const int before = c.global->regNumber;
    // The duplicate check has to come before a register is drawn, or a refused var would leave a
    // gap in the numbering.
    EXPECT_EQ(resourcesError([&] { c.global->addVar("x", VarSubType::None); }),
              "tried to define 'x' but it is already defined");
    EXPECT_EQ(c.global->regNumber, before);
    EXPECT_EQ(c.global->variables().size(), 1u);

    // M_PI lives in the static scope and still counts as present in the child, which matches the
    // refusal to declare it again. An x of the parent does not count.
    EXPECT_TRUE(child->variableExistsInScope("M_PI"));
    EXPECT_FALSE(c.global->createSubScope("b")->variableExistsInScope("x"));
    EXPECT_TRUE(c.global->createSubScope("b")->variableExists("x"));
}

TEST(ResourcesTest, DeclarationsStoreTheirKindValueRegisterAndSetFlag) {
    struct Case {
        const char* name;
        std::function<void(Resources&)> declare;
        VarType type;
        VarSubType subType;
        Value value;
        bool hasRegister;
        bool set;
    };
    // Only vars draw a register when declared, and they drop the given subtype: v asks for Bool
    // and keeps None. A declaration without a value is unset unless it is marked Arg. The wave wn
    // is the exception and counts as set at once.
    const std::vector<Case> cases = {
        {"v", [](Resources& s) { s.addVar("v", VarSubType::Bool); }, VarType::Var, VarSubType::None,
         Value(0), true, false},
        {"va", [](Resources& s) { s.addVar("va", VarSubType::Arg); }, VarType::Var,
         VarSubType::None, Value(0), true, true},
        {"s", [](Resources& s) { s.addString("s", std::string("text")); }, VarType::String,
         VarSubType::None, Value("text"), false, true},
        {"sn", [](Resources& s) { s.addString("sn", VarSubType::None); }, VarType::String,
         VarSubType::None, Value(""), false, false},
        {"sa", [](Resources& s) { s.addString("sa", VarSubType::Arg); }, VarType::String,
         VarSubType::Arg, Value(""), false, true},
        {"w", [](Resources& s) { s.addWave("w", std::string("wave1")); }, VarType::Wave,
         VarSubType::None, Value("wave1"), false, true},
        {"wn", [](Resources& s) { s.addWave("wn", VarSubType::None); }, VarType::Wave,
         VarSubType::None, Value(""), false, true},
        {"c", [](Resources& s) { s.addConst("c", 2.5, VarSubType::Bool); }, VarType::Const,
         VarSubType::Bool, Value(2.5), false, true},
        {"cn", [](Resources& s) { s.addConst("cn", VarSubType::None); }, VarType::Const,
         VarSubType::None, Value(0), false, false},
        {"cv", [](Resources& s) { s.addCvar("cv", -1, VarSubType::None); }, VarType::CVar,
         VarSubType::None, Value(-1.0), false, true},
        {"cva", [](Resources& s) { s.addCvar("cva", VarSubType::Arg); }, VarType::CVar,
         VarSubType::Arg, Value(0), false, true},
    };
    Compilation c;
    for (const auto& k : cases) {
        k.declare(*c.global);
        const Resources::Variable& v = c.global->variables().back();
        SCOPED_TRACE(k.name);
        EXPECT_EQ(v.name, k.name);
        EXPECT_EQ(v.type, k.type);
        EXPECT_EQ(v.subType, k.subType);
        // The type is compared by itself, so the result does not hang on how == treats values of
        // different types.
        EXPECT_EQ(v.value.type, k.value.type);
        EXPECT_TRUE(v.value == k.value);
        EXPECT_EQ(v.reg.isValid(), k.hasRegister);
        EXPECT_EQ(v.set, k.set);
        EXPECT_FALSE(v.touched);
    }
    EXPECT_EQ(c.global->getRegister("v"), 1);
    EXPECT_EQ(c.global->getRegister("va"), 2);
}

TEST(ResourcesTest, FailuresCarryTheirCatalogueTexts) {
    Compilation c;
    auto& g = *c.global;
    g.addString("s", std::string("x"));
    g.addConst("c", 1, VarSubType::None);
    g.addWave("w", std::string("w1"));
    g.addCvar("cv", 1, VarSubType::None);
    // v and su stay unset for the cases below, while va counts as set because it is an argument.
    g.addVar("v", VarSubType::None);
    g.addVar("va", VarSubType::Arg);
    g.addString("su", VarSubType::None);

    // A mismatch is worded with "write" by readConst and readCvar and with "read" by readString
    // and readWave, and readCvar alone prints CVAR in capitals. An undeclared name is "unknown" to
    // the two type queries and "uninitialized" elsewhere, the same text as for a symbol that is
    // declared but unset. The comparison is exact, so a changed word fails here.
    const struct {
        const char* what;
        std::function<void()> action;
        const char* text;
    } cases[] = {
        {"readConst of a string", [&] { g.readConst("s", kIn); },
         "type mismatch, can't write const to string"},
        {"readString of a const", [&] { g.readString("c", kIn); },
         "type mismatch, can't read const as string"},
        {"readWave of a cvar", [&] { g.readWave("cv", kIn); },
         "type mismatch, can't read cvar as wave"},
        {"readCvar of a wave", [&] { g.readCvar("w", kIn); },
         "type mismatch, can't write CVAR to wave"},
        {"updateVar of a const", [&] { g.updateVar("c"); },
         "type mismatch, can't write var to const"},
        {"updateString of a wave", [&] { g.updateString("w", "t", VarSubType::None); },
         "type mismatch, can't write string to wave"},
        {"updateWave of a string", [&] { g.updateWave("s", "t", VarSubType::None); },
         "type mismatch, can't write wave to string"},
        {"updateConst of a cvar", [&] { g.updateConst("cv", 1, VarSubType::None, false); },
         "type mismatch, can't write const to cvar"},
        {"updateCvar of a var", [&] { g.updateCvar("v", 1, VarSubType::None); },
         "type mismatch, can't write cvar to var"},
        {"readConst undeclared", [&] { g.readConst("nope", kIn); },
         "tried to access uninitialized variable 'nope'"},
        {"getVariableType undeclared", [&] { g.getVariableType("nope"); },
         "tried to access unknown variable 'nope'"},
        {"getVariableSubType undeclared", [&] { g.getVariableSubType("nope"); },
         "tried to access unknown variable 'nope'"},
        {"constIsSet undeclared", [&] { g.constIsSet("nope"); },
         "tried to access uninitialized variable 'nope'"},
        {"getRegister undeclared", [&] { g.getRegister("nope"); },
         "tried to access uninitialized variable 'nope'"},
        {"updateVar undeclared", [&] { g.updateVar("nope"); },
         "tried to access uninitialized variable 'nope'"},
        {"updateCvar undeclared", [&] { g.updateCvar("nope", 1, VarSubType::None); },
         "tried to access uninitialized variable 'nope'"},
        {"checkVar of an unset var", [&] { g.checkVar("v"); },
         "tried to access uninitialized variable 'v'"},
        {"checkVar of a string", [&] { g.checkVar("s"); },
         "type mismatch, can't read string as var"},
        {"readString of an unset string out", [&] { g.readString("su", kOut); },
         "tried to access uninitialized variable 'su'"},
        {"reassigning a const", [&] { g.updateConst("c", 2, VarSubType::None, false); },
         "tried to modify const value"},
        {"reassigning a predefined constant",
         [&] { g.updateConst("M_PI", 3, VarSubType::None, false); }, "tried to modify const value"},
        {"return value outside a function", [&] { g.getReturnValue(); },
         "return statement not in a function"},
    };
    // All actions share one scope, so a refused action must leave it as it was for the cases after
    // it.
    for (const auto& k : cases) {
        EXPECT_EQ(resourcesError(k.action), k.text) << k.what;
    }
    EXPECT_EQ(resourcesError([&] { g.checkVar("va"); }), "<none>");
    EXPECT_EQ(g.getVariableType("M_PI"), VarType::Const);
    EXPECT_EQ(g.getVariableSubType("true"), VarSubType::Bool);
    // A failed assignment keeps the symbol as it was.
    EXPECT_TRUE(g.readConst("c", kIn).value == Value(1.0));
}

TEST(ResourcesTest, UnsetSymbolsReadOnlyInward) {
    Compilation c;
    // Neither has a value. a is marked Arg and so counts as set, which is the whole difference
    // between the two outcomes for kOut below.
    c.global->addConst("k", VarSubType::None);
    c.global->addConst("a", VarSubType::Arg);
    // An unset const reads as 0 without a register instead of failing, so the caller must ask
    // constIsSet to tell it from a real 0.
    const EvalResultValue k = c.global->readConst("k", kIn);
    EXPECT_EQ(k.type, VarType::Const);
    EXPECT_TRUE(k.value == Value(0));
    EXPECT_FALSE(k.reg.isValid());
    EXPECT_EQ(resourcesError([&] { c.global->readConst("k", kOut); }),
              "tried to access uninitialized variable 'k'");
    EXPECT_EQ(resourcesError([&] { c.global->readConst("a", kOut); }), "<none>");
    EXPECT_FALSE(c.global->constIsSet("k"));

    // The first assignment passes with false as the last argument, because the const has no value
    // yet; it also sets the subtype.
    c.global->updateConst("k", 4, VarSubType::Bool, false);
    EXPECT_TRUE(c.global->constIsSet("k"));
    const EvalResultValue set = c.global->readConst("k", EDirection::eINOUT);
    EXPECT_TRUE(set.value == Value(4.0));
    EXPECT_EQ(set.subType, VarSubType::Bool);
    // The last argument true lets a set const be overwritten; with false the same call ends in
    // "tried to modify const value".
    c.global->updateConst("k", 5, VarSubType::None, true);
    EXPECT_TRUE(c.global->readConst("k", kIn).value == Value(5.0));
}

TEST(ResourcesTest, StateIsSticky) {
    // The first state other than None is kept as it is, and any later call turns it into
    // LoopedBranch, even one with None or with the same state. Branch then None therefore gives
    // LoopedBranch.
    const struct {
        State first;
        State second;
        State result;
    } cases[] = {
        {State::None, State::Loop, State::Loop},
        {State::Loop, State::Loop, State::LoopedBranch},
        {State::Branch, State::None, State::LoopedBranch},
        {State::Loop, State::Branch, State::LoopedBranch},
        {State::None, State::None, State::None},
    };
    for (const auto& k : cases) {
        Resources scope("s", {});
        scope.setState(k.first);
        scope.setState(k.second);
        EXPECT_EQ(scope.state, k.result)
            << static_cast<int>(k.first) << " then " << static_cast<int>(k.second);
    }
}

TEST(ResourcesTest, CompileTimeSymbolsCannotChangeInsideRunTimeBlocks) {
    Compilation c;
    c.global->addString("outer", std::string("a"));
    const auto loop = c.global->createSubScope("while");
    loop->setState(State::Loop);
    loop->addString("marked", std::string("b"));
    const auto body = loop->createSubScope("body");
    body->addString("inner", std::string("c"));

    const std::string refused =
        "can't modify a string variable depending on a var or inside of a repeat loop";
    // An assignment is refused when a marked scope lies on the way from the assigning scope to the
    // declaring one, the declaring one included. For outer the path body, while, global passes the
    // marked loop; marked is declared in the loop itself; inner is found in body before any mark
    // is met.
    EXPECT_EQ(resourcesError([&] { body->updateString("outer", "x", VarSubType::None); }), refused);
    EXPECT_EQ(resourcesError([&] { body->updateString("marked", "x", VarSubType::None); }),
              refused);
    EXPECT_EQ(resourcesError([&] { body->updateString("inner", "x", VarSubType::None); }),
              "<none>");
    EXPECT_EQ(body->readString("inner", kIn).value.toString(), "x");
    // This test comes before the one for set consts, as the text shows: outside the loop the same
    // call reports "tried to modify const value".
    EXPECT_EQ(resourcesError([&] { body->updateConst("M_PI", 1, VarSubType::None, false); }),
              "can't modify a const variable depending on a var or inside of a repeat loop");
    // A name that is not found lets the walk run up to the root, so the answer depends on any mark
    // on the way: body passes the loop, the global scope has none above it.
    EXPECT_TRUE(body->variableDependsOnVar("undeclared"));
    EXPECT_FALSE(c.global->variableDependsOnVar("undeclared"));
    EXPECT_EQ(body->readString("outer", kIn).value.toString(), "a");
}

TEST(ResourcesTest, DryRunLookupsMarkSymbolsSoAssignmentsKeepTheirValues) {
    Compilation c;
    c.global->addCvar("n", 1, VarSubType::None);
    const auto trial = c.global->createSubScope("repeat");
    const auto inner = trial->createSubScope("body");

    // The flag sits on the scope in the middle, neither where the assignment is made nor where n
    // is declared. Passing through it is enough.
    trial->dryRun = true;
    inner->updateCvar("n", 7, VarSubType::Bool);  // looked up through the dry scope
    const Resources::Variable* n = &c.global->variables()[0];
    EXPECT_TRUE(n->touched);
    EXPECT_TRUE(n->set);
    // The assignment is accepted without an error but stores nothing: neither the 7 nor the Bool
    // subtype.
    EXPECT_TRUE(n->value == Value(1.0));
    EXPECT_EQ(n->subType, VarSubType::None);

    trial->dryRun = false;
    inner->updateCvar("n", 7, VarSubType::Bool);  // an ordinary lookup clears the mark
    EXPECT_FALSE(n->touched);
    EXPECT_TRUE(n->value == Value(7.0));
    EXPECT_EQ(n->subType, VarSubType::Bool);

    // The declaring scope's own flag counts as well.
    c.global->dryRun = true;
    // getVariable alone sets or clears the mark, so touched reflects the latest lookup by name and
    // says nothing about earlier ones.
    EXPECT_TRUE(inner->getVariable("n")->touched);
    c.global->dryRun = false;
    EXPECT_FALSE(inner->getVariable("n")->touched);
}

TEST(ResourcesTest, ReturnValuesTravelUpToTheFunctionScope) {
    Compilation c;
    auto function = std::make_shared<Resources::Function>("f", "(var)", VarType::Var, c.global);
    const auto& f = function->scope;
    EXPECT_EQ(f->name, "f");
    EXPECT_EQ(f->returnType, VarType::Var);
    const auto branch = f->createSubScope("if");
    const auto leaf = branch->createSubScope("for");

    EXPECT_EQ(leaf->getReturnType(), VarType::Var);
    leaf->setReturnValue(2.0);
    for (const auto& scope : {leaf, branch, f}) {
        EXPECT_TRUE(scope->returnValue == Value(2.0)) << scope->name;
    }
    // The climb stops at the first dry scope. leaf takes the 3, while branch and the function
    // scope above it keep the 2.
    branch->dryRun = true;
    leaf->setReturnValue(Value(3));
    EXPECT_TRUE(leaf->returnValue == Value(3));
    EXPECT_TRUE(branch->returnValue == Value(2.0));
    EXPECT_TRUE(f->getReturnValue() == Value(2.0));

    leaf->setReturnReg(9);  // not held back by the dry run
    EXPECT_EQ(f->getReturnReg(), 9);
    EXPECT_EQ(branch->returnReg, AsmRegister(9));
    EXPECT_EQ(leaf->getReturnReg(), 9);

    // Without an enclosing function scope nothing is stored.
    const auto top = c.global->createSubScope("if");
    EXPECT_EQ(resourcesError([&] { top->setReturnValue(1.0); }),
              "return statement not in a function");
    EXPECT_EQ(resourcesError([&] { top->setReturnReg(4); }), "return statement not in a function");
    EXPECT_EQ(resourcesError([&] { top->getReturnType(); }), "return statement not in a function");
    // The enclosing function must be found before the first store, otherwise top would keep a
    // value from the failed call.
    EXPECT_TRUE(top->returnValue == Value(0));
    EXPECT_EQ(top->returnReg, AsmRegister(0));
}

TEST(ResourcesTest, RegistersAndLabelsComeFromTheCompilationsCounters) {
    Compilation c;
    const auto child = c.global->createSubScope("for");
    // Labels share one counter across scopes and prefixes, hence 0 and then 1. An empty prefix
    // becomes "label".
    EXPECT_EQ(child->newLabel(""), "label0");
    EXPECT_EQ(c.global->newLabel("end"), "end1");
    EXPECT_EQ(child->getRegisterNumber(), 1);

    child->addConst("k", 1, VarSubType::None);
    const int k = child->getRegister("k");
    // A const draws its register on the first request and keeps it: 1 is already gone, so k gets 2
    // and the second request returns 2 again.
    EXPECT_EQ(k, 2);
    EXPECT_EQ(child->getRegister("k"), k);
    child->addVar("v", VarSubType::None);
    EXPECT_EQ(child->getRegister("v"), 3);
    EXPECT_EQ(c.global->regNumber, 4);
    // Predefined constants get a register on first use too.
    EXPECT_EQ(child->getRegister("M_PI"), 4);
    EXPECT_EQ(c.global->getRegister("M_PI"), 4);

    // Every scope reaches its compilation's global scope (and so its random
    // engine).
    EXPECT_EQ(&child->createSubScope("if")->globalResources(), c.global.get());
    EXPECT_EQ(&c.global->globalResources(), c.global.get());

    // A scope outside any compilation has no counters to draw from.
    const auto loose = std::make_shared<Resources>("loose", std::weak_ptr<Resources>());
    EXPECT_EQ(resourcesError([&] { loose->newLabel("x"); }),
              "Internal compiler exception, scope 'loose' belongs to no compilation");
}

TEST(ResourcesTest, SymbolReferencesStayValidAsTheScopeGrows) {
    Compilation c;
    c.global->addCvar("first", 1, VarSubType::None);
    // This pointer is held across all the insertions below, so the container must not move its
    // elements when it grows.
    Resources::Variable* first = c.global->getVariable("first");
    for (int i = 0; i < 5000; ++i) {
        c.global->addConst(testing::numberedName("k", i), i, VarSubType::None);
    }
    EXPECT_EQ(c.global->getVariable("first"), first);
    c.global->updateCvar("first", 9, VarSubType::None);
    // The update by name shows through the held pointer, which proves that it still is the live
    // symbol and not an old copy.
    EXPECT_EQ(first->value.toDouble(), 9.0);
    EXPECT_EQ(c.global->readCvar("first", kIn).value.toDouble(), 9.0);
    for (int i = 0; i < 5000; i += 7) {
        const std::string name = testing::numberedName("k", i);
        ASSERT_EQ(c.global->readConst(name, kIn).value.toDouble(), i) << name;
    }
    EXPECT_EQ(c.global->getVariable("k5000"), nullptr);
    EXPECT_NE(c.global->getVariable("M_PI"), nullptr);
    EXPECT_EQ(c.global->variables()[3].name, "k2");
    EXPECT_EQ(resourcesError([&] { c.global->addVar("k4999", VarSubType::None); }),
              "tried to define 'k4999' but it is already defined");
    Resources::Variable copy = *first;
    EXPECT_EQ(resourcesError([&] { c.global->appendVariable(copy); }),
              "tried to define 'first' but it is already defined");
}

// Scopes nested far deeper than any program's blocks: lookups, the
// dependence test, return values and the release of the tree walk without
// recursion.
TEST(ResourcesTest, DeepScopeChainsNeedNoRecursion) {
    Compilation c;
    auto function = std::make_shared<Resources::Function>("f", "", VarType::Void, c.global);
    function->scope->addConst("top", 1, VarSubType::None);
    std::shared_ptr<Resources> deepest = function->scope;
    for (int i = 0; i < 60000; ++i) {
        // Linked by hand with a fixed name, since createSubScope puts all ancestors' names in
        // front and 60000 levels would make names of growing length.
        auto child = std::make_shared<Resources>("s", deepest);
        deepest->children.push_back(child);
        deepest = child;
    }
    deepest->setState(State::Loop);
    EXPECT_TRUE(deepest->readConst("top", kIn).value == Value(1.0));
    EXPECT_TRUE(deepest->readConst("M_E", kIn).value == Value(2.718281828459045));
    EXPECT_TRUE(deepest->variableDependsOnVar("top"));
    deepest->setReturnValue(5.0);
    EXPECT_TRUE(function->scope->getReturnValue() == Value(5.0));
    EXPECT_EQ(deepest->newLabel("x"), "x0");
    // Dropping this pointer first leaves the chain owned from above only. Releasing the function
    // then frees all 60000 scopes, which could overflow the stack if each destructor ran inside
    // its parent's.
    deepest.reset();
    function.reset();
}

// Walks past more than a few dozen scopes charge the scopes beyond those to
// the compilation; shorter ones cost nothing.
TEST(ResourcesTest, DeepWalksAreChargedToTheCompilation) {
    Compilation c;
    c.global->addConst("top", 1, VarSubType::None);
    const auto counter = c.global->scopeWorkCounter();
    ASSERT_NE(counter, nullptr);
    std::vector<std::shared_ptr<Resources>> chain{c.global};
    for (int i = 0; i < 300; ++i) {
        chain.push_back(chain.back()->createSubScope("b"));
    }
    chain[40]->getVariable("top");
    chain[40]->variableExists("missing");
    EXPECT_EQ(*counter, 0);
    // chain[300] is 300 links below the global scope, and only the steps beyond kFreeLookupSteps
    // are added.
    chain[300]->getVariable("top");
    EXPECT_EQ(*counter, 300 - kFreeLookupSteps);
    // Past the root too, on the way to the static scope.
    chain[300]->variableExists("missing");
    // The search that fails takes one step more, 301 instead of 300, and the charge is added to
    // the earlier one.
    EXPECT_EQ(*counter, (300 - kFreeLookupSteps) + (301 - kFreeLookupSteps));
    EXPECT_EQ(Resources("loose", {}).scopeWorkCounter(), nullptr);
}

// Copies of long strings are charged by their length, the global scope's
// own included; short ones cost nothing.
TEST(ResourcesTest, CopiesOfLongStringsAreChargedToTheCompilation) {
    Compilation c;
    const auto counter = c.global->scopeWorkCounter();
    const auto block = c.global->createSubScope("b");
    c.global->addString("short", std::string(1000, 'x'));
    block->readString("short", kIn);
    EXPECT_EQ(*counter, 0);
    c.global->addString("kilo", std::string(2048, 'x'));
    EXPECT_EQ(*counter, 2048 / kStringBytesPerLookupStep);
    // A string of kLargeStringCopyBytes is charged at its own rate, its length divided by
    // kLargeStringBytesPerLookupStep. The charge lands on the compilation's counter although the
    // call is made on a sub-scope.
    block->updateString("kilo", std::string(kLargeStringCopyBytes, 'y'), VarSubType::None);
    const std::int64_t large = static_cast<std::int64_t>(kLargeStringCopyBytes) /
                               kLargeStringBytesPerLookupStep;
    EXPECT_EQ(*counter, 2048 / kStringBytesPerLookupStep + large);
    EXPECT_EQ(block->readString("kilo", kIn).value.toString().size(), kLargeStringCopyBytes);
    EXPECT_EQ(*counter, 2048 / kStringBytesPerLookupStep + 2 * large);
}

// Finished children go, the last first, unless the compilation keeps them
// for the dump; a child that someone still holds lives on, and so does a
// scope below it.
TEST(ResourcesTest, FinishedChildrenAreReleased) {
    Compilation c;
    const auto first = c.global->createSubScope("a");
    // Held weakly, so the parent's list is the sole owner and expired() shows whether the scope
    // really went.
    std::weak_ptr<Resources> second = c.global->createSubScope("b");
    // Only d is held; its parent c is owned by the global list alone.
    const auto held = c.global->createSubScope("c")->createSubScope("d");
    std::weak_ptr<Resources> third = held->parent;
    c.global->releaseChildrenAfter(1);
    ASSERT_EQ(c.global->children.size(), 1u);
    EXPECT_EQ(c.global->children[0], first);
    EXPECT_TRUE(second.expired());
    EXPECT_TRUE(third.expired());
    // d outlives its parent: the name is its own string with the path already in it, and a lookup
    // ends without an error where the parent link is dead.
    EXPECT_EQ(held->name, "global:c:d");
    EXPECT_EQ(held->getVariable("x"), nullptr);

    // Set on the global scope, the flag also governs releases made on scopes below it, such as
    // first.
    c.global->keepFinishedScopes = true;
    const auto kept = first->createSubScope("e");
    first->releaseChildrenAfter(0);
    EXPECT_EQ(first->children.size(), 1u);
    {
        // The guard acts at the end of its block and drops the children added since it was made,
        // unless the keep flag is set.
        const FinishedScopesRelease release(first.get());
        first->createSubScope("f");
    }
    EXPECT_EQ(first->children.size(), 2u);
    c.global->keepFinishedScopes = false;
    {
        // first holds e and f by now. Those two stay, g and h go, and i goes with h.
        const FinishedScopesRelease release(first.get());
        first->createSubScope("g");
        first->createSubScope("h")->createSubScope("i");
    }
    EXPECT_EQ(first->children.size(), 2u);
}

// A finished block's scope serves the next repetition of the block as a new
// one, but only when nothing of the last repetition stayed in it.
TEST(ResourcesTest, AScopeIsRenewedOnlyWhenNothingStayedInIt) {
    Compilation c;
    auto function = std::make_shared<Resources::Function>("f", "(var)", VarType::Var, c.global);
    const auto body = function->scope->createSubScope("unroll");
    body->setState(State::Loop);
    body->setReturnValue(2.0);
    body->setReturnReg(5);
    body->returnType = VarType::Const;
    body->dryRun = true;
    body->caseMatched = true;
    ASSERT_TRUE(body->renewForRepetition());
    EXPECT_EQ(body->state, State::None);
    EXPECT_EQ(body->returnType, VarType::NoType);
    EXPECT_TRUE(body->returnValue == Value(0));
    EXPECT_EQ(body->returnReg, AsmRegister(0));
    EXPECT_FALSE(body->dryRun);
    EXPECT_FALSE(body->caseMatched);
    EXPECT_EQ(body->name, "f:unroll");
    // The enclosing function keeps what the repetition stored there.
    EXPECT_TRUE(function->scope->returnValue == Value(2.0));

    // Each of these alone is enough to refuse the renewal: a symbol, a function or a child scope.
    const std::function<void(Resources&)> leftovers[] = {
        [](Resources& scope) { scope.addCvar("k", 1, VarSubType::None); },
        [](Resources& scope) { scope.addFunction("g", "", VarType::Void); },
        [](Resources& scope) { scope.createSubScope("if"); },
    };
    for (const auto& leave : leftovers) {
        const auto scope = c.global->createSubScope("unroll");
        leave(*scope);
        scope->setState(State::Branch);
        EXPECT_FALSE(scope->renewForRepetition());
        // A refused renewal changes nothing, so the caller still has the old scope intact and
        // needs a new one.
        EXPECT_EQ(scope->state, State::Branch);
    }
}

TEST(ResourcesTest, AScopeWhoseParentIsGoneBehavesAsARoot) {
    Compilation c;
    auto parent = c.global->createSubScope("f");
    parent->setReturnType(VarType::Var);
    parent->addConst("x", 1, VarSubType::None);
    auto orphan = parent->createSubScope("if");
    // The parent has two owners, the global list and the local pointer. Both must go, or the weak
    // link in orphan would still lead to it.
    c.global->children.clear();
    parent.reset();
    EXPECT_EQ(orphan->getVariable("x"), nullptr);
    // Predefined constants stay in reach because the scope has its own pointer to the static
    // scope.
    EXPECT_NE(orphan->getVariable("M_PI"), nullptr);
    EXPECT_EQ(resourcesError([&] { orphan->getReturnValue(); }),
              "return statement not in a function");
    EXPECT_EQ(orphan->getRegisterNumber(), 1);
}

TEST(ResourcesTest, DumpListsTheHeaderTheSymbolsAfterFalseAndTheFunctions) {
    auto scope = std::make_shared<Resources>("global:for", std::weak_ptr<Resources>());
    scope->setState(State::Loop);
    scope->dryRun = true;
    scope->addConst("hidden", 1, VarSubType::None);
    // The listing starts after the symbol named "false", so hidden, declared earlier, does not
    // appear in the expected text.
    scope->addConst("false", 0, VarSubType::Bool);
    // This scope has no compilation to draw a register from, so the record is appended with
    // register 5 already in it.
    scope->appendVariable(
        {VarType::Var, VarSubType::None, Value(0), AsmRegister(5), "v", true, false});
    scope->addString("s", std::string("text"));
    scope->addConst("c", 0.5, VarSubType::None);
    scope->addWave("w", std::string("w1"));
    // Printed with six significant digits, the default of streams: 1234567 becomes 1.23457e+06.
    scope->addCvar("cv", 1234567, VarSubType::None);
    scope->appendVariable(
        {VarType::Void, VarSubType::None, Value(0), AsmRegister(-1), "o", false, false});
    scope->functions.push_back(
        std::make_shared<Resources::Function>("f", "(var, const)", VarType::Void, scope));
    EXPECT_FALSE(scope->hasMain());

    // The address differs from run to run, so the expected text has to be built from the object
    // itself.
    std::ostringstream address;
    address << static_cast<const void*>(scope.get());
    EXPECT_EQ(scope->toString(), "scope global:for (" + address.str() +
                                     ", Loop L)\n"
                                     "------------------------------------\n"
                                     "v: v(Reg: 5)\n"
                                     "s: s -> text\n"
                                     "c: c -> 0.5\n"
                                     "w: w -> w1\n"
                                     "cv:cv -> 1.23457e+06\n"
                                     "?: o\n"
                                     "f: f(var, const)\n"
                                     "\n");

    // Scopes of a compilation list no symbols: they cannot declare "false".
    Compilation c;
    c.global->addConst("k", 1, VarSubType::None);
    const auto child = c.global->createSubScope("if");
    const auto grandChild = child->createSubScope("for");
    const auto second = c.global->createSubScope("else");
    const auto main = std::make_shared<Resources::Function>("main", "", VarType::Void, c.global);
    c.global->functions.push_back(main);
    EXPECT_TRUE(c.global->hasMain());
    const auto header = [](const Resources& s, const char* state) {
        std::ostringstream out;
        out << "scope " << s.name << " (" << static_cast<const void*>(&s) << ", " << state
            << ")\n------------------------------------\n";
        return out.str();
    };
    // main has an empty argument string and so prints as its bare name.
    EXPECT_EQ(c.global->toString(), header(*c.global, "") + "f: main\n\n");

    std::ostringstream all;
    c.global->printAll(all);
    // Depth first: a child's own children come before its next sibling.
    EXPECT_EQ(all.str(), c.global->toString() + child->toString() + grandChild->toString() +
                             second->toString());
    std::ostringstream below;
    c.global->printScopes(below);
    EXPECT_EQ(below.str(), child->toString() + grandChild->toString() + second->toString());
    std::ostringstream chain;
    grandChild->print(chain);
    // print shows the path from the root down to the scope, so the sibling "else" is not in it.
    EXPECT_EQ(chain.str(), c.global->toString() + child->toString() + grandChild->toString());
}

}  // namespace
}  // namespace tarvek
