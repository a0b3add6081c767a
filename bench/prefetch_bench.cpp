// Preparation of the play tree (loads for every play, setvar copies, branch
// counts, play sizes) on generated programs of 10,000 and 20,000 plays. Each
// run prepares a fresh tree; only the preparation is timed, in CPU time of
// the thread (steadier on a shared machine). The first run of
// each size is reported apart as cold_ms, the median of the next as warm_ms;
// the scaling benchmark reports the
// time of 20,000 plays over that of 10,000 (about 2 when preparation is
// linear).

#include <ctime>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cold_warm.hpp"
#include "prefetch/testing/play_tree_fixture.hpp"

namespace tarvek {
namespace {

using testing::PlayTree;

// Blocks of ten plays over 200 waveforms: plays in sequence, a loop with an
// index register set at its head, a branch, a locked waveform.
void buildProgram(PlayTree& t, int plays) {
    std::vector<Node::Ptr> top;
    int next = 0;
    // (Appending rather than operator+ keeps g++ 12 free of a false
    // -Wrestrict.)
    const auto nameOf = [](int n) { return std::string("w").append(std::to_string(n % 200)); };
    const auto play = [&] { return t.play(nameOf(next++)); };
    for (int block = 0; block * 10 < plays; ++block) {
        top.push_back(play());
        top.push_back(play());
        top.push_back(t.loop(PlayTree::seq({t.setvar(7), play(), play()})));
        top.push_back(t.branch({play(), PlayTree::seq({play(), play()})}));
        const std::string locked = nameOf(next);
        top.push_back(t.lock(locked));
        top.push_back(play());
        top.push_back(t.unlock(locked));
        top.push_back(play());
        top.push_back(play());
    }
    t.body(top);
}

// The CPU time of this thread, in seconds: steadier than the wall clock on a
// shared machine.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One preparation of a fresh program, in seconds of CPU time.
double prepareOnce(int plays) {
    PlayTree t;
    buildProgram(t, plays);
    Prefetch& planner = t.planner();
    const double start = threadSeconds();
    planner.preparePlays();
    const double elapsed = threadSeconds() - start;
    benchmark::DoNotOptimize(planner.maxBranchCount());
    return elapsed;
}

void BM_PreparePlays(benchmark::State& state) {
    const int plays = static_cast<int>(state.range(0));
    bench::coldThenWarm(state, bench::key("PreparePlays", plays),
                        [&] { return prepareOnce(plays) * 1e3; });
    state.SetItemsProcessed(state.iterations() * plays);
}
BENCHMARK(BM_PreparePlays)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

void BM_PreparePlaysScaling(benchmark::State& state) {
    double small = 0;
    double large = 0;
    bench::coldThenWarm(state, "PreparePlaysScaling", [&] {
        const double a = prepareOnce(10000);
        const double b = prepareOnce(20000);
        small += a;
        large += b;
        return (a + b) * 1e3;
    });
    state.counters["ratio_20000_to_10000"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_PreparePlaysScaling)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvek
