// Load placement (movement and merging of loads, play configurations,
// memory ranges) on generated programs of 10,000 and 20,000 plays, once with
// waveforms that fit into the memory (every load at the start) and once with
// waveforms that do not (loads stay with their plays, repeated plays of one
// waveform merge their loads). Each run places a freshly prepared tree; only
// the placement is timed, in CPU time of the thread (steadier on a shared
// machine). The scaling benchmarks report the time of 20,000 plays over that
// of 10,000 (about 2 when placement is linear).

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/thread_cpu_time.hpp"
#include "prefetch/testing/play_tree_fixture.hpp"

namespace tarvek {
namespace {

using testing::PlayTree;

double threadCpuSeconds() {
    return std::chrono::duration<double>(threadCpuTime()).count();
}

// Blocks of ten plays over 200 waveforms of 64 samples: a waveform played
// three times in a row, a loop with an index register set at its head, a
// branch, a locked waveform.
void buildProgram(PlayTree& t, int plays) {
    std::vector<Node::Ptr> top;
    int next = 0;
    // (Appending rather than operator+ keeps g++ 12 free of a false
    // -Wrestrict.)
    const auto nameOf = [](int n) { return std::string("w").append(std::to_string(n % 200)); };
    const auto play = [&] { return t.play(nameOf(next++)); };
    for (int block = 0; block * 10 < plays; ++block) {
        const std::string repeated = nameOf(next++);
        top.push_back(t.play(repeated));
        top.push_back(t.play(repeated));
        top.push_back(t.play(repeated));
        top.push_back(t.loop(PlayTree::seq({t.setvar(7), play(), play()})));
        top.push_back(t.branch({play(), play()}));
        const std::string locked = nameOf(next);
        top.push_back(t.lock(locked));
        top.push_back(play());
        top.push_back(t.unlock(locked));
    }
    t.body(top);
}

// One placement of a freshly prepared program, in seconds of CPU time.
double placeOnce(int plays, bool fits) {
    PlayTree t(AwgDeviceType::vardel_qa);
    if (!fits) {
        // 200 waveforms of 128 bytes take 25600.
        t.constants.waveformMemoryBytes = 16384;
    }
    buildProgram(t, plays);
    Prefetch& planner = t.planner();
    planner.preparePlays();
    t.layOut();
    const double start = threadCpuSeconds();
    planner.placeLoads();
    const double elapsed = threadCpuSeconds() - start;
    benchmark::DoNotOptimize(planner.loadsAtFront());
    return elapsed;
}

void BM_PlaceLoads(benchmark::State& state) {
    const int plays = static_cast<int>(state.range(0));
    const bool fits = state.range(1) != 0;
    for (auto _ : state) {
        state.SetIterationTime(placeOnce(plays, fits));
    }
    state.SetItemsProcessed(state.iterations() * plays);
}
BENCHMARK(BM_PlaceLoads)
    ->ArgsProduct({{10000, 20000}, {1, 0}})
    ->ArgNames({"plays", "fits"})
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

void BM_PlaceLoadsScaling(benchmark::State& state) {
    const bool fits = state.range(0) != 0;
    placeOnce(10000, fits);  // warm up
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        const double a = placeOnce(10000, fits);
        const double b = placeOnce(20000, fits);
        small += a;
        large += b;
        state.SetIterationTime(a + b);
    }
    state.counters["ratio_20000_to_10000"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_PlaceLoadsScaling)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"fits"})
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvek
