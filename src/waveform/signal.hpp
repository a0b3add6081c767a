#pragma once

// The samples of a waveform: doubles nominally in [-1, 1], interleaved by
// channel (entry i * channels + c is sample i of channel c), one marker byte
// per entry and the OR of each channel's marker bits.
//
// Copies of a signal share its samples and marker bytes (CowVector) until one
// of them changes them: the waveform tables and every copied record hold one
// buffer. Read them through a const signal (or std::as_const) so that a
// shared buffer is not copied for reading.
//
// Invariants every operation keeps (and refuses to break): at least one
// channel, one marker-bits entry per channel, one marker byte per sample
// entry. Unless the signal only reserves memory, samples and marker hold
// channels x length entries once filling is complete.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/json/fwd.hpp>

#include "device/sample_format.hpp"
#include "waveform/cow_vector.hpp"
#include "waveform/marker_bits.hpp"
#include "waveform/raw_wave.hpp"

namespace tarvek {

class Signal {
  public:
    // Selects the reserve-only constructor.
    struct ReserveOnly {};

    // The most sample entries a signal may hold or describe: two bytes per
    // entry must stay within the 32-bit sizes of the image.
    static constexpr std::uint64_t maxEntries = 0x7FFFFFFF;

    // One channel, no samples.
    Signal() : markerBits{0} {}
    // Markers and marker bits zero; length = entries / channels.
    Signal(CowVector<double> samples, std::uint16_t channels);
    // One channel with room for `length` samples, appended one by one.
    explicit Signal(std::size_t length);
    // `count` entries over all channels, each `value` with marker byte
    // `marker`; every channel's marker bits are `marker`.
    Signal(std::size_t count, double value, std::uint8_t marker, std::uint16_t channels);
    // Describes channels x length samples without holding them.
    Signal(ReserveOnly, std::size_t length, const MarkerBitsPerChannel& markerBits);
    // Empty, with room for length x channels entries.
    Signal(std::size_t length, const MarkerBitsPerChannel& markerBits);
    Signal(CowVector<double> samples, CowVector<std::uint8_t> marker,
           const MarkerBitsPerChannel& markerBits);
    // Takes the two buffers over; length as given.
    Signal(CowVector<double> samples, CowVector<std::uint8_t> marker,
           MarkerBitsPerChannel markerBits, std::uint16_t channels, bool reserveOnly,
           std::size_t length);

    Signal(const Signal&) = default;
    Signal(Signal&&) noexcept = default;
    Signal& operator=(const Signal&) = default;
    Signal& operator=(Signal&&) noexcept = default;
    ~Signal() = default;

    // Appends one sample entry; its marker byte is ORed into the marker bits
    // of the channel the entry belongs to.
    void append(double value, std::uint8_t marker) {
        const std::size_t k = samples.size();
        if (markerBits.empty() || channels == 0) {
            refuseNoChannels();
        }
        samples.push_back(value);
        this->marker.push_back(marker);
        markerBits[k % markerBits.size()] |= marker;
        length = samples.size() / channels;
    }
    // Appends all of `other` (materialising it if it only reserves memory);
    // both must have the same channel count.
    void append(Signal& other);
    // A reserve-only signal gets zero samples and markers for channels x
    // length entries (never shortened); it stays reserve-only.
    void checkAllocation();
    // Unless reserve-only, samples and markers become length x channels
    // entries (new ones zero); `length` is set in every case.
    void resizeSamples(std::size_t length);

    // Device words (see RawWave); a reserve-only signal gives zero words of
    // channels x length x 2 bytes without allocating them.
    std::unique_ptr<RawWave> getRawData(SampleFormat format) const;

    boost::json::value toJson() const;
    // Raises boost::system::system_error with a boost::json error code for a
    // missing key, a value of the wrong kind, or arrays that do not fit the
    // channel count.
    static Signal fromJson(const boost::json::value& json);

    // Samples match within a relative and absolute 1e-12 of the right side.
    bool operator==(const Signal& other) const;

    CowVector<double> samples;
    CowVector<std::uint8_t> marker;
    MarkerBitsPerChannel markerBits;
    std::uint16_t channels = 1;
    bool reserveOnly = false;
    std::uint64_t length = 0;

  private:
    [[noreturn]] static void refuseNoChannels();
};

}  // namespace tarvek
