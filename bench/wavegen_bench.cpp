// Computing 10-million-sample waveforms with the waveform functions: a gauss
// pulse and a sine. Items are samples, so items per second compare directly
// with bench/wavegen_numpy.py, which times numpy on the same formulas and runs
// this program beside it.

#include <cstdint>
#include <memory>
#include <random>
#include <utility>

#include <benchmark/benchmark.h>

#include "cold_warm.hpp"
#include "device/device_constants.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {
namespace {

constexpr std::int32_t kLength = 10'000'000;

WaveformGenerator& generator() {
    static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    static WaveformGenerator instance(
        std::make_shared<WavetableFront>(constants, Address32{0}, 0, boost::filesystem::path{}),
        [](const std::string&) {}, std::make_shared<std::mt19937_64>(5489));
    return instance;
}

// The member that computes the samples, without the waveform table.
void run(benchmark::State& state, const char* name,
         Signal (WaveformGenerator::*function)(const std::vector<Value>&),
         const std::vector<Value>& args) {
    WaveformGenerator& gen = generator();
    bench::coldThenWarm(state, name, [&] {
        Signal signal = (gen.*function)(args);
        benchmark::DoNotOptimize(std::as_const(signal.samples).data());
    });
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLength);
}

// gauss(N, A, N/2, N/8) and sine(N, A, 0.1, 3): the forms wavegen_numpy.py times.
void BM_Gauss10M(benchmark::State& state) {
    run(state, "Gauss10M", &WaveformGenerator::gauss,
        {Value(kLength), Value(0.9), Value(kLength / 2.0), Value(kLength / 8.0)});
}

void BM_Sine10M(benchmark::State& state) {
    run(state, "Sine10M", &WaveformGenerator::sin, {Value(kLength), Value(0.9), Value(0.1), Value(3.0)});
}

// Through the function table and the waveform table, as a program's call:
// every iteration registers a new waveform (the arguments differ).
void BM_SineCall10M(benchmark::State& state) {
    WaveformGenerator& gen = generator();
    double phase = 0.0;
    bench::coldThenWarm(state, "SineCall10M", [&] {
        phase += 1e-3;
        std::shared_ptr<WaveformFront> wave;
        const double ms = bench::timedMs([&] {
            wave = gen.call("sine", {Value(kLength), Value(0.9), Value(phase), Value(3.0)});
        });
        benchmark::DoNotOptimize(wave.get());
        wave->signal = Signal();  // keep the table's memory small
        return ms;
    });
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kLength);
}

BENCHMARK(BM_Gauss10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sine10M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SineCall10M)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvek
