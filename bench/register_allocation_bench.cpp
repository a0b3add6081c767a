// Register allocation at the scale of large generated programs: 30,000
// program-list entries whose virtual register numbers reach 100,000 (lowering
// draws registers it ends up not using), and the same program doubled. The
// program is a run of counted loops; each body loads a few variables, computes
// through chains of temporaries, writes one variable on one branch only, and
// stores everything, so about 16 values are live at the peak and the
// allocation fits. Also: the post-waveform passes as a whole, and a program
// whose first allocation fails, so the constant reloads and the retry run.

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "backend/asm_optimize.hpp"
#include "backend/optimize_exception.hpp"
#include "backend/testing/program_builder.hpp"
#include "cold_warm.hpp"

namespace tarvek {
namespace {

struct Generated {
    AsmList list;
    std::int32_t nextRegister;
};

// About `entries` entries; register numbers advance by four per register.
Generated loopsProgram(std::size_t entries, int variablesPerLoop = 4) {
    testing::Program p;
    int next = 1;
    const auto fresh = [&] {
        const int r = next;
        next += 6;
        return r;
    };
    int loop = 0;
    while (p.size() < entries) {
        const std::string head = "loop" + std::to_string(loop);
        const std::string skip = "skip" + std::to_string(loop++);
        const int counter = fresh();
        p.addi(counter, 0, 4).label(head);
        int vars[16];
        for (int v = 0; v < variablesPerLoop; ++v) {
            vars[v] = fresh();
            p.addi(vars[v], 0, 100 + v);
        }
        for (int chain = 0; chain < 6; ++chain) {
            int t = fresh();
            p.addi(t, vars[chain % variablesPerLoop], chain);
            for (int step = 0; step < 3; ++step) {
                const int u = fresh();
                p.addi(u, t, step);
                t = u;
            }
            p.addr(t, vars[(chain + 1) % variablesPerLoop]).st(t);
        }
        const int c = fresh();
        p.ld(c).brz(c, skip).addi(vars[0], 0, 1).label(skip);
        for (int v = 0; v < variablesPerLoop; ++v) {
            p.st(vars[v]);
        }
        p.addi(counter, counter, -1).brnz(counter, head);
    }
    p.end();
    return {p.list(), next};
}

void BM_RegisterAllocation(benchmark::State& state) {
    const Generated program = loopsProgram(static_cast<std::size_t>(state.range(0)));
    const auto bound = static_cast<unsigned long>(program.list.maxRegister());
    bench::coldThenWarm(state, bench::key("RegisterAllocation", state.range(0)), [&] {
        std::int32_t counter = program.nextRegister;
        AsmOptimize opt(counter);
        opt.asmList = program.list;
        const double ms = bench::timedMs([&] { opt.registerAllocation(bound); });
        benchmark::DoNotOptimize(opt.asmList);
        return ms;
    });
    state.counters["bound"] = static_cast<double>(bound);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegisterAllocation)
    ->Arg(30000)
    ->Arg(60000)
    ->Arg(120000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_PostWaveform(benchmark::State& state) {
    const Generated program = loopsProgram(static_cast<std::size_t>(state.range(0)));
    bench::coldThenWarm(state, bench::key("PostWaveform", state.range(0)), [&] {
        std::int32_t counter = program.nextRegister;
        AsmOptimize opt(counter);
        opt.flags = 255;
        AsmList list = program.list;
        return bench::timedMs(
            [&] { benchmark::DoNotOptimize(opt.optimizePostWaveform(std::move(list))); });
    });
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PostWaveform)
    ->Arg(30000)
    ->Arg(60000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Fourteen variables per loop body are too many for the first attempt; their
// constants are reloaded in front of their far uses and the retry fits.
void BM_AllocationWithRetry(benchmark::State& state) {
    const Generated program = loopsProgram(static_cast<std::size_t>(state.range(0)), 14);
    const auto bound = static_cast<unsigned long>(program.list.maxRegister());
    bool retried = false;
    bench::coldThenWarm(state, bench::key("AllocationWithRetry", state.range(0)), [&] {
        std::int32_t counter = program.nextRegister;
        AsmOptimize opt(counter);
        opt.asmList = program.list;
        const double ms = bench::timedMs([&] {
            try {
                opt.registerAllocation(bound);
            } catch (const OptimizeException&) {
                retried = true;
                opt.registerAllocation(opt.splitConstRegisters(bound));
            }
        });
        benchmark::DoNotOptimize(opt.asmList);
        return ms;
    });
    if (!retried) {
        state.SkipWithError("the first allocation did not fail");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AllocationWithRetry)
    ->Arg(30000)
    ->Arg(60000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace tarvek
