#include "waveform/raw_wave.hpp"

#include <boost/throw_exception.hpp>

#include "foundation/exception.hpp"
#include "waveform/sample_words.hpp"

namespace tarvek {
namespace {

void requireMarkers(const std::vector<double>& samples, const std::vector<std::uint8_t>& marker) {
    if (marker.size() < samples.size()) {
        BOOST_THROW_EXCEPTION(Exception(KQ_ERROR_INVALID_ARGUMENT,
                                        "waveform has " + std::to_string(samples.size()) +
                                            " samples but only " + std::to_string(marker.size()) +
                                            " marker bytes"));
    }
}

}  // namespace

const std::uint8_t* RawWavePlaceHolder::ptr() const {
    zeros_.resize(bytes_);
    return zeros_.data();
}

RawWaveQuensa16::RawWaveQuensa16(const std::vector<double>& samples,
                                 const std::vector<std::uint8_t>& marker,
                                 const MarkerBitsPerChannel& markerBits) {
    unsigned used = 0;
    for (auto bits : markerBits) {
        used |= bits & 3u;
    }
    words_.resize(samples.size());
    if (used == 0) {
        util::wave::toWords16(samples.data(), words_.data(), samples.size());
        return;
    }
    requireMarkers(samples, marker);
    if (used == 1) {
        util::wave::toWords15(samples.data(), marker.data(), words_.data(), samples.size());
    } else {
        util::wave::toWords14(samples.data(), marker.data(), words_.data(), samples.size());
    }
}

RawWaveBaltor::RawWaveBaltor(const std::vector<double>& samples,
                             const std::vector<std::uint8_t>& marker) {
    requireMarkers(samples, marker);
    words_.resize(samples.size());
    util::wave::toWords14(samples.data(), marker.data(), words_.data(), samples.size());
}

}  // namespace tarvek
