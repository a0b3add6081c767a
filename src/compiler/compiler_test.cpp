/*
 * Runs the compile pipeline end to end and checks the instructions, thrown messages, compile
 * reports and dumps it yields. A test builds a Pipeline for one device kind, adjusts its
 * configuration, and compiles a text either with the language's own evaluation or with a lambda
 * that builds the lowered program by hand, so that later stages can be tested without the
 * language. The compiler is created at its first use and keeps references into the Pipeline.
 * Results are read back afterwards through the messages, the program list and the front-end table.
 */
#include "compiler/compiler.hpp"

#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>
#include <boost/numeric/conversion/converter_policies.hpp>

#include "compiler/compiler_test_support.hpp"
#include "compiler/json_text.hpp"
#include "foundation/exception.hpp"
#include "lowering/resources_function.hpp"
#include "value/resources_exception.hpp"

namespace tarvek {
namespace {

using namespace tarvek::testing;

const char* const kProgram = "var a = 1;\nsetUserReg(0, a);\nsetUserReg(1, a);\nwait(a);\n";

// One pipeline with its own configuration and front-end table.
struct Pipeline {
    // The front-end table is built from the constants and the configured memory offset, so both
    // members must be declared before it. A later change of config.memoryOffset no longer reaches
    // the table.
    explicit Pipeline(AwgDeviceType kind, ProgramLowering lowering)
        : config(configFor(kind)),
          constants(getDeviceConstants(kind)),
          front(std::make_shared<WavetableFront>(constants, Address32(config.memoryOffset), 0, "")),
          lowering(std::move(lowering)) {}

    // Creation waits for the first call so that a test can edit the configuration first. The
    // lowering is copied into the compiler at that moment, whereas the configuration and constants
    // are held by reference.
    Compiler& compiler() {
        if (!compiler_) {
            compiler_ = std::make_unique<Compiler>(config, constants, front, lowering);
        }
        return *compiler_;
    }
    Compiler::CompileResult compile(const std::string& text = kProgram) {
        return compiler().compile(text);
    }
    // Turns a CompilerException into its text and success into a fixed marker, so both outcomes
    // fit one string comparison. Other exception types pass through to the test, which is why the
    // dump failure below has its own try block.
    std::string error(const std::string& text = kProgram) {
        try {
            compile(text);
        } catch (const CompilerException& e) {
            return e.what();
        }
        return "(no error)";
    }
    // Reads the compiler directly instead of creating it, so compile(), error() or compiler() must
    // have been called before.
    std::string report() const { return compileReport(compiler_->getCompileMessages()); }

    AWGCompilerConfig config;
    DeviceConstants constants;
    std::shared_ptr<WavetableFront> front;
    ProgramLowering lowering;
    // Declared last and therefore destroyed first, while the configuration and constants it refers
    // to still exist.
    std::unique_ptr<Compiler> compiler_;
};

// The texts leave out the source comment of an instruction: RepeatedCompilations finds equal texts
// for instructions whose comments differ.
std::vector<std::string> texts(const Compiler::Instructions& instructions) {
    std::vector<std::string> result;
    for (const auto& instruction : instructions) {
        result.push_back(instruction.str(false));
    }
    return result;
}

// A lowering for programs that must end before evaluation. ADD_FAILURE marks the test as failed
// but does not leave the function, so an empty result still has to be returned.
ProgramLowering mustNotLower() {
    return [](const LoweringRequest&) -> LoweredProgram {
        ADD_FAILURE() << "lowered";
        return {};
    };
}

TEST(Pipeline, ProgramWithoutStatements) {
    Pipeline p(AwgDeviceType::quensa, mustNotLower());
    // Comments and blank lines give an empty syntax tree, so the lowering is skipped. The caller
    // still gets a waveform table, just without instructions.
    const auto [instructions, table] = p.compile("// a comment\n  \n/* more */\n");
    EXPECT_TRUE(instructions.empty());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(p.compiler().getCompileMessages().empty());
    EXPECT_TRUE(p.compiler().program().empty());
}

// The program list's first reservation follows the text's length up to a
// cap: a long text of comments around a few statements asks for no more
// room than a large program needs.
TEST(Pipeline, ProgramListReservationIsCapped) {
    EXPECT_LE(Compiler::programListReservation(400), 400u);
    // At one record per two bytes, 2^30 bytes would ask for about 2^29 entries, far above the
    // limit of 2^22, so this call yields the cap itself.
    const std::size_t capped = Compiler::programListReservation(std::size_t{1} << 30);
    // The largest possible length must give the same cap, which shows that the calculation does
    // not wrap around to a small number.
    EXPECT_EQ(Compiler::programListReservation(SIZE_MAX), capped);
    // For a cap of 2^22 entries, 512 MiB leaves 128 bytes per entry. A larger AsmList::Asm would
    // break this bound even with the cap unchanged.
    EXPECT_LE(capped * sizeof(AsmList::Asm), std::size_t{512} << 20);

    Pipeline p(AwgDeviceType::quensa, lowerProgram);
    std::string text = kProgram;
    const std::string comment = "// " + std::string(1000, 'c') + "\n";
    // Each comment line adds 1004 bytes. Three bytes for each capped entry, at two bytes per
    // record, would ask for about one and a half times the cap if the length alone decided.
    while (text.size() < (capped + 1) * 3) {
        text += comment;
    }
    text += "wait(1);\n";
    const auto [instructions, table] = p.compile(text);
    EXPECT_FALSE(instructions.empty());
    // The capacity shows the room really taken: it would exceed the cap if the reservation ignored
    // it or if the list had outgrown its room and moved.
    EXPECT_LE(p.compiler().program().entries().capacity(), capped);
}

TEST(Pipeline, DeviceIndexRefusedBeforeParsing) {
    Pipeline p(AwgDeviceType::quensa, mustNotLower());
    // Indices count from zero, so with one device the index 1 is already out of range. The text is
    // a syntax error on purpose: getting the device message proves that the index is checked
    // before parsing.
    p.config.deviceIndex = 1;
    EXPECT_EQ(p.error("var = ;"), "invalid device nr 1, just 1 devices activated");
    // This refusal is only thrown, not recorded among the messages.
    EXPECT_TRUE(p.compiler().getCompileMessages().empty());
}

TEST(Pipeline, SyntaxError) {
    Pipeline p(AwgDeviceType::quensa, mustNotLower());
    // The first statement is valid and the second is broken, so the recorded line must be 2, not
    // the start of the text.
    EXPECT_EQ(p.error("var a = 1;\nvar b = ;\n"), "Syntax error while parsing sequence");
    EXPECT_TRUE(p.compiler().hadSyntaxError());
    const auto messages = p.compiler().getCompileMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].type, CompilerMessage::error);
    EXPECT_EQ(messages[0].line, 2);
}

TEST(Pipeline, LoweringFailures) {
    struct Case {
        // What the lowering does in place of evaluating: throw something, or record an error and
        // return normally.
        std::function<void(const LoweringRequest&)> fail;
        // The text of the CompilerException that leaves compile(), kept apart from the report
        // because the details go into the messages.
        std::string thrown;
        std::string report;
    } cases[] = {
        {[](const LoweringRequest&) { throw ResourcesException(""); }, "Internal compiler error",
         "Compiler Error: Resource Exception\n"},
        // Conversions, memory and libraries fail in the compiler's words.
        {[](const LoweringRequest&) { throw boost::numeric::positive_overflow(); },
         "Numeric error in sequence",
         "Compiler Error: number out of range: a value beyond the 32-bit integer range is used "
         "where an integer is needed\n"},
        {[](const LoweringRequest&) { throw std::runtime_error("boom"); }, "Error in sequence",
         "Compiler Error: internal compiler error while evaluating the program\n"},
        {[](const LoweringRequest&) { throw std::bad_alloc(); }, "Error in sequence",
         "Compiler Error: out of memory while evaluating the program: the program asks for more "
         "memory than the compiling process can get\n"},
        {[](const LoweringRequest& r) {
             r.messages.setLineNr(7);
             throw std::length_error("vector::_M_default_append");
         },
         "Error in sequence",
         "Compiler Error (line: 7): internal compiler error while evaluating the program\n"},
        {[](const LoweringRequest&) { throw RIZUZCompilerException("no such function"); },
         "Error in sequence", "Compiler Error: no such function\n"},
        {[](const LoweringRequest&) { throw 42; }, "Error in sequence",
         "Compiler Error: unexpected error\n"},
        {[](const LoweringRequest& r) { r.messages.errorMessage("undefined variable 'x'", 3); },
         "Compiler error while evaluating sequence",
         "Compiler Error (line: 3): undefined variable 'x'\n"},
    };
    for (const auto& c : cases) {
        // The result after the call matters for the last row alone, whose step returns: the
        // pipeline must then fail because an error was recorded, although nothing was thrown.
        Pipeline p(AwgDeviceType::vardel_sg, [&](const LoweringRequest& request) {
            c.fail(request);
            return LoweredProgram{nullptr, std::make_shared<EvalResults>()};
        });
        EXPECT_EQ(p.error(), c.thrown);
        EXPECT_EQ(p.report(), c.report);
    }
}

TEST(Pipeline, LanguageEvaluation) {
    struct Case {
        std::string program;
        std::string thrown;  // empty: compiles
        std::string report;
        // The line of the first message, checked for each row, also where the report text is left
        // open.
        std::int32_t firstLine;
    } cases[] = {
        {"var a;\ninfo(\"a is %d\", 3);\nvoid main() {\n  var b;\n}\n", "",
         "Info (line: 2): a is 3\n", 2},
        {"var a;\nvar a;\n", "Compiler error while evaluating sequence", "", 2},
        {"wave w;\nfoo(1);\n", "Compiler error while evaluating sequence", "", 2},
        {"// a user's error\nerror(\"bad\");\n", "Compiler error while assembling output file",
         "Compiler Error (line: 2): bad\n", 2},
    };
    // The first row compiles to the bare frame, since info() and unused variables leave no
    // instructions. A user's error() does not stop the evaluation: it ends the compilation at a
    // later stage, hence the different thrown text.
    for (const auto& c : cases) {
        Pipeline p(AwgDeviceType::quensa, lowerProgram);
        if (c.thrown.empty()) {
            EXPECT_EQ(texts(p.compile(c.program).first),
                      (std::vector<std::string>{"\tcwvf 5242816", "\tst R0, 146", "\twwvf", "\tnop",
                                                "\tend"}))
                << c.program;
        } else {
            EXPECT_EQ(p.error(c.program), c.thrown) << c.program;
        }
        // An empty report means that its wording is not compared, not that there are no messages;
        // at least one message is required below.
        if (!c.report.empty()) {
            EXPECT_EQ(p.report(), c.report) << c.program;
        }
        const auto messages = p.compiler().getCompileMessages();
        ASSERT_FALSE(messages.empty()) << c.program;
        EXPECT_EQ(messages[0].line, c.firstLine) << c.program;
    }
}

// What a built-in reports belongs to the line of its call, also when an
// argument was evaluated in an inlined body; a literal cut to 32 bits is
// named in a warning.
TEST(Pipeline, MessagesOfBuiltinCallsCarryTheLineOfTheCall) {
    struct Case {
        std::string program;
        std::string thrown;  // empty: compiles
        std::string report;
    } cases[] = {
        {"const f() {\n  return 2;\n}\ninfo(\"v%1%\", f());\n", "", "Info (line: 4): v2\n"},
        {"const f() {\n  return 2;\n}\nerror(\"v%1%\", f());\n",
         "Compiler error while assembling output file", "Compiler Error (line: 4): v2\n"},
        {"const f() {\n  return 2;\n}\nconst g() {\n  return f();\n}\n\ninfo(\"%1%\",\n  g());\n",
         "", "Info (line: 9): 2\n"},
        // A refusal of the built-in itself: the same line as its other messages.
        {"info(\"a\",\n  1);\n", "Compiler error while evaluating sequence",
         "Compiler Error (line: 2): function 'info' expected less arguments with the given "
         "string\n"},
        // The warning of a waveform function after an inlined argument.
        {"const f() {\n  return 4;\n}\nwave w = marker(f(), 7);\n", "",
         "Warning (line: 4): marker value 7 is larger than the maximum possible value 3, will be "
         "capped to 3\n"},
        {"info(\"%1%\", 5000000000);\n", "",
         "Warning (line: 1): integer literal 5000000000 does not fit in 32 bits; the value used "
         "is its low 32 bits, 705032704\nInfo (line: 1): 705032704\n"},
    };
    for (const auto& c : cases) {
        Pipeline p(AwgDeviceType::quensa, lowerProgram);
        if (c.thrown.empty()) {
            p.compile(c.program);
        } else {
            EXPECT_EQ(p.error(c.program), c.thrown) << c.program;
        }
        EXPECT_EQ(p.report(), c.report) << c.program;
    }
}

// Control-flow statements through the whole pipeline: the words between the
// frame's opening and its closing wait, and the compile report. (Vars that
// hold a value need assignments, which are not lowered yet.)
TEST(Pipeline, ControlFlowStatements) {
    struct Case {
        std::string program;
        // Just the instructions that the statements add. An empty body means that the construct
        // was decided entirely at compile time.
        std::vector<std::string> body;
        std::string report;
    } cases[] = {
        // Folded forms: only the taken way is lowered for real; the dry run
        // of the other prints nothing.
        {"if (1) {\n  info(\"yes\");\n} else {\n  info(\"no\");\n}\n", {}, "Info (line: 2): yes\n"},
        {"if (0.5) {\n  info(\"yes\");\n}\n", {}, ""},
        {"switch (2) {\ncase 1: info(\"one\");\ncase 2: info(\"two\");\ndefault: "
         "info(\"other\");\n}\n",
         {},
         "Info (line: 3): two\n"},
        {"info(\"%d\", 0 ? 5 : 6);\n", {}, "Info (line: 1): 6\n"},
        {"void f() {\n  return;\n  info(\"after\");\n}\nf();\n",
         {},
         "Warning (line: 3): this command will never be reached\n"},
        // A body that leaves a record is repeated by a counted loop; its
        // compile-time message is given once.
        {"repeat (2) {\n  info(\"again\");\n}\n",
         {"\taddi R1, R0, 2", "loop0:", "\taddi R1, R1, -1", "\tbrgz R1, loop0"},
         "Info (line: 2): again\n"},
    };
    // The rows also pin down language rules: a condition of 0.5 does not take the branch, a
    // matched case does not run on into default, and a statement after return gives a warning
    // instead of its output. The repeat row sets R1 to 2 and lowers it by 1 in each pass.
    for (const auto& c : cases) {
        Pipeline p(AwgDeviceType::quensa, lowerProgram);
        // The expected list is put together from the two opening instructions, the row's body and
        // the three closing ones, so a row stays valid only while the frame itself is unchanged.
        std::vector<std::string> expected{"\tcwvf 5242816", "\tst R0, 146"};
        expected.insert(expected.end(), c.body.begin(), c.body.end());
        expected.insert(expected.end(), {"\twwvf", "\tnop", "\tend"});
        EXPECT_EQ(texts(p.compile(c.program).first), expected) << c.program;
        EXPECT_EQ(p.report(), c.report) << c.program;
    }
    // Programs that evaluation must refuse, all with the same thrown text, so the report tells
    // them apart. For the statement in front of the first case the line is that of the switch, 1,
    // not that of the statement, 2.
    const std::pair<const char*, const char*> refused[] = {
        {"\nif (\"s\") {\n  info(\"yes\");\n}\n",
         "Compiler Error (line: 2): if expects a var or const argument\n"},
        {"repeat (\"s\") {\n}\n",
         "Compiler Error (line: 1): repeat expects a var or const argument\n"},
        {"switch (1) {\ninfo(\"x\");\ncase 1: info(\"one\");\n}\n",
         "Compiler Error (line: 1): required to define a case before any statement\n"},
        {"repeat (2) {\n  break;\n}\n",
         "Compiler Error (line: 2): break statement is not supported\n"},
    };
    for (const auto& [program, report] : refused) {
        Pipeline p(AwgDeviceType::quensa, lowerProgram);
        EXPECT_EQ(p.error(program), "Compiler error while evaluating sequence") << program;
        EXPECT_EQ(p.report(), report) << program;
    }
}

TEST(Pipeline, FrameWithoutOptimisation) {
    Pipeline baltor(AwgDeviceType::baltor, handLowering(userRegisterStores(1)));
    // Without optimisation the list keeps the start label and the order in which the frame was
    // laid down, which the optimised expectations in the other tests do not show.
    baltor.config.optimizationFlags = 0;
    EXPECT_EQ(texts(baltor.compile().first),
              (std::vector<std::string>{"\tst R0, 68", "\tst R0, 69", "\tcwvf 5242816",
                                        "start0:", "\taddi R1, R0, 0", "\tst R1, 0", "\twwvf",
                                        "\tnop", "\tend"}));
    Pipeline tavik(AwgDeviceType::quensa, handLowering(userRegisterStores(1)));
    tavik.config.optimizationFlags = 0;
    EXPECT_EQ(
        texts(tavik.compile().first),
        (std::vector<std::string>{"\tcwvf 5242816", "start0:", "\tst R0, 146", "\taddi R1, R0, 0",
                                  "\tst R1, 0", "\twwvf", "\tnop", "\tend"}));
    // The label counts in the positions of the line map.
    EXPECT_EQ(tavik.compiler().getLineMap(0),
              (std::vector<std::int32_t>{0, 0, 1, 0, 1, 1, 3, 0, 2, 2, 4, 1, 3, 3,
                                         5, 1, 4, 4, 6, 0, 5, 5, 7, 0, 6, 6, 8, 0}));
}

// The play node of the root's successor, past the start node of the kind.
std::shared_ptr<Node> rootOf(const Compiler& compiler) {
    // Returns the node of the first entry that carries a load node. Entries without a node are
    // skipped, so this finds something only if the play tree was kept after planning.
    for (const auto& entry : compiler.program()) {
        if (entry.node && entry.node->type == Node::NodeType::load) {
            return entry.node;
        }
    }
    return nullptr;
}

TEST(Pipeline, RootContinuesWithMainOrTopLevel) {
    for (const bool withMain : {false, true}) {
        // Held outside the lambda so that the nodes made during lowering can be compared with the
        // finished tree after compile() returns.
        std::shared_ptr<Node> topLevel, mainBody;
        Pipeline p(AwgDeviceType::vardel_li, [&](const LoweringRequest& request) {
            auto& cmds = *request.asmCommands;
            LoweredProgram lowered{nullptr, std::make_shared<EvalResults>()};
            // One node stands for the top-level code and a separate loop for the body of main.
            // They are not linked to each other, so the root's successor tells which of them was
            // chosen.
            auto top = cmds.asmRate(3);
            auto inMain = cmds.asmSetVarPlaceholder(AsmRegister(1));
            auto loop = cmds.asmLoopNode();
            loop.node->loop = inMain.node;  // main's body: a loop around a setvar
            topLevel = top.node;
            mainBody = loop.node;
            lowered.result->node = top.node;
            lowered.result->asmList = AsmList{top, loop, inMain};
            if (withMain) {
                // A program with main is imitated in two places: a function of that name in the
                // global scope, and the main body in the lowering result.
                request.globalScope->functions.push_back(std::make_shared<Resources::Function>(
                    "main", "", VarType::Void, request.globalScope));
                lowered.mainBody = loop.node;
            }
            return lowered;
        });
        // Must be set before compiling; by default the entries lose their nodes once the
        // placeholders are filled, and the search for the root would return null.
        p.compiler().keepPlayTree(true);
        p.compile();
        const auto root = rootOf(p.compiler());
        ASSERT_NE(root, nullptr);
        const auto expected = withMain ? mainBody : topLevel;
        EXPECT_EQ(root->next, expected);
        // The lambda sets no parent links, so a correct parent here was filled in by the pipeline.
        EXPECT_EQ(expected->parent.lock(), root);
        if (withMain) {
            // The links must reach nested nodes too, not only the direct successor of the root.
            EXPECT_EQ(mainBody->loop->parent.lock(), mainBody);
        }
    }
}

TEST(Pipeline, PlayTreeGoesOnceItsPlaceholdersAreFilled) {
    // The lowering keeps no share of its nodes: once planned, the tree is
    // held by nothing, its root included, and the list's entries name none.
    std::weak_ptr<Node> setvar;
    Pipeline p(AwgDeviceType::vardel_li, [&](const LoweringRequest& request) {
        auto& cmds = *request.asmCommands;
        LoweredProgram lowered{nullptr, std::make_shared<EvalResults>()};
        auto loop = cmds.asmLoopNode();
        auto inLoop = cmds.asmSetVarPlaceholder(AsmRegister(1));
        loop.node->loop = inLoop.node;
        // A weak pointer watches the innermost node without keeping it alive. It has to be taken
        // before the entry is moved into the list.
        setvar = inLoop.node;
        lowered.result->node = loop.node;
        lowered.result->asmList = AsmList{std::move(loop), std::move(inLoop)};
        return lowered;
    });
    const auto [instructions, table] = p.compile();
    EXPECT_FALSE(instructions.empty());
    // The loop owned this node and the root led to the loop, so its end shows that nothing holds
    // on to the chain above it.
    EXPECT_TRUE(setvar.expired());
    for (const auto& entry : p.compiler().program()) {
        EXPECT_EQ(entry.node, nullptr);
    }
}

TEST(Pipeline, SingleCompilationPadsPlayedWaveformsWithoutKeepingACopy) {
    // A played waveform of 33 samples is padded to the length granularity.
    // With the front-end table keeping its samples, the back-end table pads
    // a copy; a single compilation's front-end table lets go of them, and a
    // second compilation, whose front-end table would lack them, is refused.
    const std::string program = "wave w = ones(33);\nplayWave(w);\n";
    for (const bool single : {false, true}) {
        Pipeline p(AwgDeviceType::quensa, lowerProgram);
        p.config.singleCompilation = single;
        const auto [instructions, table] = p.compile(program);
        // Counts the visits, because the checks inside the callback would pass unnoticed if it did
        // not run.
        std::size_t played = 0;
        table->forEachUsedWaveform(
            [&](const std::shared_ptr<WaveformIR>& wave) {
                ++played;
                // 33 is not a multiple of 16, so padding has to lengthen it; the next multiple is
                // 48. The checks ask for a longer multiple of 16 rather than for that exact
                // length.
                EXPECT_EQ(wave->signal.length % 16, 0u) << single;
                EXPECT_GT(wave->signal.length, 33u) << single;
                EXPECT_EQ(wave->signal.samples.size(), wave->signal.length) << single;
                EXPECT_FALSE(wave->signal.samples.shared()) << single;
            },
            WaveOrder::usedList);
        EXPECT_EQ(played, 1u);
        // The front-end entry keeps its length of 33 in both modes, so padding does not show
        // through to it. Only whether its samples are still there depends on the mode.
        for (const auto& wave : *p.front) {
            EXPECT_EQ(wave->signal.samples.empty(), single) << wave->name;
            EXPECT_EQ(wave->signal.length, 33u) << wave->name;
        }
        if (single) {
            EXPECT_EQ(p.error(program), "this compiler makes a single compilation and has made it");
        } else {
            EXPECT_EQ(p.error(program), "(no error)");
        }
    }
}

TEST(Pipeline, SynchronisationInNestedControlFlow) {
    // Two grouped devices: each sync node's sequence stands directly in front
    // of its placeholder, in branches and loops alike.
    std::vector<std::int32_t> syncIds;
    const auto lowering = [&](const LoweringRequest& request) {
        auto& cmds = *request.asmCommands;
        LoweredProgram lowered{nullptr, std::make_shared<EvalResults>()};
        auto branch = cmds.asmBranchNode();
        auto first = cmds.asmSyncPlaceholderBaltor();
        auto second = cmds.asmSyncPlaceholderBaltor();
        // The middle branch is null, as for a branch without any nodes, and the walk over the
        // branches must carry on to the third one.
        branch.node->branches = {first.node, nullptr, second.node};
        auto loop = cmds.asmLoopNode();
        auto inLoop = cmds.asmSyncPlaceholderBaltor();
        loop.node->loop = inLoop.node;
        branch.node->next = loop.node;
        // The entry ids are noted at lowering time because they are how the placeholders are found
        // again in the finished list. Each compilation overwrites them.
        syncIds = {first.id, second.id, inLoop.id};
        lowered.result->node = branch.node;
        lowered.result->asmList = AsmList{branch, first, second, loop, inLoop};
        return lowered;
    };
    for (const int devices : {1, 2}) {
        Pipeline p(AwgDeviceType::baltor, lowering);
        p.config.deviceCount = devices;
        // With the optimiser off, the list shows the placement as the back end made it.
        p.config.optimizationFlags = 0;
        p.compile();
        const auto& program = p.compiler().program();
        // Builds the expected sequence straight from the instruction builder. Its registers are
        // arbitrary, since only the commands are compared below.
        AsmCommands reference(p.config, p.front, [](const std::string&) {});
        const auto sequence = reference.syncBaltor(AsmRegister(1), AsmRegister(2), true);
        for (const auto id : syncIds) {
            std::size_t at = 0;
            // Placeholders remain in the list as entries without a command, so the search for the
            // id ends at one of them.
            while (program[at].id != id) {
                ++at;
            }
            // A single device has nothing to synchronise with, so the entry in front is another
            // one without a command rather than the end of a sequence.
            if (devices == 1) {
                EXPECT_EQ(program[at - 1].instruction.command, Assembler::NONE);
                continue;
            }
            // The positions are unsigned: without this check, a placeholder too near the start
            // would make the subtraction below wrap around.
            ASSERT_GE(at, sequence.size());
            for (std::size_t k = 0; k < sequence.size(); ++k) {
                EXPECT_EQ(program[at - sequence.size() + k].instruction.command,
                          sequence[k].instruction.command)
                    << id << " " << k;
            }
        }
    }
    Pipeline group(AwgDeviceType::quensa, handLowering(userRegisterStores(1)));
    group.config.deviceCount = 2;
    // The first instruction is the opening cwvf, so the store that depends on the number of
    // devices is at index 1.
    const auto words = texts(group.compile().first);
    EXPECT_EQ(words[1], "\tst R0, 110");  // sync_quensa instead of awg_ready
}

TEST(Pipeline, SourceLineComments) {
    Pipeline p(AwgDeviceType::vardel_sg, [](const LoweringRequest& request) {
        auto& cmds = *request.asmCommands;
        LoweredProgram lowered{nullptr, std::make_shared<EvalResults>()};
        cmds.lineNr = 3;
        lowered.result->asmList.append(cmds.suser(AsmRegister(0), 1));
        lowered.result->asmList.append(cmds.suser(AsmRegister(0), 2));
        cmds.lineNr = 4;
        lowered.result->asmList.append(cmds.suser(AsmRegister(0), 3));
        return lowered;
    });
    p.config.sourceLineComments = true;
    const auto [instructions, table] = p.compile();
    std::vector<std::string> comments;
    for (const auto& i : instructions) {
        // Picks out the three stores made by the lambda: they write R0 to a single address, and
        // the frame's own store of that shape is left out by its address, 146.
        if (i.command == Assembler::ST && i.source == AsmRegister(0) &&
            i.trailingImmediates.size() == 1 && toString(i.trailingImmediates[0]) != "146") {
            comments.push_back(i.comment);
        }
    }
    EXPECT_EQ(comments, (std::vector<std::string>{"3: setUserReg(1, a);", "", "4: wait(a);"}));
}

TEST(Pipeline, DebugPrints) {
    Pipeline p(AwgDeviceType::quensa, handLowering(userRegisterStores(1)));
    // Switches on five kinds of debug print together. They go to standard output because no other
    // stream was set, which is what lets the capture see them.
    p.config.debugPrintFlags = 1 | 2 | 4 | 8 | 16;
    ::testing::internal::CaptureStdout();
    p.compile();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string rule = "-----------------------------------------------\n";
    for (const std::string title :
         {"Generated Abstract Syntax Tree (Parser):\n", "Generated Abstract Syntax Tree:\n",
          "Generated Tree:\n", "\nOutput file:\n"}) {
        EXPECT_NE(out.find(title + rule), std::string::npos) << title;
    }
    // The tree starts directly below the rule, with the load node first. Both nodes name the same
    // entry id, as the root and its start node share one placeholder.
    EXPECT_NE(out.find(rule + "[       0]load asmID 3\n[       0]awg_ready asmID 3\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("global"), std::string::npos);  // the scope tree
    // The stream's number format is left as it was.
    ::testing::internal::CaptureStdout();
    // If the dumps had left the stream in hexadecimal, 26 would appear as 1a.
    std::cout << 26;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "26");
}

TEST(Pipeline, DumpsAndRoundTrip) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     ("tarvek_dumps_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Standard JSON has no notation for these values, so the dump and its reader need an extension
    // of their own, which is checked here in both directions.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto lowering = [&](const LoweringRequest& request) {
        // A registered waveform (not played) whose samples are not finite.
        request.wavetableFront->newWaveform(Signal({nan, inf, -inf, 0.25}, 1), "w", {});
        LoweredProgram lowered{nullptr, std::make_shared<EvalResults>()};
        userRegisterStores(2)(request, *lowered.result);
        return lowered;
    };
    Pipeline p(AwgDeviceType::vardel_sg, lowering);
    p.config.asmListDumpPath = (dir / "list.txt").string();
    p.config.wavetableDumpPath = (dir / "table.json").string();
    const auto [plain, table] = p.compile();
    const std::string listDump = readFile(*p.config.asmListDumpPath);
    EXPECT_NE(listDump.find("placeholder # "), std::string::npos) << listDump;
    AsmList::Asm::createUniqueID(true);  // the text names entries as read back from id 0
    // Reading the dump and writing it again must give the same text, so nothing that the text
    // holds is lost on the way.
    EXPECT_EQ(AsmList::deserialize(listDump).serialize(), listDump);
    const std::string tableDump = readFile(*p.config.wavetableDumpPath);
    EXPECT_NE(tableDump.find("NaN,Infinity,-Infinity"), std::string::npos) << tableDump;
    const auto readBack = WavetableIR::fromJson(parseJsonWithNonFinite(tableDump), p.constants,
                                                Address32(0), 0, "", {});
    const auto wave = *readBack->begin();
    // Stops the test here if the count is wrong, because the lines below index the samples
    // directly.
    ASSERT_EQ(wave->signal.samples.size(), 4u);
    // NaN compares unequal even to itself, so it needs isnan; the other samples can be compared
    // exactly.
    EXPECT_TRUE(std::isnan(wave->signal.samples[0]));
    EXPECT_EQ(wave->signal.samples[1], inf);
    EXPECT_EQ(wave->signal.samples[2], -inf);
    EXPECT_EQ(wave->signal.samples[3], 0.25);

    Pipeline roundTrip(AwgDeviceType::vardel_sg, lowering);
    // In this mode the pipeline carries on with the program list and table read back from their
    // own text. The result must match that of the plain run, or the text form loses something that
    // later stages need.
    roundTrip.config.roundTripTest = true;
    const auto [again, tableAgain] = roundTrip.compile();
    EXPECT_EQ(texts(again), texts(plain));
    EXPECT_EQ(tableAgain->size(), table->size());

    Pipeline missing(AwgDeviceType::vardel_sg, lowering);
    // The directory "none" is not created, so the file cannot be opened.
    const auto nowhere = (dir / "none" / "table.json").string();
    missing.config.wavetableDumpPath = nowhere;
    // A failed dump leaves the pipeline as its own exception type and is not reworded as a
    // CompilerException, so error() would not catch it.
    try {
        missing.compile();
        ADD_FAILURE() << "no error";
    } catch (const RIZUZCompilerException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not write to file '" + nowhere + "': invalid path or filename");
    }
    std::filesystem::remove_all(dir);
}

TEST(Pipeline, CancellationIsAnError) {
    struct Cancel : CancelCallback {
        explicit Cancel(int after) : after(after) {}
        // Refuses from question number after + 1 onwards. With after = 1 the first call gives 1 >
        // 1, which is false, and the second 2 > 1, which is true.
        bool shouldCancel() override { return ++asked > after; }
        int after;
        int asked = 0;
    };
    // The three values move the request to ever later points of the pipeline. The thrown text must
    // be the same wherever it is noticed.
    for (const int after : {0, 1, 3}) {
        bool lowered = false;
        Pipeline p(AwgDeviceType::vardel_sg, [&](const LoweringRequest& request) {
            lowered = true;
            LoweredProgram result{nullptr, std::make_shared<EvalResults>()};
            userRegisterStores(3)(request, *result.result);
            // Adds a node to the play tree, so the back end has something to work through besides
            // the plain stores.
            auto sync = request.asmCommands->asmRate(1);
            result.result->asmList.append(sync);
            result.result->node = sync.node;
            return result;
        });
        // The compiler keeps only a weak pointer, so the test must hold the callback for as long
        // as it compiles.
        auto cancel = std::make_shared<Cancel>(after);
        p.compiler().setCancelCallback(cancel);
        EXPECT_EQ(p.error(), "Compilation cancelled") << after;
        // With after = 0 the first question is already answered with yes, and the lowering must
        // not have run: the host is asked at least once before it.
        EXPECT_EQ(lowered, after > 0) << after;
    }
}

// The evaluation asks the host now and then, so a long unrolled loop can be
// stopped in the middle.
TEST(Pipeline, CancellationStopsALongEvaluation) {
    struct Cancel : CancelCallback {
        bool shouldCancel() override { return ++asked > 1; }
        int asked = 0;
    };
    Pipeline p(AwgDeviceType::vardel_sg, lowerProgram);
    auto cancel = std::make_shared<Cancel>();
    p.compiler().setCancelCallback(cancel);
    // The evaluation must notice the request long before the 100000 passes are done, without
    // waiting for the stage to end.
    EXPECT_EQ(p.error("cvar i;\nfor (i = 0; i < 100000; i++) { sqrt(4); }\n"),
              "Compilation cancelled");
    // Once after parsing, once in the evaluation.
    EXPECT_EQ(cancel->asked, 2);
}

TEST(Pipeline, RepeatedCompilationsStartOver) {
    Pipeline p(AwgDeviceType::vardel_sg, handLowering(userRegisterStores(1)));
    p.config.sourceLineComments = true;
    const auto first = p.compile("var a = 1;\n").first;
    const auto second = p.compile("var b = 2;\n").first;
    // Ends the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(first.size(), second.size());
    // Each compilation quotes its own source; registers, labels and entry
    // ids start over.
    bool quoted = false;
    // Instructions are compared pairwise. Registers, labels or numbering carried over from the
    // first run would show up as different texts, while the comments are expected to differ.
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i].comment == "1: var a = 1;") {
            EXPECT_EQ(second[i].comment, "1: var b = 2;");
            quoted = true;
        }
        EXPECT_EQ(first[i].str(false), second[i].str(false));
    }
    // Makes sure that the comparison of the comments took place at all; without a quoted line the
    // loop would pass without having checked any.
    EXPECT_TRUE(quoted);
}

}  // namespace
}  // namespace tarvek
