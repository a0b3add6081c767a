#pragma once

#include <memory>

#include "device/awg_device_type.hpp"
#include "waveform/files/csv_exception.hpp"
#include "waveform/files/csv_parser.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {

// Reads a CSV waveform's samples on first use with the table's own reader.
// Other waveforms, and CSV waveforms that already hold samples (a
// reserve-only signal is materialised first), are left as they are. Reader
// failures reach the table's caller as WavetableException with the reader's
// text.
template <typename Record>
void loadCsvWaveform(CsvParser& csv, AwgDeviceType kind, const std::shared_ptr<Record>& wave) {
    if (wave->type != Waveform::File::Type::csv) {
        return;
    }
    wave->signal.checkAllocation();
    if (!wave->signal.samples.empty()) {
        return;
    }
    try {
        csv.csvFileToWaveform(wave, kind);
    } catch (const CsvException& e) {
        throw WavetableException(e.what());
    }
}

}  // namespace tarvek
