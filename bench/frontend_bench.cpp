// Parsing and conversion of a large generated Tesk program.

#include <string>

#include <benchmark/benchmark.h>

#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"

namespace {

// About `lines` lines of declarations, expressions, functions, loops and
// calls, in blocks of twenty.
std::string generateProgram(int lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 40);
    int written = 0;
    for (int block = 0; written < lines; ++block) {
        const std::string n = std::to_string(block);
        text += "const c" + n + " = " + n + ";\n";
        text += "var v" + n + " = c" + n + " * 2 + (3 << 1) - 0x10;\n";
        text += "wave w" + n + " = gauss(1024, 512, 100) + 0.5 * sine(1024, 1.0, 0, 4);\n";
        text += "void f" + n + "(var a, const b) {\n";
        text += "  var t = a + b * 2;\n";
        text += "  if (t > 3 && b != 0) { t = t - 1; } else { t += 2; }\n";
        text += "  return;\n";
        text += "}\n";
        text += "// loop over the amplitudes\n";
        text += "for (var i = 0; i < 10; i++) {\n";
        text += "  playWave(1, w" + n + ", 2, w" + n + ");\n";
        text += "  waitWave();\n";
        text += "}\n";
        text += "repeat (4) {\n";
        text += "  setTrigger(1); wait(100);\n";
        text += "}\n";
        text += "while (v" + n + " > 0) v" + n + " -= 1;\n";
        text += "switch (v" + n + ") { case 0: f" + n + "(1, 2); default: break; }\n";
        text += "string s" + n + " = \"name\";\n";
        text += "cvar k" + n + " = (v" + n + " ? 1.5e3 : -2) / 4;\n";
        written += 20;
    }
    return text;
}

constexpr int kLines = 100000;

void BM_ParseAndConvert(benchmark::State& state) {
    const std::string program = generateProgram(kLines);
    tarvek::TeskParserContext context;
    for (auto _ : state) {
        tarvek::TeskParseResult parsed = tarvek::parseTesk(context, program);
        if (parsed.status != 0) {
            state.SkipWithError("the generated program does not parse");
            break;
        }
        auto tree = tarvek::toTeskAst(parsed.root);
        benchmark::DoNotOptimize(tree.get());
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseAndConvert)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    const std::string program = generateProgram(kLines);
    tarvek::TeskParserContext context;
    for (auto _ : state) {
        tarvek::TeskParseResult parsed = tarvek::parseTesk(context, program);
        benchmark::DoNotOptimize(parsed.root.get());
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
