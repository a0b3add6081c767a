#pragma once

// The back-end form of a waveform: the record plus the flags and alignment
// that prefetch planning and the waveform memory allocation set.

#include <cstdint>
#include <memory>

#include <boost/json/object.hpp>

#include "waveform/waveform.hpp"

namespace tarvek {

class WaveformFront;

class WaveformIR : public Waveform {
  public:
    // A copy of the source's Waveform part under the same name (front-end
    // fields are dropped). Flags clear, alignment from the source's
    // constants; a shared file record is reset (hash emptied, CSV settings back
    // to their defaults) so that the CSV reader detects them again.
    explicit WaveformIR(const std::shared_ptr<Waveform>& source);
    explicit WaveformIR(const std::shared_ptr<WaveformFront>& source);
    // A new back-end record from a record value.
    explicit WaveformIR(Waveform waveform);

    // The element of the image's ".waveforms" index; every value is a JSON
    // string, numbers included. The format does not change it.
    boost::json::object toJsonElement(SampleFormat format) const;

    bool used = false;
    bool fixed = false;
    bool preloaded = false;
    std::uint32_t alignment = 0;
};

}  // namespace tarvek
