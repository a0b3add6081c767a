// Built-in calls at the rate of a large unrolled loop: each iteration calls
// one built-in through the dispatcher. Every call should cost well under a
// microsecond, so that 131072 unrolled iterations stay far below a second.
//
//   Math:      sqrt(x) folded into a constant.
//   Message:   info("x = %1%, y = %2%", i, 2.5) formatted into a message entry.
//   SetRate:   a rate placeholder with its play node.
//   Generate:  gauss(1024, 512, 64) again: the earlier waveform is found by
//              its call, nothing is computed.
//   Refused:   a call refused by the device check (the exception path).

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "builtins/builtins_test_support.hpp"
#include "cold_warm.hpp"

namespace tarvek {
namespace {

using testing::BuiltinsCompilation;
using testing::constant;
using testing::text;

void run(benchmark::State& state, const std::string& name,
         const std::vector<EvalResultValue>& args) {
    BuiltinsCompilation compilation({AwgDeviceType::baltor});
    bench::coldThenWarm(state, name, [&] {
        try {
            benchmark::DoNotOptimize(compilation.call(name, args));
        } catch (const CustomFunctionsException& e) {
            benchmark::DoNotOptimize(e.what());
        }
    });
    state.SetItemsProcessed(state.iterations());
}

void BM_Math(benchmark::State& state) {
    run(state, "sqrt", {constant(2.0)});
}
void BM_Message(benchmark::State& state) {
    run(state, "info", {text("x = %1%, y = %2%"), constant(42), constant(2.5)});
}
void BM_SetRate(benchmark::State& state) {
    run(state, "setRate", {constant(3)});
}
void BM_Generate(benchmark::State& state) {
    run(state, "gauss", {constant(1024), constant(512), constant(64)});
}
void BM_Refused(benchmark::State& state) {
    run(state, "setPrecompClear", {constant(1)});
}

BENCHMARK(BM_Math);
BENCHMARK(BM_Message);
BENCHMARK(BM_SetRate);
BENCHMARK(BM_Generate);
BENCHMARK(BM_Refused);

}  // namespace
}  // namespace tarvek
