#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/awg_device_type.hpp"
#include "waveform/files/csv_exception.hpp"
#include "waveform/files/csv_parser.hpp"
#include "waveform/signal.hpp"
#include "waveform/table/sample_budget.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {

// The refusal of a waveform file's samples beyond the sample budget.
inline WavetableException fileSamplesRefused(const Waveform& wave, const std::string& why) {
    return WavetableException("the waveform file '" + (wave.file ? wave.file->path : wave.name) +
                              "' holds " + why);
}

// Reads a CSV waveform's samples on first use with the table's own reader.
// Other waveforms, and CSV waveforms that already hold samples (a
// reserve-only signal is materialised first), are left as they are. Reader
// failures reach the table's caller as WavetableException with the reader's
// text.
//
// The samples count against `budget` like every waveform's: a file whose
// samples do not fit is refused before they are allocated (or, from the
// waveform file cache, before they are taken) and leaves the waveform
// without samples, so a later use is refused again.
template <typename Record>
void loadCsvWaveform(CsvParser& csv, AwgDeviceType kind, const std::shared_ptr<Record>& wave,
                     SampleBudget& budget) {
    if (wave->type != Waveform::File::Type::csv) {
        return;
    }
    wave->signal.checkAllocation();
    if (!wave->signal.samples.empty()) {
        return;
    }
    csv.setSizeCheck([&budget](const Waveform& read, std::uint64_t entries) {
        if (const auto refused = budget.refusal(entries)) {
            throw fileSamplesRefused(read, *refused);
        }
    });
    struct ResetCheck {
        CsvParser& csv;
        ~ResetCheck() { csv.setSizeCheck(nullptr); }
    } reset{csv};
    // What a read keeps (all of a good file, the part before a fault of a bad
    // one) fits, since its size was asked first.
    const auto charge = [&] {
        if (const auto refused = budget.charge(wave->signal.samples.size())) {
            wave->signal = Signal();
            throw fileSamplesRefused(*wave, *refused);
        }
    };
    try {
        csv.csvFileToWaveform(wave, kind);
    } catch (const CsvException& e) {
        charge();
        throw WavetableException(e.what());
    }
    charge();
}

}  // namespace tarvek
