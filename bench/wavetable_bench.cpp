// Waveform tables at the scale of large generated programs: registering
// thousands of generated waveforms (each looked up by its call first, as the
// waveform generator does), then laying out and allocating most of them in
// FIFO mode in a fragmented waveform memory. Run with 10k, 20k and 40k
// waveforms; the fitted complexity should be linear.

#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "cold_warm.hpp"
#include "device/device_constants.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {
namespace {

// quensa, with a wave table large enough for the biggest run.
const DeviceConstants& constants() {
    static const DeviceConstants c = [] {
        DeviceConstants d = getDeviceConstants(AwgDeviceType::quensa);
        d.maxWaveforms = 1 << 20;
        return d;
    }();
    return c;
}

// Samples per waveform: mostly below one 4096-byte line, some of several
// lines, so small blocks share lines and large ones leave gaps behind them.
std::size_t lengthOf(std::mt19937& rng) {
    const unsigned kind = rng() % 10;
    if (kind < 6) {
        return 32 + rng() % 1500;
    }
    if (kind < 9) {
        return 2048 + rng() % 6000;
    }
    return 8192 + rng() % 24000;
}

std::shared_ptr<WavetableFront> registerGenerated(std::size_t count) {
    auto front =
        std::make_shared<WavetableFront>(constants(), Address32{0}, 0, boost::filesystem::path{});
    std::mt19937 rng(1);
    for (std::size_t i = 0; i < count; ++i) {
        front->setLineNr(static_cast<int>(10 + i / 16));
        const std::size_t length = lengthOf(rng);
        const std::vector<Value> args{Value(static_cast<int32_t>(length)),
                                      Value(0.37 * static_cast<double>(i)), Value(0.5)};
        if (!front->getWaveformByFunDescr("gauss", args)) {
            auto wave = front->newWaveform(
                Signal(Signal::ReserveOnly{}, length, MarkerBitsPerChannel{0}), "gauss", args);
            wave->load = true;
        }
        // A repeated call, found again.
        benchmark::DoNotOptimize(front->getWaveformByFunDescr("gauss", args));
    }
    return front;
}

void allocate(const WavetableFront& front, std::size_t used) {
    WavetableIR table(front, constants(), Address32{0}, 0, {}, {});
    std::vector<std::shared_ptr<WaveformIR>> list(table.begin(),
                                                  table.begin() + static_cast<long>(used));
    table.setUsedWaveforms(list);
    table.assignWaveIndexImplicit();
    table.alignWaveformSizes();
    table.assignWaveformAllocationSizes();
    // A few dozen fixed waveforms hold lines of the preload cache throughout.
    for (std::size_t i = 0; i < list.size(); i += list.size() / 40) {
        list[i]->fixed = true;
    }
    table.updateWaveforms(true, true);
    benchmark::DoNotOptimize(table.getNextSegmentAddress());
}

void BM_RegisterAndAllocateFifo(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    bench::coldThenWarm(state, bench::key("RegisterAndAllocateFifo", state.range(0)), [&] {
        const auto front = registerGenerated(count);
        allocate(*front, count * 4 / 5);
    });
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegisterAndAllocateFifo)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_RegisterGenerated(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    bench::coldThenWarm(state, bench::key("RegisterGenerated", state.range(0)),
                        [&] { benchmark::DoNotOptimize(registerGenerated(count)); });
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegisterGenerated)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_AllocateFifo(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto front = registerGenerated(count);
    bench::coldThenWarm(state, bench::key("AllocateFifo", state.range(0)),
                        [&] { allocate(*front, count * 4 / 5); });
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AllocateFifo)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_AllocateNormal(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto front = registerGenerated(count);
    bench::coldThenWarm(state, bench::key("AllocateNormal", state.range(0)), [&] {
        WavetableIR table(*front, constants(), Address32{0}, 0, {}, {});
        std::vector<std::shared_ptr<WaveformIR>> list(table.begin(), table.end());
        table.setUsedWaveforms(list);
        table.assignWaveIndexImplicit();
        table.alignWaveformSizes();
        table.assignWaveformAllocationSizes();
        table.updateWaveforms(false, true);
        benchmark::DoNotOptimize(table.getNextSegmentAddress());
    });
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AllocateNormal)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace tarvek
