// Reading a waveform file of 1,000,000 rows of two float channels, the form
// bench/csv_numpy.py times with numpy.loadtxt. Throughput is in bytes of file
// text per second. The file comes from TARVEK_CSV_BENCH_FILE when set (so
// both programs read the very same file), else it is generated once.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include "cold_warm.hpp"
#include "device/device_constants.hpp"
#include "waveform/files/csv_parser.hpp"
#include "waveform/waveform_front.hpp"

namespace {

constexpr int kRows = 1000000;

// Row i holds sin and cos of i / 1000 with 8 decimals; csv_numpy.py writes
// the same text.
std::string generateFile() {
    const boost::filesystem::path path =
        boost::filesystem::temp_directory_path() / "tarvek-csv-bench-1m.csv";
    if (!boost::filesystem::exists(path)) {
        std::string text;
        text.reserve(static_cast<std::size_t>(kRows) * 24);
        char line[64];
        for (int i = 0; i < kRows; ++i) {
            const int n = std::snprintf(line, sizeof line, "%.8f,%.8f\n", std::sin(i / 1000.0),
                                        std::cos(i / 1000.0));
            text.append(line, static_cast<std::size_t>(n));
        }
        std::ofstream(path.string(), std::ios::binary) << text;
    }
    return path.string();
}

const std::string& benchFile() {
    static const std::string path = [] {
        const char* given = std::getenv("TARVEK_CSV_BENCH_FILE");
        return given && *given ? std::string(given) : generateFile();
    }();
    return path;
}

// The whole read of one file as a waveform table does it (cache off).
void BM_CsvReadTwoChannelFloats(benchmark::State& state) {
    const std::string& path = benchFile();
    const tarvek::DeviceConstants constants =
        tarvek::getDeviceConstants(tarvek::AwgDeviceType::quensa);
    tarvek::CsvParser parser(0, {});
    tarvek::bench::coldThenWarm(state, "CsvReadTwoChannelFloats", [&] {
        const auto wave = std::make_shared<tarvek::WaveformFront>(
            tarvek::Waveform("w", tarvek::Waveform::File::Type::csv,
                             std::make_shared<tarvek::Waveform::File>(path), constants));
        parser.csvFileToWaveform(wave, tarvek::AwgDeviceType::quensa);
        benchmark::DoNotOptimize(std::as_const(wave->signal.samples).data());
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(boost::filesystem::file_size(path)) *
                            state.iterations());
}
BENCHMARK(BM_CsvReadTwoChannelFloats)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
