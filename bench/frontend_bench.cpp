// Parsing and conversion of a generated Tesk program: warm (the same context
// parsing again and again in one process) and cold (the first parse of a
// fresh process, which pays for every page and every first-use table).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "cold_warm.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"

namespace {

// About `lines` lines of declarations, expressions, functions, loops and
// calls, in blocks of twenty.
std::string generateProgram(int lines) {
    // Text comes in whole blocks, so the count is rounded up to a multiple of twenty: 1000 lines
    // take 50 blocks, while 1001 take 51 and give 1020 lines. Zero gives an empty program.
    std::string text;
    // Forty bytes a line is only a capacity estimate; longer text still grows the string. The
    // count must not be negative, since the cast would turn it into a huge size.
    text.reserve(static_cast<std::size_t>(lines) * 40);
    int written = 0;
    for (int block = 0; written < lines; ++block) {
        // The block number ends every top-level name, so no block declares a name again that an
        // earlier one used.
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
        // This must equal the number of newlines appended above, or the lines/s counters would be
        // wrong.
        written += 20;
    }
    return text;
}

// A multiple of twenty, so the generated text has exactly this many lines and the rates below need
// no correction.
constexpr int kLines = 100000;

void BM_ParseAndConvert(benchmark::State& state) {
    const std::string program = generateProgram(kLines);
    // The context lives outside the body, so all runs after the first reuse it.
    tarvek::TeskParserContext context;
    // One failed parse in any run, cold and warm ones included, keeps this false; it is checked
    // only after the timing.
    bool parsedAll = true;
    tarvek::bench::coldThenWarm(state, "ParseAndConvert", [&] {
        tarvek::TeskParseResult parsed = tarvek::parseTesk(context, program);
        parsedAll = parsedAll && parsed.status == 0;
        auto tree = tarvek::toTeskAst(parsed.root);
        benchmark::DoNotOptimize(tree.get());
    });
    if (!parsedAll) {
        state.SkipWithError("the generated program does not parse");
    }
    // The counter is multiplied by the iterations and divided by the time: 100000 lines at 50 ms
    // per iteration show as 2 million lines/s.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseAndConvert)->Unit(benchmark::kMillisecond);

// Without the conversion, so the gap to BM_ParseAndConvert is the cost of building and releasing
// the converted tree.
void BM_ParseOnly(benchmark::State& state) {
    const std::string program = generateProgram(kLines);
    tarvek::TeskParserContext context;
    tarvek::bench::coldThenWarm(state, "ParseOnly", [&] {
        tarvek::TeskParseResult parsed = tarvek::parseTesk(context, program);
        benchmark::DoNotOptimize(parsed.root.get());
    });
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The cold run: this program started again with TARVEK_FRONTEND_BENCH_COLD
// set to a line count parses and converts once, before main, and prints the
// seconds it took.
constexpr const char* kColdVariable = "TARVEK_FRONTEND_BENCH_COLD";

// In an ordinary run the variable is unset and this is just false. In the child the initialiser
// never returns: it ends the process, so main and the benchmarks do not run there.
[[maybe_unused]] const bool coldChild = [] {
    const char* lines = std::getenv(kColdVariable);
    if (lines == nullptr) {
        return false;
    }
    const std::string program = generateProgram(std::atoi(lines));
    // The clock starts after the text is generated and covers creating the context, parsing,
    // converting and releasing both trees. It is wall time, unlike the thread processor time of
    // the warm figures.
    const auto start = std::chrono::steady_clock::now();
    tarvek::TeskParserContext context;
    tarvek::TeskParseResult parsed = tarvek::parseTesk(context, program);
    auto tree = tarvek::toTeskAst(parsed.root);
    tree.reset();
    parsed.root.reset();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.9f\n", parsed.status == 0 ? took.count() : -1.0);
    // _Exit does not flush stdio buffers, and output to a pipe is not flushed at the newline, so
    // without this the parent could read nothing.
    std::fflush(stdout);
    std::_Exit(0);
}();

// Seconds of one cold parse and conversion of `lines` lines; negative on a
// failure.
double coldRun(int lines) {
    int out[2];
    if (pipe(out) != 0) {
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: its stdout becomes the pipe's write end, then it
    // closes the read end it does not need.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string variable = std::string(kColdVariable) + "=" + std::to_string(lines);
    char* const argv[] = {const_cast<char*>("frontend_bench"), nullptr};
    // The child's environment holds this variable alone and inherits nothing else. The pointer
    // refers into variable, which must stay alive until posix_spawn returns.
    char* const envp[] = {const_cast<char*>(variable.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end before reading, or read would never report the end
    // of the data and the loop below would hang.
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    // waitpid is reached only if the spawn succeeded, and it also reaps the child. Death by a
    // signal or a nonzero exit code counts as failure.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    // A parse failure exits with 0 but prints -1, so it reaches the caller as a negative number
    // through this conversion.
    return std::atof(text.c_str());
}

void BM_ParseAndConvertCold(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Every iteration starts a new process. Only the seconds the child reports are counted,
        // not the spawning or the generation of the text.
        const double seconds = coldRun(lines);
        if (seconds < 0) {
            state.SkipWithError("the cold run failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
// Manual time makes the reported seconds the benchmark's figure. The fixed count means 20
// processes for each argument, with no trial runs to settle the number.
BENCHMARK(BM_ParseAndConvertCold)
    ->Arg(1000)
    ->Arg(kLines)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
