// Waveform files in CSV form (plain tables of floating-point samples or of
// integer device words, time blocks, time columns) through the reader that
// the waveform tables use, with the cache off. The first byte chooses the
// target kind (the width of integer words) and whether the file is read a
// second time with the settings the first read left in the file record; the
// rest is the file.
//
// A file is refused with CsvException, or gives a consistent signal whose
// device words can be made.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "device/awg_device_type.hpp"
#include "device/device_constants.hpp"
#include "fuzz_support.hpp"
#include "waveform/files/csv_parser.hpp"
#include "waveform/waveform_front.hpp"

namespace {

void requireConsistent(const tarvek::Signal& signal) {
    if (signal.channels == 0 || signal.markerBits.size() != signal.channels ||
        signal.samples.size() != signal.length * signal.channels ||
        signal.marker.size() != signal.samples.size()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvek::fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    const tarvek::AwgDeviceType kind =
        (choice & 1U) != 0 ? tarvek::AwgDeviceType::baltor : tarvek::AwgDeviceType::vardel_qa;
    const bool readTwice = (choice & 2U) != 0;
    const std::string path = (tarvek::fuzz::scratchFolder() / "wave.csv").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << input.rest();
    }

    const tarvek::DeviceConstants constants = tarvek::getDeviceConstants(kind);
    const auto wave = std::make_shared<tarvek::WaveformFront>(
        tarvek::Waveform("w", tarvek::Waveform::File::Type::csv,
                         std::make_shared<tarvek::Waveform::File>(path), constants));
    tarvek::CsvParser parser(0UL, {});
    for (int read = 0; read < (readTwice ? 2 : 1); ++read) {
        try {
            parser.csvFileToWaveform(wave, kind);
        } catch (const tarvek::CsvException&) {
            return 0;
        }
        requireConsistent(wave->signal);
        const auto format =
            (choice & 4U) != 0 ? tarvek::SampleFormat::baltor : tarvek::SampleFormat::quensa;
        wave->signal.getRawData(format);
    }
    return 0;
}
