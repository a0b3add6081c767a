// Conversion of a 10-million-sample two-channel waveform (20 million sample
// entries) into device words, in each word layout. Items are sample entries,
// so items per second compare directly with bench/sample_format_numpy.py.

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "cold_warm.hpp"
#include "waveform/signal.hpp"

namespace tarvek {
namespace {

// Every benchmark goes through convert, which builds its signal once with makeSignal and then has
// coldThenWarm run the conversion on that same signal. Only the marker bit counts and the
// SampleFormat differ between the cases.
constexpr std::size_t kLength = 10'000'000;
constexpr std::uint16_t kChannels = 2;

Signal makeSignal(MarkerBitsPerChannel markerBits) {
    // The constant seed gives every case the same samples, so their times differ by layout and not
    // by data.
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> samples(kLength * kChannels);
    std::vector<std::uint8_t> marker(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = uniform(random);
        // Cycles through 0, 1, 2, 3, so entry 6 gets 2 and both low marker bits vary.
        marker[i] = static_cast<std::uint8_t>(i & 3);
    }
    return Signal(samples, marker, markerBits);
}

void convert(benchmark::State& state, const char* name, MarkerBitsPerChannel markerBits,
             SampleFormat format) {
    const Signal signal = makeSignal(std::move(markerBits));
    bench::coldThenWarm(state, name, [&] {
        auto raw = signal.getRawData(format);
        // Keeps the result observable; otherwise the compiler could drop work whose output is
        // unused.
        benchmark::DoNotOptimize(raw->ptr());
    });
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(signal.samples.size()));
    // Counts input: an 8-byte double plus a 1-byte marker per entry, 180,000,000 bytes an
    // iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(signal.samples.size() * 9));
}

void BM_Quensa16(benchmark::State& state) { convert(state, "Quensa16", {0, 0}, SampleFormat::quensa); }
void BM_Quensa15Plus1(benchmark::State& state) { convert(state, "Quensa15Plus1", {1, 0}, SampleFormat::quensa); }
void BM_Quensa14Plus2(benchmark::State& state) { convert(state, "Quensa14Plus2", {2, 3}, SampleFormat::quensa); }
void BM_Baltor(benchmark::State& state) { convert(state, "Baltor", {0, 0}, SampleFormat::baltor); }

// The callback returns no time, so UseManualTime is not set here.
BENCHMARK(BM_Quensa16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quensa15Plus1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quensa14Plus2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baltor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvek
