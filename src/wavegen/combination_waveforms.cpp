// Waveforms built from values or from other waveforms: "vect",
// "placeholder", "join", "add", "multiply", "scale" and "interleave" (with
// its body `merge`). Every size is computed in 64 bits and checked against the
// budget of generated waveforms before anything is allocated or a reserve-only
// input is made to hold its zeros.

#include <algorithm>
#include <cmath>
#include <limits>

#include "wavegen/generator_support.hpp"
#include "wavegen/wave_inputs.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {

using wavegen::checkFrames;
using wavegen::frames;
using wavegen::label;
using wavegen::materialise;
using wavegen::refuseCount;
using wavegen::refuseTooFew;

namespace {

// A waveform argument of "join", "add", "multiply" and "interleave", which
// look their waveforms up themselves: the registered waveform the text names,
// its file read if needed.
std::shared_ptr<WaveformFront> namedWave(WaveformGenerator& generator, const Value& value,
                                         std::size_t position, const std::string& function) {
    // The text of the argument is the registry key. It is kept in a local because the error and
    // the lookup both need it.
    const std::string name = value.toString();
    // Asking the registry first turns an unknown name into an error that carries the calling
    // function, the name and the position of the argument, counted from 1 by the callers.
    if (!generator.wavetable->waveformExists(name)) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_90, function, name), position);
    }
    auto wave = generator.wavetable->getWaveformByName(name);
    // Loading comes before the return because callers read channels, frames and marker bits from
    // the signal at once.
    generator.wavetable->loadWaveform(wave);
    return wave;
}

// Raised when an input's channel count differs from that of the first input. `channels` is what
// this argument has, `expected` is what the first one set.
[[noreturn]] void refuseChannels(const std::string& function, const Value& value,
                                 std::uint16_t channels, std::size_t expected,
                                 std::size_t position) {
    throw WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::MSG_231, function, value.toString(), channels,
                              expected),
        position);
}

// An empty signal of the given marker bits with room for `entries` samples.
Signal emptyWithRoom(const MarkerBitsPerChannel& markerBits, std::uint64_t entries) {
    // `entries` counts samples over all channels, not frames: 10 frames of 2 channels need room
    // for 20. The signal starts at length 0 and grows as parts are appended.
    SampleVector<double> samples = wavegen::sampleBuffer(entries);
    SampleVector<std::uint8_t> marker;
    marker.reserve(entries);
    return Signal(std::move(samples), std::move(marker), markerBits,
                  static_cast<std::uint16_t>(markerBits.size()), false, 0);
}

// A signal of the given samples and marker bytes whose marker bits are
// `markerBits` with every channel's marker bytes ORed in.
Signal withMarkers(SampleVector<double> samples, SampleVector<std::uint8_t> marker,
                   MarkerBitsPerChannel markerBits) {
    // The size of `markerBits` is the channel count of the result. It is a divisor below, so it
    // must not be zero.
    const std::size_t channels = markerBits.size();
    for (std::size_t k = 0; k < marker.size(); ++k) {
        // Entries lie frame by frame, so `k % channels` is the channel. With 2 channels the bytes
        // 1, 0, 0, 2 add bit value 1 to channel 0 and 2 to channel 1.
        markerBits[k % channels] |= marker[k];
    }
    const std::uint64_t length = samples.size() / channels;
    return Signal(std::move(samples), std::move(marker), std::move(markerBits),
                  static_cast<std::uint16_t>(channels), false, length);
}

enum class Combination { add, multiply };

// "add" and "multiply": sample by sample over the longest input, in argument
// order for every sample.
Signal combine(WaveformGenerator& generator, const WaveformGenerator::Arguments& args,
               const std::string& function, Combination combination) {
    if (args.size() < 2) {
        refuseTooFew(function, 2, args.size());
    }
    std::vector<std::shared_ptr<WaveformFront>> inputs;
    inputs.reserve(args.size());
    MarkerBitsPerChannel markerBits;
    std::uint64_t length = 0;
    // One input that holds samples is enough to clear this. Only if it stays true can the result
    // be a bare reservation.
    bool allReserveOnly = true;
    for (std::size_t p = 1; p <= args.size(); ++p) {
        const Value& value = args[p - 1];
        // Type and name are checked in the same pass, so the first bad argument from the left
        // decides which error is raised.
        if (value.type != Value::Type::String) {
            throw WaveformGeneratorException(
                ErrorMessages::format(ErrorMessageT::MSG_82, function));
        }
        auto wave = namedWave(generator, value, p, function);
        const Signal& s = wave->signal;
        length = std::max(length, frames(s));
        // The first input fixes the channel count, and every later one must match it.
        if (p == 1) {
            markerBits.assign(s.channels, 0);
        } else if (s.channels != markerBits.size()) {
            refuseChannels(function, value, s.channels, markerBits.size(), p);
        }
        // Both bounds are needed: a signal's list of marker bits may be shorter than its channel
        // count, and a missing entry then adds nothing.
        for (std::size_t c = 0; c < markerBits.size() && c < s.markerBits.size(); ++c) {
            markerBits[c] |= s.markerBits[c];
        }
        allReserveOnly = allReserveOnly && s.reserveOnly;
        inputs.push_back(std::move(wave));
    }
    const std::uint64_t channels = markerBits.size();
    // Checked before the reserve-only return as well, so a result without samples still has to fit
    // the budget. The position is 0 because the size comes from all inputs together.
    checkFrames(generator.sampleBudget(), length, channels, function, 0);
    if (allReserveOnly) {
        return Signal(Signal::ReserveOnly{}, length, markerBits);
    }

    // Formed only after `checkFrames` has accepted both factors, as this product sizes the buffers
    // below.
    const std::size_t entries = length * channels;
    // One operation per entry of the result and per entry each input adds
    // to it: an input named a thousand times costs a thousand passes, which
    // the sample bound (on the result alone) does not see.
    std::uint64_t work = entries;
    // For mono inputs of 2 and 3 frames the result has 3 entries and the work is 3 + 2 + 3 = 8.
    // Saturating sums keep a huge total at the top instead of wrapping to a small one.
    for (const auto& input : inputs) {
        work = saturatingSum(
            work, std::min<std::uint64_t>(saturatingProduct(frames(input->signal), channels),
                                          entries));
    }
    // Charged before the buffers are filled, so a call over the program's work limit ends here
    // without having done any of the passes.
    generator.chargeWork(work, function, "sample operations");
    const bool add = combination == Combination::add;
    // Each buffer starts at the neutral value of its operation, 0 for a sum and 1 for a product,
    // so the first input needs no special case.
    SampleVector<double> samples = wavegen::filledSamples(entries, add ? 0.0 : 1.0);
    SampleVector<std::uint8_t> marker = wavegen::filledMarkers(entries, add ? 0 : 1);
    bool overflow = false;
    for (std::size_t p = 0; p < inputs.size(); ++p) {
        Signal& s = inputs[p]->signal;
        // `s` refers to the registered waveform itself, so a placeholder turned into zeros here
        // keeps them for later calls. It must hold them before the loops below index its samples.
        materialise(generator.sampleBudget(), s, function, p + 1);
        const std::size_t held = std::min<std::size_t>(frames(s) * channels, entries);
        if (add) {
            for (std::size_t k = 0; k < held; ++k) {
                samples[k] += s.samples[k];
                // Markers are ORed in a sum: bytes 0 and 2 give 2. Past the end of a shorter input
                // the byte stays as the other inputs left it.
                marker[k] |= s.marker[k];
                // The running sum is tested, not the final one: 0.8 + 0.8 - 0.9 ends at 0.7 but
                // passes 1.6 and sets the flag. The sample itself is not clipped.
                overflow = overflow || std::fabs(samples[k]) > 1.0;
            }
        } else {
            for (std::size_t k = 0; k < held; ++k) {
                samples[k] *= s.samples[k];
                // Marker bytes are multiplied as numbers, not ANDed: 3 times 3 gives 9. The cast
                // keeps the low eight bits.
                marker[k] = static_cast<std::uint8_t>(marker[k] * s.marker[k]);
                overflow = overflow || std::fabs(samples[k]) > 1.0;
            }
            // Beyond its end an input makes the product 0.
            std::fill(samples.begin() + static_cast<std::ptrdiff_t>(held), samples.end(), 0.0);
            // Markers end with the samples: after an input of 4 entries in a result of 8, entries
            // 4 to 7 are 0, and later inputs can only multiply that 0.
            std::fill(marker.begin() + static_cast<std::ptrdiff_t>(held), marker.end(), 0);
        }
    }
    // One warning per call, however many samples went past 1.0.
    if (overflow) {
        generator.warn(ErrorMessages::format(ErrorMessageT::MSG_84, function));
    }
    // `markerBits` already holds the bits the inputs declare. The bytes computed above are ORed on
    // top of them.
    return withMarkers(std::move(samples), std::move(marker), std::move(markerBits));
}

}  // namespace

// Each argument becomes one sample of a single channel. No arguments at all give an empty
// waveform, and amplitudes beyond 1.0 are stored as given without a warning.
Signal WaveformGenerator::vect(const Arguments& args) {
    const std::string function = "vect";
    // Only a warning: the waveform is still built, and exactly 100 values pass silently.
    if (args.size() > 100) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_227, 100));
    }
    checkSampleBudget(sampleBudget(), args.size(), function, 0);
    SampleVector<double> samples;
    samples.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The label counts from 1, so an argument that is not a number is reported as, say,
        // "argument 2 (amplitude)".
        samples.push_back(readDouble(args[i], label(i + 1, "amplitude"), function));
    }
    const std::size_t count = samples.size();
    // No markers can be given here, so every sample gets a zero marker byte and the channel has no
    // marker bits.
    return Signal(std::move(samples), SampleVector<std::uint8_t>(count, 0),
                  MarkerBitsPerChannel{0}, 1, false, count);
}

Signal WaveformGenerator::placeholder(const Arguments& args) {
    const std::string function = "placeholder";
    if (args.empty() || args.size() > 3) {
        refuseCount(function, std::string("1 to 3"), args.size());
    }
    const std::int32_t length = readPositiveInt(args[0], "1 (samples)", 1, function);
    std::uint8_t bits = 0;
    // Any non-zero value counts as set. Arguments 16, 0, 5 therefore give marker bits 2, and 16,
    // 1, 1 give 3.
    if (args.size() >= 2 && readInt(args[1], "2 (marker0)", 2, function) != 0) {
        bits |= 1;
    }
    if (args.size() == 3 && readInt(args[2], "3 (marker1)", 3, function) != 0) {
        bits |= 2;
    }
    // It holds no samples, but they are reserved in the instrument and made
    // whenever another function reads it.
    checkSampleBudget(sampleBudget(), static_cast<std::uint64_t>(length), function, 1);
    return Signal(Signal::ReserveOnly{}, static_cast<std::size_t>(length),
                  MarkerBitsPerChannel{bits});
}

Signal WaveformGenerator::join(const Arguments& args) {
    const std::string function = "join";
    if (args.size() < 2) {
        refuseTooFew(function, 2, args.size());
    }
    std::vector<std::shared_ptr<WaveformFront>> parts;
    parts.reserve(args.size());
    MarkerBitsPerChannel markerBits;
    std::uint64_t total = 0;
    // Stays 0 when no interpolation length is given, which means the parts are joined without
    // ramps.
    std::int32_t interpolation = 0;
    bool allReserveOnly = true;
    for (std::size_t p = 1; p <= args.size(); ++p) {
        const Value& value = args[p - 1];
        if (value.type != Value::Type::String) {
            // A number in first or second place leaves fewer than two waveforms to join, so it is
            // refused. From the third place on it is the interpolation length.
            if (p <= 2) {
                throw WaveformGeneratorException(errMsg[ErrorMessageT::MSG_89]);
            }
            // The interpolation length ends the list; later arguments are not read.
            interpolation = readPositiveInt(value, label(p, "interpolation length"),
                                            static_cast<int>(p), function);
            break;
        }
        auto wave = namedWave(*this, value, p, function);
        const Signal& s = wave->signal;
        // Lengths add up here, unlike in `combine`, and saturate so that the budget check below
        // sees a huge total rather than a wrapped one.
        total = saturatingSum(total, frames(s));
        if (p == 1) {
            markerBits.assign(s.channels, 0);
        } else if (s.channels != markerBits.size()) {
            refuseChannels(function, value, s.channels, markerBits.size(), p);
        }
        for (std::size_t c = 0; c < markerBits.size() && c < s.markerBits.size(); ++c) {
            markerBits[c] |= s.markerBits[c];
        }
        allReserveOnly = allReserveOnly && s.reserveOnly;
        parts.push_back(std::move(wave));
    }
    const std::uint64_t channels = markerBits.size();
    const auto ramp = static_cast<std::uint64_t>(interpolation);
    // One ramp for each pair of neighbours: parts of 2, 3 and 1 frames with ramps of 4 give 6 + 2
    // * 4 = 14. It is an upper bound, as ramps next to empty parts are left out. The loop has
    // stored at least two parts, so the subtraction cannot wrap.
    total = saturatingSum(total, saturatingProduct(parts.size() - 1, ramp));
    checkFrames(sampleBudget(), total, channels, function, 0);
    if (allReserveOnly) {
        // The reservation includes the ramps: placeholders of 8 and 4 with a ramp of 2 reserve 14
        // frames.
        return Signal(Signal::ReserveOnly{}, total, markerBits);
    }

    Signal result = emptyWithRoom(markerBits, total * channels);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Signal& part = parts[i]->signal;
        // Parts are given their zeros one at a time, so while a ramp is made the part after it may
        // still be a placeholder without samples.
        materialise(sampleBudget(), part, function, i + 1);
        const std::uint64_t partFrames = frames(part);
        if (part.samples.size() == partFrames * channels &&
            part.marker.size() == part.samples.size()) {
            result.append(part);
        } else if (partFrames > 0) {
            // Only the whole frames of an ill-formed part join the result.
            Signal held = part;
            held.samples.resize(partFrames * channels);
            held.marker.resize(held.samples.size());
            held.length = partFrames;
            result.append(held);
        }
        if (ramp == 0 || i + 1 == parts.size()) {
            continue;
        }
        // A ramp joins the last frame so far to the next part's first frame;
        // where either frame is missing there is nothing to join.
        const Signal& next = parts[i + 1]->signal;
        // The test is on the whole result so far, not on the current part. In a join of A, an
        // empty part and B, no ramp follows A, but one from A's last frame to B follows the empty
        // part.
        if (result.length == 0 || frames(next) == 0) {
            continue;
        }
        // Index of the first entry of the last frame: with 6 entries and 2 channels it is 4.
        const std::size_t last = result.samples.size() - channels;
        const std::vector<double> a(result.samples.begin() + static_cast<std::ptrdiff_t>(last),
                                    result.samples.end());
        const std::vector<unsigned char> ma(
            result.marker.begin() + static_cast<std::ptrdiff_t>(last), result.marker.end());
        // Zeros stand in when the next part is a placeholder not yet filled; they equal the frame
        // it will hold once its own turn comes.
        std::vector<double> b(channels, 0.0);
        std::vector<unsigned char> mb(channels, 0);
        if (next.samples.size() >= channels && next.marker.size() >= channels) {
            std::copy_n(next.samples.begin(), channels, b.begin());
            std::copy_n(next.marker.begin(), channels, mb.begin());
        }
        // The ramp's last frame equals the next part's first frame, which therefore appears twice:
        // from 0.0 to 1.0 in 4 steps gives 0.25, 0.5, 0.75, 1.0, and then the part's own 1.0.
        Signal bridge = interpolateLinear(interpolation, a, b, ma, mb);
        result.append(bridge);
    }
    return result;
}

// Makes `n` frames leading from frame `a`, which is not repeated, to frame `b`, which is the last
// one made. Each channel moves on its own straight line.
Signal WaveformGenerator::interpolateLinear(std::int32_t n, const std::vector<double>& a,
                                            const std::vector<double>& b,
                                            const std::vector<unsigned char>& ma,
                                            const std::vector<unsigned char>& mb) {
    const std::size_t channels = ma.size();
    // All four frames need one entry per channel, since the loop below indexes them together. The
    // upper bound is what the signal's 16-bit channel count can hold.
    if (channels == 0 || channels > 0xFFFF || a.size() != channels || b.size() != channels ||
        mb.size() != channels) {
        throw WaveformGeneratorException("a ramp between frames of " + std::to_string(a.size()) +
                                         " and " + std::to_string(b.size()) +
                                         " samples cannot be made");
    }
    // A negative `n` becomes 0 steps; cast directly it would be a huge count. With 0 steps the
    // division by `count` below is never reached.
    const std::uint64_t steps = n > 0 ? static_cast<std::uint64_t>(n) : 0;
    checkFrames(sampleBudget(), steps, channels, "join", 0);
    SampleVector<double> samples = wavegen::sampleBuffer(steps * channels);
    SampleVector<std::uint8_t> marker;
    marker.reserve(steps * channels);
    const double count = static_cast<double>(n);
    for (std::uint64_t k = 1; k <= steps; ++k) {
        const double step = static_cast<double>(k);
        for (std::size_t i = 0; i < channels; ++i) {
            // Step k of n gives a + (b - a) * k / n: from 0.0 to 1.0 with n = 4 the first sample
            // is 0.25.
            samples.push_back(((b[i] - a[i]) * step) / count + a[i]);
            marker.push_back(static_cast<std::uint8_t>(ma[i] | mb[i]));
        }
    }
    // The bits start at zero and come only from the marker bytes: 1, 0 on one side and 0, 2 on the
    // other give bits 1 and 2.
    return withMarkers(std::move(samples), std::move(marker), MarkerBitsPerChannel(channels, 0));
}

Signal WaveformGenerator::add(const Arguments& args) {
    return combine(*this, args, "add", Combination::add);
}

Signal WaveformGenerator::multiply(const Arguments& args) {
    return combine(*this, args, "multiply", Combination::multiply);
}

Signal WaveformGenerator::scale(const Arguments& args) {
    const std::string function = "scale";
    if (args.size() != 2) {
        refuseCount(function, 2, args.size());
    }
    const auto wave = readWave(args[0], "1 (wave)", 1, function);
    const double factor = readDouble(args[1], "2 (factor)", function);
    const Signal& s = wave->signal;
    // A placeholder stays one: there are no samples to scale, so length and marker bits are
    // carried over and the factor has no effect.
    if (s.reserveOnly) {
        return Signal(Signal::ReserveOnly{}, s.length, s.markerBits);
    }
    const std::size_t entries = frames(s) * s.channels;
    checkFrames(sampleBudget(), frames(s), s.channels, function, 1);
    SampleVector<double> samples = wavegen::sampleBuffer(entries);
    bool overflow = false;
    for (std::size_t k = 0; k < entries; ++k) {
        const double product = s.samples[k] * factor;
        // 0.6 times 2.0 is stored as 1.2 and only causes the warning. A product of exactly 1.0
        // does not.
        overflow = overflow || std::fabs(product) > 1.0;
        samples.push_back(product);
    }
    if (overflow) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_84, function));
    }
    // Markers are copied unscaled and cut to the same number of entries as the samples.
    SampleVector<std::uint8_t> marker(s.marker.begin(),
                                     s.marker.begin() + static_cast<std::ptrdiff_t>(entries));
    return withMarkers(std::move(samples), std::move(marker), s.markerBits);
}

// Puts the channels of all inputs side by side in argument order, keeping them as separate
// channels. `interleave` then flattens the result into one.
Signal WaveformGenerator::merge(const Arguments& args) {
    const std::string function = "interleave";
    if (args.size() < 2) {
        refuseTooFew(function, 2, args.size());
    }
    std::size_t waveCount = args.size();
    std::int64_t minimumLength = 0;
    // Only an int in last place is the minimum length. A double there is left in the list and
    // refused by the loop below as not being a waveform.
    if (args.back().type == Value::Type::Int) {
        // One waveform and a length are too few, so the minimum reported rises to 3 once a length
        // is present.
        if (args.size() == 2) {
            refuseTooFew(function, 3, args.size());
        }
        minimumLength = args.back().toInt();
        --waveCount;
    }
    std::vector<std::shared_ptr<WaveformFront>> inputs;
    inputs.reserve(waveCount);
    MarkerBitsPerChannel markerBits;
    std::uint64_t longest = 0;
    bool allReserveOnly = true;
    for (std::size_t p = 1; p <= waveCount; ++p) {
        const Value& value = args[p - 1];
        if (value.type != Value::Type::String) {
            throw WaveformGeneratorException(
                ErrorMessages::format(ErrorMessageT::MSG_82, function));
        }
        auto wave = namedWave(*this, value, p, function);
        const Signal& s = wave->signal;
        // Checked before the bits are appended, so the channel count stays within 16 bits.
        if (markerBits.size() + s.channels > 0xFFFF) {
            throw WaveformGeneratorValueException(
                "function '" + function + "' would put more than 65535 channels side by side", p);
        }
        // Each channel gets its own entry, with 0 where the input lists none: a mono input with
        // bit 1 beside a stereo one without markers gives 1, 0, 0.
        for (std::size_t c = 0; c < s.channels; ++c) {
            markerBits.push_back(c < s.markerBits.size() ? s.markerBits[c] : 0);
        }
        if (s.channels > 0) {
            longest = std::max(longest, frames(s));
        }
        allReserveOnly = allReserveOnly && s.reserveOnly;
        inputs.push_back(std::move(wave));
    }
    // A negative minimum is raised to 0 before the cast, which would otherwise turn it into an
    // enormous length.
    const std::uint64_t length = std::max<std::uint64_t>(
        longest, static_cast<std::uint64_t>(std::max<std::int64_t>(minimumLength, 0)));
    const std::uint64_t channels = markerBits.size();
    checkFrames(sampleBudget(), length, channels, function, 0);
    // Inputs of equal length also count as padded when the minimum length exceeds them: 2, 2 and a
    // minimum of 3. Placeholders are included, as this runs before the reserve-only return.
    const bool padded = std::any_of(inputs.begin(), inputs.end(), [&](const auto& wave) {
        return frames(wave->signal) < length;
    });
    if (padded) {
        warn(errMsg[ErrorMessageT::MSG_234]);
    }
    if (allReserveOnly) {
        return Signal(Signal::ReserveOnly{}, length, markerBits);
    }

    // All inputs must hold their samples before the loop below, which takes one frame from each of
    // them in turn.
    for (std::size_t p = 0; p < inputs.size(); ++p) {
        materialise(sampleBudget(), inputs[p]->signal, function, p + 1);
    }
    const std::size_t entries = length * channels;
    SampleVector<double> samples = wavegen::sampleBuffer(entries);
    SampleVector<std::uint8_t> marker;
    marker.reserve(entries);
    for (std::uint64_t s = 0; s < length; ++s) {
        for (const auto& wave : inputs) {
            const Signal& in = wave->signal;
            const bool inside = s < frames(in);
            for (std::size_t c = 0; c < in.channels; ++c) {
                // Position in the input's own layout: frame 1, channel 1 of a stereo input is
                // entry 3. It is used only while `inside` is true.
                const std::size_t k = s * in.channels + c;
                samples.push_back(inside ? in.samples[k] : 0.0);
                marker.push_back(inside ? in.marker[k] : 0);
            }
        }
    }
    return withMarkers(std::move(samples), std::move(marker), std::move(markerBits));
}

Signal WaveformGenerator::interleave(const Arguments& args) {
    // `merge` already lays samples out frame by frame, so flattening moves nothing: 3 channels of
    // 2 frames become 1 channel of 6.
    Signal merged = merge(args);
    const std::uint64_t length = saturatingProduct(merged.channels, merged.length);
    // The single channel takes the marker bits of the first merged channel only, while the marker
    // bytes of all channels are passed on.
    const std::uint8_t first = merged.markerBits.empty() ? 0 : merged.markerBits.front();
    return Signal(merged.samples.release(), merged.marker.release(),
                  MarkerBitsPerChannel{first}, 1, merged.reserveOnly, length);
}

}  // namespace tarvek
