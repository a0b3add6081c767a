// The for, while and do-while loops: unrolled on cvar conditions, run-time
// loops with labels and a loop play node otherwise.

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/control_flow.hpp"
#include "lowering/control_flow_fixture.hpp"
#include "lowering/evaluation_depth.hpp"

namespace tarvek {
namespace {

using testing::FlowLowering;
using testing::listing;
using Lines = std::vector<std::string>;

TEST(EvaluateLoops, RunTimeLoops) {
    struct Case {
        const char* program;
        Lines code;
        bool bodyRunsAtLeastOnce;
    };
    const Case cases[] = {
        {"for (;;) {}", {"for0:", "body1:", "placeholder loop", "brz R0, for0", "end2:"}, true},
        {"for (;1;) mark(1);",
         {"for0:", "body1:", "placeholder loop", "wtrigi 1", "brz R0, for0", "end2:"},
         true},
        {"for (;0;) mark(1);",
         {"for0:", "brz R0, end2", "body1:", "placeholder loop", "wtrigi 1", "brz R0, for0",
          "end2:"},
         false},
        {"for (mark(1); x; mark(2)) mark(3);",
         {"wtrigi 1", "for0:", "brz R1, end2", "body1:", "placeholder loop", "wtrigi 3", "wtrigi 2",
          "brz R0, for0", "end2:"},
         false},
        {"while (x) mark(1);",
         {"while0:", "brz R1, end2", "placeholder loop", "loop1:", "wtrigi 1", "brz R0, while0",
          "end2:"},
         false},
        {"while (1) mark(1);",
         {"while0:", "placeholder loop", "loop1:", "wtrigi 1", "brz R0, while0", "end2:"},
         true},
        {"do mark(1); while (x);",
         {"do0:", "wtrigi 1", "while1:", "placeholder loop", "brnz R1, do0", "end2:"},
         true},
        {"do mark(1); while (2);",
         {"do0:", "wtrigi 1", "while1:", "placeholder loop", "brz R0, do0", "end2:"},
         true},
        // A zero const: the body once, no branch back.
        {"do mark(1); while (0);",
         {"do0:", "wtrigi 1", "while1:", "placeholder loop", "end2:"},
         true},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = l.lower(c.program).second;
        EXPECT_TRUE(l.report().empty()) << c.program << ::testing::PrintToString(l.report());
        EXPECT_EQ(listing(result->asmList), c.code) << c.program;
        ASSERT_TRUE(result->node) << c.program;
        EXPECT_EQ(result->node->type, Node::NodeType::loop) << c.program;
        EXPECT_EQ(result->node->loopBodyRunsAtLeastOnce, c.bodyRunsAtLeastOnce) << c.program;
        EXPECT_TRUE(result->values.empty()) << c.program;
        EXPECT_FALSE(result->returned) << c.program;
    }
}

TEST(EvaluateLoops, Texts) {
    struct Case {
        const char* program;
        const char* text;
    };
    const Case cases[] = {
        {"for (;;) {}", "for (; ; )"},
        {"for (cvar i = 0; i < 0; i++) mark(1);", "for (i = 0; i < 0; i++)"},
        {"while (x) {}", "while (x)"},
        {"do {} while (x);", "while (x)"},
        {"cvar k = 0;\ndo {} while (k);", "while (k)"},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = l.lower(c.program).second;
        EXPECT_TRUE(l.report().empty()) << c.program << ::testing::PrintToString(l.report());
        const std::string text = result->text;
        EXPECT_EQ(text.substr(text.size() - std::string(c.text).size()), c.text) << c.program;
    }
}

TEST(EvaluateLoops, UnrolledLoops) {
    struct Case {
        const char* program;
        Lines code;
    };
    const Case cases[] = {
        {"for (cvar i = 0; i < 3; i++) mark(i);", {"wtrigi 0", "wtrigi 1", "wtrigi 2"}},
        // False from the start: nothing, not even the header's code.
        {"for (cvar i = 0; i < 0; i++) mark(1);", {}},
        {"cvar i = 3;\nwhile (i) { mark(i); i--; }",
         {"while0:", "wtrigi 3", "wtrigi 2", "wtrigi 1"}},
        {"cvar i = 0;\nwhile (i) mark(1);", {"while0:"}},
        {"cvar i = 0;\ndo { mark(i); i++; } while (i < 3);",
         {"do0:", "wtrigi 0", "while1:", "wtrigi 1", "wtrigi 2"}},
        {"cvar k = 0;\ndo mark(1); while (k);", {"do0:", "wtrigi 1", "while1:"}},
        // A condition of 0.5 goes on in for and do-while, and ends a while.
        {"cvar h = 0.5;\nfor (; h; h = 0) mark(1);", {"wtrigi 1"}},
        {"cvar h = 0.5;\nwhile (h) { mark(1); h = 0; }", {"while0:"}},
        {"cvar h = 0.5;\ndo { mark(1); h = h - 0.25; } while (h);",
         {"do0:", "wtrigi 1", "while1:", "wtrigi 1"}},
        // The increment's first pass, made before the form is known, leaves
        // no trace: the loop starts from the value before it.
        {"cvar i = 0;\nfor (; i < 3; i++) mark(i);", {"wtrigi 0", "wtrigi 1", "wtrigi 2"}},
        // Loops nest; every iteration has its own scope.
        {"for (cvar i = 0; i < 2; i++) for (cvar j = 0; j < 2; j++) mark(i + j);",
         {"wtrigi 0", "wtrigi 1", "wtrigi 1", "wtrigi 2"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const auto result = l.lower(c.program).second;
        EXPECT_TRUE(l.report().empty()) << c.program << ::testing::PrintToString(l.report());
        EXPECT_EQ(listing(result->asmList), c.code) << c.program;
        EXPECT_FALSE(result->node) << c.program;
    }
}

// Scopes of finished iterations, branches and calls are released as their
// evaluation ends, so memory follows what a program produces, not how often
// its loops ran; a compilation that dumps its scopes keeps them all.
TEST(EvaluateLoops, FinishedScopesAreReleased) {
    const char* program =
        "cvar i;\nfor (i = 0; i < 50; i++) { if (i > 0) { if (1) { mark(i); } } mark(1); }\n"
        "while (i < 52) { i++; }";
    for (const bool keep : {false, true}) {
        FlowLowering l;
        l.scopes.global->keepFinishedScopes = keep;
        std::vector<std::weak_ptr<Resources>> seen;
        l.builtin("mark", [&](const std::vector<EvalResultValue>&) {
            seen.push_back(l.builtins->scopes.back());
            l.builtins->scopes.clear();
            return std::make_shared<EvalResults>();
        });
        l.lower(program);
        EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
        ASSERT_EQ(seen.size(), 99u);
        const auto alive = std::count_if(seen.begin(), seen.end(),
                                         [](const auto& scope) { return !scope.expired(); });
        std::ostringstream dump;
        l.scopes.global->printScopes(dump);
        std::size_t scopes = 0;
        for (std::size_t at = dump.str().find("scope "); at != std::string::npos;
             at = dump.str().find("scope ", at + 1)) {
            ++scopes;
        }
        if (keep) {
            EXPECT_EQ(alive, 99) << "kept";
            // Both loops, 50 + 2 bodies, their 2 x 49 + 50 branch scopes
            // and 99 + 2 call scopes (mark and the while body's i++ has none).
            EXPECT_GT(scopes, 300u);
        } else {
            EXPECT_EQ(alive, 0);
            EXPECT_TRUE(l.scopes.global->children.empty());
            EXPECT_EQ(scopes, 0u);
        }
    }
}

// The iterations of an unrolled loop whose body keeps nothing in its scope
// share one scope; a body that declares gets a new scope every time, so its
// names are declared again without complaint.
TEST(EvaluateLoops, IterationsShareAScopeOnlyWhenNothingStaysInIt) {
    struct Case {
        const char* program;
        std::size_t scopes;
    };
    const Case cases[] = {
        {"for (cvar i = 0; i < 4; i++) { mark(i); }", 1},
        {"cvar i = 0;\nwhile (i < 4) { mark(i); i++; }", 1},
        {"for (cvar i = 0; i < 4; i++) { if (i > 1) { cvar j = i; } mark(i); }", 1},
        // The first body of a do-while is lowered before the loop's form is
        // known, in a scope of its own.
        {"cvar i = 0;\ndo { mark(i); i++; } while (i < 4);", 2},
        {"for (cvar i = 0; i < 4; i++) { cvar k = i; mark(k); }", 4},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        std::vector<std::weak_ptr<Resources>> seen;
        l.builtin("mark", [&](const std::vector<EvalResultValue>& args) {
            seen.push_back(l.builtins->scopes.back());
            l.builtins->scopes.clear();
            auto result = std::make_shared<EvalResults>();
            result->addAssembler(l.commands->wtrigi(args[0].value.toInt()));
            return result;
        });
        const auto result = l.lower(c.program).second;
        EXPECT_TRUE(l.report().empty()) << c.program << ::testing::PrintToString(l.report());
        Lines marks = listing(result->asmList);
        std::erase_if(marks, [](const std::string& line) { return line.back() == ':'; });
        EXPECT_EQ(marks, (Lines{"wtrigi 0", "wtrigi 1", "wtrigi 2", "wtrigi 3"})) << c.program;
        std::vector<std::weak_ptr<Resources>> distinct;
        for (const auto& scope : seen) {
            const auto same = [&scope](const std::weak_ptr<Resources>& other) {
                return !scope.owner_before(other) && !other.owner_before(scope);
            };
            if (std::none_of(distinct.begin(), distinct.end(), same)) {
                distinct.push_back(scope);
            }
        }
        EXPECT_EQ(distinct.size(), c.scopes) << c.program;
    }
}

TEST(EvaluateLoops, RunTimeHeaderPartsAreLoweredOnce) {
    FlowLowering l;
    const Lines code = l.code("cvar c = 0;\nfor (c = 5; x; c = c + 1) mark(c);");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    EXPECT_EQ(code, (Lines{"for0:", "brz R1, end2", "body1:", "placeholder loop", "wtrigi 6",
                           "brz R0, for0", "end2:"}));
    EXPECT_EQ(l.scopes.global->readCvar("c", EDirection::eIN).value.toDouble(), 6.0);
}

TEST(EvaluateLoops, RunTimeBodiesMayNotChangeCompileTimeVariables) {
    const char* const programs[] = {
        "cvar c = 0;\nfor (; x;) {\n  c = 2;\n}",
        "cvar c = 0;\nwhile (x) {\n  c = 2;\n}",
        "cvar c = 0;\ndo {\n  c = 2;\n} while (x);",
    };
    for (const char* program : programs) {
        FlowLowering l;
        l.lower(program);
        EXPECT_EQ(l.report(),
                  Lines{"E 3: can't modify a cvar variable depending on a var or inside "
                        "of a repeat loop"})
            << program;
    }
}

TEST(EvaluateLoops, LoopNodeChain) {
    FlowLowering l;
    const auto result = l.lower("for (play(); x; play()) play();").second;
    ASSERT_TRUE(result->node);
    const auto& loop = result->node;
    // play, label, branch, label, then the loop placeholder.
    ASSERT_EQ(result->asmList[4].node, loop);
    const auto init = loop->loop;
    ASSERT_TRUE(init);
    const auto incr = init->next;
    ASSERT_TRUE(incr);
    const auto body = incr->next;
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->next);
    EXPECT_EQ(init->asmId, loop->asmId);
    EXPECT_EQ(incr->asmId, init->asmId);
    // The body node keeps the id of its own entry.
    EXPECT_EQ(body->asmId, result->asmList[5].id);
    EXPECT_NE(body->asmId, loop->asmId);
    EXPECT_EQ(init->parent.lock(), loop);
    EXPECT_EQ(body->parent.lock(), incr);
}

// An iteration without play node does not cut the chain of the unrolled
// iterations' nodes.
TEST(EvaluateLoops, UnrolledIterationsChainTheirPlayNodes) {
    FlowLowering l;
    const auto result = l.lower("for (cvar i = 0; i < 3; i++) {\n  if (i != 1) play();\n}").second;
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    ASSERT_TRUE(result->node);
    ASSERT_TRUE(result->node->next);
    EXPECT_EQ(result->node->next->parent.lock(), result->node);
    EXPECT_FALSE(result->node->next->next);
    EXPECT_EQ(result->node->next, result->asmList[1].node);
}

TEST(EvaluateLoops, Returns) {
    struct Case {
        const char* statement;
        bool returned;
    };
    const Case cases[] = {
        // A body that may be skipped does not make the loop return.
        {"while (x) { return; }", false},
        {"for (; x;) { return; }", false},
        {"for (;;) { return; }", true},
        {"while (1) { return; }", true},
        {"do { return; } while (x);", true},
        {"for (cvar i = 0; i < 3; i++) { return; }", true},
        {"for (cvar i = 0; i < 0; i++) { return; }", false},
        {"cvar k = 1;\ndo { return; } while (k);", true},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        const Lines code = l.code(std::string("void main() {\n") + c.statement + "\nmark(9);\n}");
        EXPECT_TRUE(l.report().empty()) << c.statement << ::testing::PrintToString(l.report());
        const bool continued = !code.empty() && code.back() == "wtrigi 9";
        EXPECT_EQ(continued, !c.returned) << c.statement;
    }
}

TEST(EvaluateLoops, AReturnEndsTheUnrolling) {
    FlowLowering l;
    const Lines code = l.code(
        "cvar f() {\n"
        "  for (cvar i = 0; i < 5; i++) {\n"
        "    mark(i);\n"
        "    if (i == 2) return i;\n"
        "  }\n"
        "  return 9;\n"
        "}\n"
        "mark(f());\n"
        "cvar g() {\n"
        "  cvar k = 1;\n"
        "  do { mark(7); return 4; } while (k);\n"
        "}\n"
        "mark(g());\n");
    EXPECT_TRUE(l.report().empty()) << ::testing::PrintToString(l.report());
    // The do-while ends after its first body, which returned.
    EXPECT_EQ(code,
              (Lines{"wtrigi 0", "wtrigi 1", "wtrigi 2", "brz R0, ret4", "ret4:", "wtrigi 2",
                     "do13:", "wtrigi 7", "brz R0, ret12", "while14:", "ret12:", "wtrigi 4"}));
}

TEST(EvaluateLoops, IterationLimit) {
    struct Case {
        const char* program;
        std::size_t bodies;
        bool refused;
    };
    // With the limit 3: a for or while loop unrolls 4 iterations freely and
    // stops after 5; a do-while counts from its second body.
    const Case cases[] = {
        {"\nfor (cvar i = 0; i < 4; i++) mark(i);", 4, false},
        {"\nfor (cvar i = 0; i < 5; i++) mark(i);", 5, true},
        {"\nfor (cvar i = 0; i < 100; i++) mark(i);", 5, true},
        {"cvar i = 100;\nwhile (i) { mark(i); i--; }", 5, true},
        {"cvar i = 0;\ndo { mark(i); i++; } while (i < 5);", 5, false},
        {"cvar i = 0;\ndo { mark(i); i++; } while (i < 100);", 6, true},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        l.limit = 3;
        const auto result = l.lower(c.program).second;
        const Lines code = listing(result->asmList);
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(
                      code.begin(), code.end(),
                      [](const std::string& line) { return line.rfind("wtrigi", 0) == 0; })),
                  c.bodies)
            << c.program;
        const Lines expected =
            c.refused ? Lines{"E 2: too many iterations to unroll this loop, use a const variable "
                              "for infinite loop or a var variable for this many iterations"}
                      : Lines{};
        EXPECT_EQ(l.report(), expected) << c.program;
    }
}

// Nested loops multiply their iterations: the program's budget of unrolled
// bodies stops them, once, wherever it runs out.
TEST(EvaluateLoops, UnrollBudgetOfTheProgram) {
    FlowLowering l;
    l.limit = 10;
    FrontendLoweringContext context(l.messages, nullptr, nullptr, nullptr, nullptr, l.limit);
    const std::int64_t budget = flow::unrollBudget(context);
    EXPECT_EQ(budget, 24);
    const auto result =
        l.lower("for (cvar i = 0; i < 10; i++)\n  for (cvar j = 0; j < 10; j++)\n    mark(j);")
            .second;
    EXPECT_EQ(l.report(), Lines{"E 2: " + flow::unrollBudgetMessage(context)});
    EXPECT_LE(result->asmList.size(), static_cast<std::size_t>(budget));
}

// An iteration that reports an error ends the unrolling: a failed step or
// condition would fail again in every iteration and never change the
// loop's course, and a failed body would only repeat its errors.
TEST(EvaluateLoops, AFailedIterationEndsTheUnrolling) {
    struct Case {
        const char* program;
        std::size_t bodies;
    };
    const Case cases[] = {
        {"cvar i;\nfor (i = 0; i < 100; i = m + 1) {\n  mark(i);\n}", 1},
        {"cvar i = 0;\nwhile (i < 100) {\n  mark(i);\n  i = m;\n}", 1},
        {"cvar i = 0;\ndo {\n  mark(i);\n  i = m;\n} while (i < 100);", 2},
        {"for (cvar i = 0; i < 100; i++)\n  for (cvar j = 0; j < 100; j++)\n    mark(m);", 1},
        {"for (cvar i = 0; i < 100; i++)\n  repeat (100)\n    m;", 0},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        l.limit = 1000;
        const auto result = l.lower(c.program).second;
        const Lines code = listing(result->asmList);
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(
                      code.begin(), code.end(),
                      [](const std::string& line) { return line.rfind("wtrigi", 0) == 0; })),
                  c.bodies)
            << c.program;
        // The one error, once.
        EXPECT_EQ(l.report().size(), 1u) << c.program << ::testing::PrintToString(l.report());
        EXPECT_LT(l.builtins->calls.size(), 5u) << c.program;
    }
}

// Unrolled iterations and inlined calls may add only so many instructions
// to a run; beyond that the run stops with one error.
TEST(EvaluateLoops, RepeatedInstructionsAreBounded) {
    std::string doubling = "void f0() { mark(0); }\n";
    for (int i = 1; i <= 17; ++i) {
        doubling += "void f" + std::to_string(i) + "() { f" + std::to_string(i - 1) + "(); f" +
                    std::to_string(i - 1) + "(); }\n";
    }
    const std::string programs[] = {
        "for (cvar i = 0; i < 200000; i++)\n  mark(i);\nvar after;",
        "for (cvar i = 0; i < 1000; i++)\n  for (cvar j = 0; j < 1000; j++)\n    mark(j);\n"
        "var after;",
        doubling + "f17();\nvar after;",
        // A step without effect: the loop never ends by its condition.
        "for (cvar i = 0; i < 4; +i)\n  mark(i);\nvar after;",
        // The first body of a do-while counts as every later one.
        "cvar k = 1;\ndo\n  mark(1);\nwhile (k);\nvar after;",
    };
    for (const auto& program : programs) {
        FlowLowering l;
        l.limit = 1000000;
        l.lower(program);
        const Lines report = l.report();
        ASSERT_EQ(report.size(), 1u) << program;
        EXPECT_EQ(report[0].substr(report[0].find(':')), ": " + repeatedInstructionsMessage());
        EXPECT_FALSE(l.scopes.global->variableExists("after"));
        // Each mark is one instruction: the run stops at the first one
        // beyond the bound.
        EXPECT_LE(l.builtins->calls.size(), static_cast<std::size_t>(kMaxRepeatedInstructions) + 1)
            << program;
    }
    // Below the bound: nested loops count each instruction once.
    FlowLowering below;
    below.limit = 1000000;
    below.lower(
        "for (cvar i = 0; i < 300; i++)\n  for (cvar j = 0; j < 300; j++)\n    mark(j);\n"
        "var after;");
    EXPECT_TRUE(below.report().empty());
    EXPECT_TRUE(below.scopes.global->variableExists("after"));
}

TEST(EvaluateLoops, RefusedConditions) {
    struct Case {
        const char* program;
        Lines report;
    };
    const Case cases[] = {
        {"while ('a') mark(1);", {"E 1: no valid argument for branch command"}},
        {"for (; 'a';) mark(1);", {"E 1: no valid argument for branch command"}},
        {"do mark(1); while ('a');", {"E 1: no valid argument for branch command"}},
    };
    for (const Case& c : cases) {
        FlowLowering l;
        l.lower(c.program);
        EXPECT_EQ(l.report(), c.report) << c.program;
    }
}

}  // namespace
}  // namespace tarvek
