/*
 * Builds, extends, converts and serialises signals while keeping the sample and marker buffers
 * equally long and one marker-bits entry per channel. The constructors run their checks through
 * small helpers that throw, partly inside the initialiser lists, so an inconsistent signal is not
 * created. entryCount puts one upper limit on sizes before memory is reserved or resized. A
 * reserve-only signal carries just its length until checkAllocation gives it zero entries, which
 * append relies on. toJson and fromJson mirror each other, and fromJson compares the members with
 * one another before it constructs anything.
 */
#include "waveform/signal.hpp"

#include <cmath>
#include <string>

#include <boost/json.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

// Raises KQ_ERROR_INVALID_ARGUMENT for signals whose parts contradict each other. Sizes over the
// limit are reported by entryCount with KQ_ERROR_LENGTH, so a caller can tell the two apart.
[[noreturn]] void refuse(const std::string& what) {
    BOOST_THROW_EXCEPTION(Exception(KQ_ERROR_INVALID_ARGUMENT, "inconsistent signal: " + what));
}

std::uint16_t channelsOf(const MarkerBitsPerChannel& markerBits) {
    if (markerBits.empty()) {
        refuse("no channels");
    }
    // Tested before the cast below, which would cut 65536 entries down to 0 channels.
    if (markerBits.size() > 0xFFFF) {
        refuse(std::to_string(markerBits.size()) + " channels");
    }
    return static_cast<std::uint16_t>(markerBits.size());
}

// Returns its argument so that it can stand in an initialiser list. Members are initialised in
// declaration order, markerBits before length, so a zero count throws here before a constructor
// divides by it.
std::uint16_t nonZero(std::uint16_t channels) {
    if (channels == 0) {
        refuse("no channels");
    }
    return channels;
}

// channels x length, refused when the image could not hold that many words.
std::size_t entryCount(std::uint64_t length, std::uint16_t channels) {
    // Dividing the limit avoids the product length * channels, which could wrap around for a huge
    // length. For two channels the largest length is 2147483647 / 2 = 1073741823. Zero channels
    // skip the test and give 0 entries.
    if (channels != 0 && length > Signal::maxEntries / channels) {
        BOOST_THROW_EXCEPTION(Exception(
            KQ_ERROR_LENGTH, "waveform of " + std::to_string(length) + " samples on " +
                                 std::to_string(channels) +
                                 " channels exceeds the largest waveform the image can hold"));
    }
    return static_cast<std::size_t>(length * channels);
}

void requireMatchingMarkers(std::size_t samples, std::size_t marker) {
    if (samples != marker) {
        refuse(std::to_string(samples) + " samples but " + std::to_string(marker) +
               " marker bytes");
    }
}

}  // namespace

// Gives the inline append of the header a way to reach refuse, which is local to this source file.
void Signal::refuseNoChannels() {
    refuse("no channels");
}

// The marker and length initialisers read the member samples, because the parameter has already
// been moved from. The division drops an incomplete last frame: 5 entries on 2 channels give
// length 2, and the fifth entry stays in the buffer.
Signal::Signal(CowVector<double> samples_, std::uint16_t channels_)
    : samples(std::move(samples_)),
      marker(samples.size(), 0),
      markerBits(nonZero(channels_), 0),
      channels(channels_),
      length(samples.size() / channels_) {}

// length starts as the requested size although no samples are held yet; the first append replaces
// it with the count really present. The size check comes before reserve, so an absurd length is
// refused without an allocation attempt.
Signal::Signal(std::size_t length_) : markerBits{0}, channels(1), length(length_) {
    const std::size_t entries = entryCount(length_, 1);
    samples.reserve(entries);
    marker.reserve(entries);
}

// count covers all channels together: 6 entries on 3 channels give length 2.
Signal::Signal(std::size_t count, double value, std::uint8_t marker_, std::uint16_t channels_)
    : markerBits(nonZero(channels_), marker_), channels(channels_), length(count / channels_) {
    // Called for its limit check alone; with one channel the result is count itself.
    entryCount(count, 1);
    samples.assign(count, value);
    marker.assign(count, marker_);
}

// Accepts any length, since nothing is allocated here. The limit applies once the length is used,
// in checkAllocation or getRawData.
Signal::Signal(ReserveOnly, std::size_t length_, const MarkerBitsPerChannel& markerBits_)
    : markerBits(markerBits_),
      channels(channelsOf(markerBits_)),
      reserveOnly(true),
      length(length_) {}

Signal::Signal(std::size_t length_, const MarkerBitsPerChannel& markerBits_)
    : markerBits(markerBits_), channels(channelsOf(markerBits_)), length(length_) {
    const std::size_t entries = entryCount(length_, channels);
    samples.reserve(entries);
    marker.reserve(entries);
}

// length divides by the member channels, which is declared earlier and so has already passed
// channelsOf.
Signal::Signal(CowVector<double> samples_, CowVector<std::uint8_t> marker_,
               const MarkerBitsPerChannel& markerBits_)
    : samples(std::move(samples_)),
      marker(std::move(marker_)),
      markerBits(markerBits_),
      channels(channelsOf(markerBits_)),
      length(samples.size() / channels) {
    requireMatchingMarkers(samples.size(), marker.size());
}

// length is stored without comparing it with the buffers, because a reserve-only signal may
// describe more than it holds. A caller that passes real samples has to give the matching length,
// as fromJson ensures.
Signal::Signal(CowVector<double> samples_, CowVector<std::uint8_t> marker_,
               MarkerBitsPerChannel markerBits_, std::uint16_t channels_, bool reserveOnly_,
               std::size_t length_)
    : samples(std::move(samples_)),
      marker(std::move(marker_)),
      markerBits(std::move(markerBits_)),
      channels(nonZero(channels_)),
      reserveOnly(reserveOnly_),
      length(length_) {
    requireMatchingMarkers(samples.size(), marker.size());
    if (markerBits.size() != channels) {
        refuse(std::to_string(markerBits.size()) + " marker-bits entries for " +
               std::to_string(channels) + " channels");
    }
}

// The checks and the materialising of other come before the first change to this signal, so a
// refused append leaves its samples, markers and length as they were.
void Signal::append(Signal& other) {
    if (other.length == 0) {
        return;
    }
    // The fields are public, so marker bits may have been shortened from outside. The loop at the
    // end indexes both vectors up to channels and needs that many entries in each.
    if (channels == 0 || other.channels != channels || markerBits.size() < channels ||
        other.markerBits.size() < channels) {
        refuse("appending " + std::to_string(other.channels) + " channels to " +
               std::to_string(channels));
    }
    // Has to precede the size checks: a reserve-only signal may hold no entries yet, and its zeros
    // must count. The zeros stay in other afterwards.
    other.checkAllocation();
    requireMatchingMarkers(other.samples.size(), other.marker.size());
    entryCount((samples.size() + other.samples.size()) / channels, channels);
    if (&other == this) {
        // Inserting a vector into itself would read through invalidated
        // iterators; double it by index instead.
        const std::size_t n = samples.size();
        samples.reserve(2 * n);
        marker.reserve(2 * n);
        // n was taken before the loop, as the size grows with each push. The marker bits need no
        // update, because a value ORed with itself does not change.
        for (std::size_t i = 0; i < n; ++i) {
            samples.push_back(samples[i]);
            marker.push_back(marker[i]);
        }
    } else {
        // Reading through a const reference picks the const iterators, so a buffer that other
        // shares with further copies is not duplicated just to be read.
        const Signal& from = other;
        samples.insert(samples.end(), from.samples.begin(), from.samples.end());
        marker.insert(marker.end(), from.marker.begin(), from.marker.end());
        for (std::size_t c = 0; c < channels; ++c) {
            // Channel by channel: {1, 0} and {0, 2} become {1, 2}.
            markerBits[c] |= other.markerBits[c];
        }
    }
    // Counted from the entries held, which also replaces a length that a reserving constructor set
    // in advance.
    length = samples.size() / channels;
}

void Signal::checkAllocation() {
    if (!reserveOnly) {
        return;
    }
    // Throws for a length over the limit before either buffer grows.
    const std::size_t entries = entryCount(length, nonZero(channels));
    if (samples.size() < entries) {
        samples.resize(entries, 0.0);
    }
    if (marker.size() < entries) {
        marker.resize(entries, 0);
    }
}

void Signal::resizeSamples(std::size_t length_) {
    if (!reserveOnly) {
        // A buffer shared with another record is copied only when the size
        // really changes.
        const std::size_t entries = entryCount(length_, nonZero(channels));
        if (samples.size() != entries) {
            samples.resize(entries, 0.0);
        }
        if (marker.size() != entries) {
            marker.resize(entries, 0);
        }
    }
    // Reached only after the size check for signals that hold samples, so a refused size leaves
    // the old length in place.
    length = length_;
}

std::unique_ptr<RawWave> Signal::getRawData(SampleFormat format) const {
    if (reserveOnly) {
        // Two bytes per word: length 1000 on 2 channels describes 4000 bytes. At the entry limit
        // the product is 4294967294, which still fits in 32 bits.
        return std::make_unique<RawWavePlaceHolder>(entryCount(length, channels) * 2);
    }
    // The buffer is public and not every constructor checks its size, so the limit is applied
    // again before words are made.
    entryCount(samples.size(), 1);
    if (format == SampleFormat::quensa) {
        return std::make_unique<RawWaveQuensa16>(samples, marker, markerBits);
    }
    return std::make_unique<RawWaveBaltor>(samples, marker);
}

bool Signal::operator==(const Signal& other) const {
    if (samples.size() != other.samples.size()) {
        return false;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double a = samples[i];
        const double b = other.samples[i];
        // The allowance is taken from the right side: for b = 1 it is 2e-12, so a difference of
        // 1e-13 passes and 1e-11 does not. The negated form matters, because a comparison with NaN
        // is false and has to count as a mismatch.
        if (!(std::fabs(a - b) <= std::fabs(b) * 1e-12 + 1e-12)) {  // NaN never matches
            return false;
        }
    }
    return marker == other.marker && markerBits == other.markerBits && channels == other.channels &&
           reserveOnly == other.reserveOnly && length == other.length;
}

// --- JSON ------------------------------------------------------------------

namespace json = boost::json;

namespace {

// Throws the same exception type as a failed number conversion below, so callers of fromJson
// handle one type for malformed input.
[[noreturn]] void jsonFail(json::error e) {
    BOOST_THROW_EXCEPTION(boost::system::system_error(json::make_error_code(e)));
}

// The reference points into object and is valid as long as object lives and is not changed.
const json::value& member(const json::object& object, std::string_view key) {
    const json::value* v = object.if_contains(key);
    if (v == nullptr) {
        jsonFail(json::error::not_found);
    }
    return *v;
}

const json::array& arrayMember(const json::object& object, std::string_view key) {
    const json::value& v = member(object, key);
    if (!v.is_array()) {
        jsonFail(json::error::not_array);
    }
    return v.get_array();
}

// A non-negative integer, given as an integer or as a double with an exact
// integral value.
std::uint64_t unsignedNumber(const json::value& v) {
    boost::system::error_code ec;
    // Boost.JSON accepts 2.0 as 2, but reports not_exact for -1 or 1.5 instead of rounding or
    // wrapping.
    const auto n = v.to_number<std::uint64_t>(ec);
    if (ec) {
        BOOST_THROW_EXCEPTION(boost::system::system_error(ec));
    }
    return n;
}

}  // namespace

// A Boost.JSON object keeps its members in insertion order, so the order of these statements is
// the order in the serialised text. A reserve-only signal without entries writes empty arrays, and
// its size survives in length alone.
json::value Signal::toJson() const {
    json::object o;
    o["length"] = length;
    o["channels"] = static_cast<std::uint64_t>(channels);
    o["reserveOnly"] = reserveOnly;
    json::array data;
    data.reserve(samples.size());
    for (double s : samples) {
        data.emplace_back(s);
    }
    o["data"] = std::move(data);
    json::array markerArray;
    markerArray.reserve(marker.size());
    for (auto m : marker) {
        markerArray.emplace_back(static_cast<std::uint64_t>(m));
    }
    o["marker"] = std::move(markerArray);
    json::array bitsArray;
    for (auto b : markerBits) {
        bitsArray.emplace_back(static_cast<std::uint64_t>(b));
    }
    o["markerBits"] = std::move(bitsArray);
    return o;
}

// Members are read in a fixed order, data first and length last, so input with several faults
// reports the first one met.
Signal Signal::fromJson(const json::value& value) {
    if (!value.is_object()) {
        jsonFail(json::error::not_object);
    }
    const json::object& o = value.get_object();

    const json::array& data = arrayMember(o, "data");
    SampleVector<double> samples;
    samples.reserve(data.size());
    for (const auto& element : data) {
        boost::system::error_code ec;
        samples.push_back(element.to_number<double>(ec));
        // On failure the value just pushed is discarded along with the local vector.
        if (ec) {
            BOOST_THROW_EXCEPTION(boost::system::system_error(ec));
        }
    }
    const json::array& markerArray = arrayMember(o, "marker");
    SampleVector<std::uint8_t> marker;
    marker.reserve(markerArray.size());
    for (const auto& element : markerArray) {
        // The cast keeps the low 8 bits, so 257 is read as 1.
        marker.push_back(static_cast<std::uint8_t>(unsignedNumber(element)));
    }
    const json::array& bitsArray = arrayMember(o, "markerBits");
    MarkerBitsPerChannel markerBits;
    markerBits.reserve(bitsArray.size());
    for (const auto& element : bitsArray) {
        markerBits.push_back(static_cast<std::uint8_t>(unsignedNumber(element)));
    }
    // A count of 65536 becomes 0 here and is caught by the zero test below.
    const auto channels = static_cast<std::uint16_t>(unsignedNumber(member(o, "channels")));
    const json::value& reserveOnly = member(o, "reserveOnly");
    if (!reserveOnly.is_bool()) {
        jsonFail(json::error::not_bool);
    }
    const std::uint64_t length = unsignedNumber(member(o, "length"));

    // Arrays that do not fit the channel count would later be read out of
    // range; they are refused like any other malformed value.
    if (channels == 0 || marker.size() != samples.size() || markerBits.size() != channels) {
        // The zero-channel test must also stay ahead of the length check, which divides by
        // channels.
        jsonFail(json::error::size_mismatch);
    }
    // The declared length sizes the waveform's memory and image share, so it
    // must be the samples' own: a signal that holds samples has exactly
    // length frames of them, and a reserve-only one, which need hold none,
    // no more than an image can take.
    const bool lengthFits = reserveOnly.get_bool() ? length <= Signal::maxEntries / channels
                                                   : length == samples.size() / channels;
    // With samples, 3 entries on 2 channels require length 1. Reserve-only on 2 channels,
    // 1073741823 is accepted and one more is refused.
    if (!lengthFits) {
        jsonFail(json::error::size_mismatch);
    }
    // The constructor repeats the marker and channel checks but would raise Exception; testing
    // them above keeps such errors in the JSON error type.
    return Signal(std::move(samples), std::move(marker), std::move(markerBits), channels,
                  reserveOnly.get_bool(), length);
}

}  // namespace tarvek
