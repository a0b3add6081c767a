// Scopes at the scale of large unrolled programs: N symbols declared in
// nested scopes, then each looked up (and read) from the innermost scope of
// its chain. Run with 10k to 100k symbols; the time per symbol should stay
// flat (the fitted complexity linear in N).
//
//   Wide: a fixed chain of 9 nested scopes, the symbols spread over all of
//         them, so each scope holds N/9 symbols.
//   Deep: a new nested scope every 10 symbols, chains up to 64 deep, so the
//         number of scopes grows with N.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cold_warm.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "device/device_constants.hpp"
#include "lowering/global_resources.hpp"
#include "lowering/static_resources.hpp"

namespace tarvek {
namespace {

std::shared_ptr<GlobalResources> newCompilation() {
    auto statics = std::make_shared<StaticResources>([](const std::string&) {});
    AWGCompilerConfig config;
    config.deviceType = AwgDeviceType::quensa;
    config.sampleRate = 2.4e9;
    statics->init(config, getDeviceConstants(config.deviceType));
    return std::make_shared<GlobalResources>(statics);
}

std::vector<std::string> symbolNames(std::size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("value_" + std::to_string(i));
    }
    return names;
}

// Declares every name in `scopeOf(i)` and reads it back from `readerOf(i)`.
template <typename Layout>
void declareAndLookUp(benchmark::State& state, const char* name, Layout layout) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> names = symbolNames(count);
    bench::coldThenWarm(state, bench::key(name, state.range(0)), [&] {
        const auto global = newCompilation();
        std::vector<std::shared_ptr<Resources>> declaring;
        std::vector<std::shared_ptr<Resources>> reading;
        layout(global, count, declaring, reading);
        for (std::size_t i = 0; i < count; ++i) {
            declaring[i]->addConst(names[i], static_cast<double>(i), VarSubType::None);
        }
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            sum += reading[i]->readConst(names[i], EDirection::eIN).value.toDouble();
            sum += reading[i]->readConst("M_PI", EDirection::eIN).value.toDouble();
        }
        benchmark::DoNotOptimize(sum);
    });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
    state.SetComplexityN(static_cast<int64_t>(count));
}

void BM_WideScopes(benchmark::State& state) {
    declareAndLookUp(state, "WideScopes", [](const std::shared_ptr<GlobalResources>& global,
                                             std::size_t count, auto& declaring, auto& reading) {
        std::vector<std::shared_ptr<Resources>> chain{global};
        for (int depth = 1; depth < 9; ++depth) {
            chain.push_back(chain.back()->createSubScope("block"));
        }
        for (std::size_t i = 0; i < count; ++i) {
            declaring.push_back(chain[i % chain.size()]);
            reading.push_back(chain.back());
        }
    });
}

void BM_DeepScopes(benchmark::State& state) {
    declareAndLookUp(state, "DeepScopes", [](const std::shared_ptr<GlobalResources>& global,
                                             std::size_t count, auto& declaring, auto& reading) {
        std::shared_ptr<Resources> scope = global;
        std::size_t first = 0;  // first symbol of the current chain
        int depth = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i % 10 == 0) {
                if (depth == 64) {
                    for (std::size_t j = first; j < i; ++j) {
                        reading[j] = scope;
                    }
                    scope = global;
                    first = i;
                    depth = 0;
                }
                scope = scope->createSubScope("loop");
                ++depth;
            }
            declaring.push_back(scope);
            reading.push_back(nullptr);
        }
        for (std::size_t j = first; j < count; ++j) {
            reading[j] = scope;
        }
    });
}

BENCHMARK(BM_WideScopes)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepScopes)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvek
