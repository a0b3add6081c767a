#pragma once

// Test support of the sequencer control built-ins: a small program lowered
// with the real built-ins for one target kind, as the pipeline lowers it,
// with the instruction listing, the values and the messages it left (the
// built-ins' warnings at the current line, as the compiler records them).

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtins/builtins_test_support.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "lowering/frontend_lowering.hpp"
#include "lowering/listing_machine.hpp"
#include "lowering/lowering_fixture.hpp"

namespace tarvek::testing {

struct ControlProgram {
    explicit ControlProgram(CompilationSetup setup = {}) : compilation(setup) {
        const auto warn = [this](const std::string& text) { messages.warningMessage(text); };
        compilation.functions->warningCallback = warn;
        compilation.asmCommands->warningCallback = warn;
        compilation.asmCommands->scratchRegister = [this] {
            return compilation.global->getRegisterNumber();
        };
    }
    ControlProgram(const ControlProgram&) = delete;
    ControlProgram& operator=(const ControlProgram&) = delete;

    // Lowers `text`; the listing of the whole program, and its messages as
    // "E|W <line>: <text>".
    void lower(const std::string& text) {
        TeskParserContext parser;
        const TeskParseResult parsed = parseTesk(parser, text);
        if (parsed.status != 0) {
            throw std::runtime_error("the test program does not parse: " + text);
        }
        tree = toTeskAst(parsed.root);
        result = FrontEndLoweringFacade::lower(compilation.global, tree.get(), messages,
                                               compilation.asmCommands, compilation.functions,
                                               compilation.generator, compilation.wavetable, 131072)
                     .second;
        code = listing(result->asmList);
        report.clear();
        for (const auto& message : messages.messages()) {
            const char* kind = message.type == CompilerMessage::error     ? "E"
                               : message.type == CompilerMessage::warning ? "W"
                                                                          : "I";
            report.push_back(std::string(kind) + " " + std::to_string(message.line) + ": " +
                             message.text);
        }
    }

    // Runs the listing with `inputs` at the load addresses.
    ListingMachine run(std::map<std::uint32_t, std::int32_t> inputs = {}) const {
        ListingMachine machine;
        machine.inputs = std::move(inputs);
        machine.run(code);
        return machine;
    }

    BuiltinsCompilation compilation;
    CompilerMessageCollection messages;
    TeskAstNodePtr tree;
    std::shared_ptr<EvalResults> result;
    Lines code;
    Lines report;
};

// One program on one kind, with the listing and messages it must give.
struct ProgramCase {
    AwgDeviceType kind;
    const char* program;
    Lines code;
    Lines report = {};
};

inline void expectPrograms(const std::vector<ProgramCase>& cases) {
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " on " +
                     AWGCompilerConfig::getAwgDeviceTypeString(c.kind));
        ControlProgram program({c.kind});
        program.lower(c.program);
        EXPECT_EQ(program.code, c.code);
        EXPECT_EQ(program.report, c.report);
    }
}

}  // namespace tarvek::testing

namespace tarvek::testing::builtin_tests {

using testing::ControlProgram;
using testing::expectPrograms;
using testing::ListingMachine;

}  // namespace tarvek::testing::builtin_tests
