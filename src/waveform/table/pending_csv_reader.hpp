#pragma once

#include <cstddef>
#include <memory>

#include <boost/filesystem/path.hpp>

#include "device/awg_device_type.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek::detail {

// Stands in for the CSV waveform file reader until it is available.
class PendingCsvReader {
  public:
    PendingCsvReader(std::size_t, const boost::filesystem::path&) {}

    template <class W>
    void csvFileToWaveform(const std::shared_ptr<W>&, AwgDeviceType) {
        throw WavetableException("CSV waveform files cannot be read yet");
    }
};

}  // namespace tarvek::detail
