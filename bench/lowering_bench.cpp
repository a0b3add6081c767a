// Lowering of generated programs (parsed once, lowered on every iteration
// with fresh scopes, waveform table and instruction builders): one of
// declarations, user functions and calls, one of control-flow statements,
// one of operator statements, and one long sum.
// Run at 10k to 100k lines; the time per line should stay flat (the fitted
// complexity linear in the length).
//
// The program repeats a block of ten lines: declarations of a var, a const, a
// string and a wave, a function with two parameters whose body plays, a
// call of it, and a play at the top level. Every call inlines the body; the
// play nodes form one chain.

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem/path.hpp>

#include "asm/asm_commands.hpp"
#include "cold_warm.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "device/device_constants.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "lowering/builtin_functions.hpp"
#include "lowering/frontend_lowering.hpp"
#include "lowering/global_resources.hpp"
#include "lowering/static_resources.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {
namespace {

std::string generateProgram(int lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 24);
    for (int block = 0; block * 10 < lines; ++block) {
        const std::string n = std::to_string(block);
        text += "var v" + n + ";\n";
        text += "const c" + n + ";\n";
        text += "string s" + n + ";\n";
        text += "wave w" + n + ";\n";
        text += "void f" + n + "(const a, string t) {\n";
        text += "  a; t;\n";
        text += "  play();\n";
        text += "}\n";
        text += "f" + n + "(" + n + ", 'name');\n";
        text += "play();\n";
    }
    return text;
}

// Blocks of ten lines of control flow: a function taking a var whose body
// branches, switches and loops on it at run time, called once, then folded
// statements and an unrolled repeat at the top level.
std::string generateControlFlow(int lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 40);
    for (int block = 0; block * 10 < lines; ++block) {
        const std::string n = std::to_string(block);
        text += "void g" + n + "(var x) {\n";
        text += "  if (x) { play(); } else { play(); }\n";
        text += "  switch (x) { case 0: play(); case 1: play(); default: play(); }\n";
        text += "  repeat (x) { play(); }\n";
        text += "  while (x) { play(); }\n";
        text += "}\n";
        text += "g" + n + "(" + n + ");\n";
        text += "if (1) { play(); } else { play(); }\n";
        text += "repeat (3) { " + n + " ? 1 : 2; }\n";
        text += "do { play(); } while (0);\n";
    }
    return text;
}

// The one built-in the programs call: a play placeholder.
class PlayOnly : public BuiltinFunctions {
  public:
    explicit PlayOnly(const AsmCommands& commands) : commands_(commands) {}
    bool functionExists(const std::string& name) const override { return name == "play"; }
    std::shared_ptr<EvalResults> call(const std::string&, const std::vector<EvalResultValue>&,
                                      std::shared_ptr<Resources>) override {
        auto result = std::make_shared<EvalResults>();
        result->addAssembler(commands_.asmPlay({}, 0, false, false, false, -1, 0, false,
                                               AsmRegister(), 0, AsmRegister(), 0));
        result->node = result->asmList.back().node;
        return result;
    }

  private:
    const AsmCommands& commands_;
};

std::string generateStatements(int lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 40);
    for (int block = 0; block * 10 < lines; ++block) {
        const std::string n = std::to_string(block);
        const std::string a = "a" + n, b = "b" + n, c = "c" + n;
        text += "var " + a + " = " + n + ";\n";
        text += "cvar " + c + " = " + n + " * 2 + 1;\n";
        text += a + " = " + a + " * 3 + " + c + " - (" + a + " << 2);\n";
        text += "var " + b + " = (" + a + " > 5) && (" + a + " != " + c + ");\n";
        text += c + " += " + c + " % 7 - (" + c + " >> 1);\n";
        text += b + " = !" + b + " | (" + a + " & 255);\n";
        text += a + "++;\n";
        text += "var d" + n + " = -" + a + " + ~" + b + ";\n";
        text += "string s" + n + " = \"x\" + \"y\";\n";
        text += b + " = " + a + " == 100 || " + c + " <= 3;\n";
    }
    return text;
}

std::string generateLongSum(int terms) {
    std::string text = "var x = 1;\nvar y = x";
    text.reserve(static_cast<std::size_t>(terms) * 4 + 32);
    for (int i = 1; i < terms; ++i) {
        text += " + x";
    }
    return text + ";\n";
}

void lowerGenerated(benchmark::State& state, const char* name, const std::string& program) {
    const auto lines = static_cast<int>(state.range(0));
    TeskParserContext parser;
    const TeskParseResult parsed = parseTesk(parser, program);
    if (parsed.status != 0) {
        state.SkipWithError("the generated program does not parse");
        return;
    }
    const TeskAstNodePtr tree = toTeskAst(parsed.root);
    AWGCompilerConfig config;
    config.deviceType = AwgDeviceType::quensa;
    const DeviceConstants& constants = getDeviceConstants(config.deviceType);
    std::size_t records = 0;
    std::string error;
    bench::coldThenWarm(state, bench::key(name, lines), [&] {
        CompilerMessageCollection messages;
        auto statics = std::make_shared<StaticResources>(messages.warningCallback());
        statics->init(config, constants);
        auto global = std::make_shared<GlobalResources>(statics);
        auto table =
            std::make_shared<WavetableFront>(constants, Address32{0}, 0, boost::filesystem::path{});
        auto commands = std::make_shared<AsmCommands>(config, table, messages.warningCallback());
        commands->scratchRegister = [&global] { return global->getRegisterNumber(); };
        const auto [main, result] = FrontEndLoweringFacade::lower(
            global, tree.get(), messages, commands, std::make_shared<PlayOnly>(*commands), nullptr,
            table, config.maxLoopIterations);
        if (!messages.messages().empty() && error.empty()) {
            error = messages.messages().front().text;
        }
        records = result->asmList.size();
        benchmark::DoNotOptimize(result.get());
    });
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
    }
    state.counters["records"] = static_cast<double>(records);
    state.SetComplexityN(lines);
}

void countLines(benchmark::State& state) {
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LowerDeclarationsAndCalls(benchmark::State& state) {
    lowerGenerated(state, "LowerDeclarationsAndCalls", generateProgram(static_cast<int>(state.range(0))));
    countLines(state);
}

void BM_LowerControlFlow(benchmark::State& state) {
    lowerGenerated(state, "LowerControlFlow", generateControlFlow(static_cast<int>(state.range(0))));
    countLines(state);
}

// Operator statements on vars and cvars: declarations, arithmetic, shifts,
// comparisons, logic, increments and assignments.
void BM_LowerOperatorStatements(benchmark::State& state) {
    lowerGenerated(state, "LowerOperatorStatements", generateStatements(static_cast<int>(state.range(0))));
    countLines(state);
}

// One long expression x + x + ... + x of var operands: each operator takes
// its operands' code over without copying it, so the time grows linearly
// with the number of terms.
void BM_LowerLongSum(benchmark::State& state) {
    lowerGenerated(state, "LowerLongSum", generateLongSum(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_LowerDeclarationsAndCalls)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LowerControlFlow)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LowerOperatorStatements)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LowerLongSum)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1600)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace tarvek
