#pragma once

// Cold and warm figures for every benchmark. The framework settles its
// iteration count by running a benchmark several times, and a run whose one
// iteration takes longer than its minimum time counts that single, first
// iteration: a cold figure reported as a warm one. So every benchmark times
// its body through coldThenWarm, which, the first time a benchmark (and
// argument) runs in the process, measures the first run of the body alone
// (counter "cold_ms") and then at least kMinWarmRuns further runs, for at
// least kMinWarmSeconds, whose median is the counter "warm_ms". Both are the
// processor time of the benchmark's thread in milliseconds, which a loaded
// machine does not inflate. The framework's own loop follows as before; its
// time per iteration is a warm figure too once the runs above have warmed the
// process.
//
// A body that prepares something untimed returns the milliseconds of its
// timed part (see timedMs); its benchmark is then registered with
// UseManualTime, and every figure is that part's.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/thread_cpu_time.hpp"

namespace tarvek::bench {

inline constexpr int kMinWarmRuns = 3;
inline constexpr double kMinWarmSeconds = 0.3;

struct ColdWarm {
    double coldMs = 0;
    double warmMs = 0;
    int warmRuns = 0;
};

// Milliseconds of the calling thread's processor time that work() takes.
template <class Work>
double timedMs(Work&& work) {
    const auto start = threadCpuTime();
    work();
    return std::chrono::duration<double, std::milli>(threadCpuTime() - start).count();
}

// The milliseconds of one run of body: its own figure when it returns one.
template <class Body>
double threadMs(Body& body) {
    if constexpr (std::is_same_v<std::invoke_result_t<Body&>, double>) {
        return body();
    } else {
        return timedMs(body);
    }
}

// The figures of the benchmark `key`, measured on its first call in the
// process (benchmarks run one after another on one thread).
template <class Body>
const ColdWarm& coldWarmFigures(const std::string& key, Body& body) {
    static std::map<std::string, ColdWarm> measured;
    const auto known = measured.find(key);
    if (known != measured.end()) {
        return known->second;
    }
    ColdWarm figures;
    figures.coldMs = threadMs(body);
    std::vector<double> runs;
    double total = 0;
    while (static_cast<int>(runs.size()) < kMinWarmRuns || total < kMinWarmSeconds * 1e3) {
        runs.push_back(threadMs(body));
        total += runs.back();
    }
    std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2),
                     runs.end());
    figures.warmMs = runs[runs.size() / 2];
    figures.warmRuns = static_cast<int>(runs.size());
    return measured.emplace(key, figures).first->second;
}

// Times `body` as the benchmark's iteration, with the cold and warm counters
// above. `key` names the benchmark and its arguments.
template <class Body>
void coldThenWarm(benchmark::State& state, const std::string& key, Body&& body) {
    const ColdWarm& figures = coldWarmFigures(key, body);
    for (auto _ : state) {
        if constexpr (std::is_same_v<std::invoke_result_t<Body&>, double>) {
            state.SetIterationTime(body() / 1e3);
        } else {
            body();
        }
    }
    state.counters["cold_ms"] = figures.coldMs;
    state.counters["warm_ms"] = figures.warmMs;
    state.counters["warm_runs"] = figures.warmRuns;
}

// The key of a benchmark with one argument.
inline std::string key(const char* name, std::int64_t argument) {
    return std::string(name) + "/" + std::to_string(argument);
}

}  // namespace tarvek::bench
