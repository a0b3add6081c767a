// Lowering of the operators. Two shapes:
// - a generated program of short statements (declarations, arithmetic,
//   shifts, comparisons, logic, increments and assignments on vars and
//   cvars), 10k to 100k lines; the time per line should stay flat;
// - one long expression x + x + ... + x of var operands (nested as deep as
//   the parser allows), whose code grows with every operator: each operator
//   takes its operands' code over without copying it, so the time grows
//   linearly with the number of terms.
// The program is parsed once and lowered on every iteration with fresh
// scopes, waveform table and instruction builders.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/filesystem/path.hpp>

#include "asm/asm_commands.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "device/device_constants.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "lowering/frontend_lowering.hpp"
#include "lowering/global_resources.hpp"
#include "lowering/static_resources.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {
namespace {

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

void lowerProgram(benchmark::State& state, const std::string& program, int size) {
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
    for (auto _ : state) {
        CompilerMessageCollection messages;
        auto statics = std::make_shared<StaticResources>(messages.warningCallback());
        statics->init(config, constants);
        auto global = std::make_shared<GlobalResources>(statics);
        auto table =
            std::make_shared<WavetableFront>(constants, Address32{0}, 0, boost::filesystem::path{});
        auto commands = std::make_shared<AsmCommands>(config, table, messages.warningCallback());
        commands->scratchRegister = [&global] { return global->getRegisterNumber(); };
        const auto [main, result] =
            FrontEndLoweringFacade::lower(global, tree.get(), messages, commands, nullptr, nullptr,
                                          table, config.maxLoopIterations);
        if (!messages.messages().empty()) {
            state.SkipWithError(messages.messages().front().text.c_str());
            break;
        }
        records = result->asmList.size();
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["records"] = static_cast<double>(records);
    state.SetComplexityN(size);
}

void BM_LowerOperatorStatements(benchmark::State& state) {
    const auto lines = static_cast<int>(state.range(0));
    lowerProgram(state, generateStatements(lines), lines);
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LowerOperatorStatements)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_LowerLongSum(benchmark::State& state) {
    const auto terms = static_cast<int>(state.range(0));
    lowerProgram(state, generateLongSum(terms), terms);
}
BENCHMARK(BM_LowerLongSum)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1600)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace tarvek
