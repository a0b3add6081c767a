// Waveforms derived from one waveform: "cut", "flip", "filter" and
// "circshift", the time reversal they share, and `grow`, which the play
// commands use to extend a waveform with zeros. Reads stay within the samples
// a waveform holds, and every size is checked against the budget of generated
// waveforms before anything is allocated.

#include <algorithm>
#include <cstdlib>

#include "foundation/number_compare.hpp"
#include "wavegen/generator_support.hpp"
#include "wavegen/wave_inputs.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {

using wavegen::checkFrames;
using wavegen::frames;
using wavegen::materialise;
using wavegen::refuseCount;
using wavegen::refuseTooFew;

namespace {

// sum over i from 0 to n - 1 of min(k, i), saturated at UINT64_MAX: the
// products of one filter tap set with a signal of n samples.
std::uint64_t tapProducts(std::uint64_t n, std::uint64_t k) {
    using Wide = unsigned __int128;
    // The 128-bit type holds the intermediate product: n * (n - 1) can pass 64 bits long before
    // the halved result would.
    Wide sum;
    // No index gets past k here, so min(k, i) is simply i and the sum is n(n - 1)/2. The
    // conditional keeps n - 1 from wrapping when n is 0, which gives 0.
    if (n <= k + 1) {
        sum = Wide{n} * (n - (n > 0 ? 1 : 0)) / 2;
    } else {
        // The indices 0 to k add k(k + 1)/2 and each of the n - k - 1 later ones adds k. For n = 4
        // and k = 2 the terms are 0, 1, 2, 2, and the formula gives 3 + 1 * 2 = 5.
        sum = Wide{k} * (k + 1) / 2 + Wide{n - k - 1} * k;
    }
    return sum > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(sum);
}

// Frames [from, to] of a signal that holds its samples, in order.
Signal framesOf(const Signal& s, std::uint64_t from, std::uint64_t to) {
    // Samples are interleaved by frame, so frame numbers become sample offsets by multiplying with
    // the channel count. `to` is inclusive: frames 1 to 2 of a stereo signal are the values at
    // offsets 2 to 5, with `end` at 6. The caller must ensure from <= to and that `to` lies within
    // the signal.
    const std::size_t begin = from * s.channels;
    const std::size_t end = (to + 1) * s.channels;
    return Signal(SampleVector<double>(s.samples.begin() + static_cast<std::ptrdiff_t>(begin),
                                      s.samples.begin() + static_cast<std::ptrdiff_t>(end)),
                  SampleVector<std::uint8_t>(s.marker.begin() + static_cast<std::ptrdiff_t>(begin),
                                            s.marker.begin() + static_cast<std::ptrdiff_t>(end)),
                  s.markerBits, s.channels, false, to - from + 1);
}

// Refusals about the content of filter's inputs carry index 0, unlike those of cut and grow, which
// pass the 1-based position of the argument at fault.
[[noreturn]] void refuseFilter(const char* text) {
    throw WaveformGeneratorValueException(text, 0);
}

}  // namespace

// Positions are zero-based frame numbers and both ends belong to the result. The stretch is always
// copied in ascending order and then reversed if `from` is the larger position.
Signal WaveformGenerator::cut(const Arguments& args) {
    const std::string function = "cut";
    if (args.size() != 3) {
        refuseCount(function, 3, args.size());
    }
    const auto wave = readWave(args[0], "1 (wave)", 1, function);
    const auto from = static_cast<std::uint64_t>(readPositiveInt(args[1], "2 (from)", 2, function));
    const auto to = static_cast<std::uint64_t>(readPositiveInt(args[2], "3 (to)", 3, function));
    const Signal& s = wave->signal;
    const std::uint64_t length = frames(s);
    // Because the comparison is >=, an empty waveform is refused here for any position, 0
    // included, and the subtraction-based sizes below only ever see valid frames.
    if (from >= length) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_88, "2 (from)", function), 2);
    }
    if (to >= length) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_88, "3 (to)", function), 3);
    }
    // Equal positions are a special case and not a stretch of one frame: from 1 to 2 gives two
    // frames, but from 1 to 1 gives none. The reserveOnly flag is handed on, so a placeholder
    // stays one even at length 0.
    if (from == to) {
        // Nothing between two equal positions: an empty waveform of the
        // input's channels (a signal always has at least one).
        Signal empty(SampleVector<double>{}, SampleVector<std::uint8_t>{},
                     MarkerBitsPerChannel(s.channels, 0), s.channels, s.reserveOnly, 0);
        return empty;
    }
    const std::uint64_t first = std::min(from, to);
    const std::uint64_t last = std::max(from, to);
    // A placeholder has no samples to copy, so only its length is worked out. Direction makes no
    // difference to it.
    if (s.reserveOnly) {
        return Signal(Signal::ReserveOnly{}, last - first + 1, s.markerBits);
    }
    Signal stretch = framesOf(s, first, last);
    return from < to ? stretch : reverse(stretch);
}

// Reverses the order of frames but keeps the channel order inside each one, so stereo {L0, R0, L1,
// R1} becomes {L1, R1, L0, R0}. A placeholder comes back as it is, since there is nothing to
// reorder.
Signal WaveformGenerator::reverse(Signal& signal) {
    if (signal.reserveOnly) {
        return signal;
    }
    const std::uint64_t length = frames(signal);
    const std::size_t channels = signal.channels;
    SampleVector<double> samples = wavegen::sampleBuffer(length * channels);
    SampleVector<std::uint8_t> marker;
    marker.reserve(length * channels);
    // The test reads f before the decrement, so the body sees length - 1 down to 0. The unsigned
    // counter is never compared after wrapping, and a length of 0 runs no pass.
    for (std::uint64_t f = length; f-- > 0;) {
        const std::size_t k = f * channels;
        samples.insert(samples.end(), signal.samples.begin() + static_cast<std::ptrdiff_t>(k),
                       signal.samples.begin() + static_cast<std::ptrdiff_t>(k + channels));
        // Markers are copied with the same offsets as the samples, which keeps each marker byte
        // with its sample.
        marker.insert(marker.end(), signal.marker.begin() + static_cast<std::ptrdiff_t>(k),
                      signal.marker.begin() + static_cast<std::ptrdiff_t>(k + channels));
    }
    return Signal(std::move(samples), std::move(marker),
                  signal.markerBits, signal.channels, false, length);
}

Signal WaveformGenerator::flip(const Arguments& args) {
    const std::string function = "flip";
    if (args.size() != 1) {
        refuseCount(function, 1, args.size());
    }
    const auto wave = readWave(args[0], "1 (waveform)", 1, function);
    return reverse(wave->signal);
}

// Computes the difference equation y[i] = (sum of b[j] * x[i - j] - sum over j >= 1 of a[j] * y[i
// - j]) / a[0], taking everything before the first sample as zero.
Signal WaveformGenerator::filter(const Arguments& args) {
    const std::string function = "filter";
    // Fewer than three arguments are refused before anything is read; more
    // are not read.
    if (args.size() < 3) {
        refuseCount(function, 3, args.size());
    }
    const auto bWave = readWave(args[0], "1 (b)", 1, function);
    const auto aWave = readWave(args[1], "2 (a)", 2, function);
    const auto xWave = readWave(args[2], "3 (x)", 3, function);
    Signal& b = bWave->signal;
    Signal& a = aWave->signal;
    Signal& x = xWave->signal;
    // This has to come before the checks and loops below, because they index the sample vectors
    // directly and a placeholder is to read as zeros.
    materialise(sampleBudget(), b, function, 1);
    materialise(sampleBudget(), a, function, 2);
    materialise(sampleBudget(), x, function, 3);
    if (a.samples.empty()) {
        refuseFilter("wave a needs at least one sample");
    }
    // a[0] divides every output sample. The emptiness check above must stay first, as this line
    // reads element 0.
    if (floatEqual(a.samples[0], 0.0)) {
        refuseFilter("first element of wave a can't be zero");
    }
    if (b.samples.empty()) {
        refuseFilter("wave b needs at least one sample");
    }
    if (x.channels != 1) {
        refuseFilter("the filter function just supports one channel waveforms");
    }
    // The taps have been checked by now, so bad ones are refused even when x is empty. This path
    // returns a copy of x with its own marker bits, while a computed result has marker bits 0.
    if (x.length == 0) {
        return x;
    }

    const std::uint64_t n = std::min<std::uint64_t>(x.length, x.samples.size());
    checkFrames(sampleBudget(), n, 1, function, 3);
    const SampleVector<double>& bs = b.samples;
    const SampleVector<double>& as = a.samples;
    const SampleVector<double>& xs = x.samples;
    // The cost is |a| x |x| + |b| x |x|: bounded before any of it is done.
    chargeWork(saturatingSum(
                   saturatingSum(tapProducts(n, as.size() - 1), tapProducts(n, bs.size() - 1)), n),
               function);
    // A host's request to stop shortens the result, as for the noise
    // functions; the compilation then ends as cancelled.
    const std::shared_ptr<CancelCallback> cancel = cancelCallback.lock();
    // The more taps a sample costs, the fewer samples pass between two polls. The lower bound of 1
    // matters for long tap sets, where the quotient is 0 and the modulo below would divide by
    // zero.
    const std::uint64_t rowsPerPoll =
        std::max<std::uint64_t>(1, kCancelPollSamples / (as.size() + bs.size()));
    SampleVector<double> y = wavegen::filledSamples(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // Skipping the poll at i = 0 means a cancelled filter still returns at least one sample.
        // Resizing to i keeps exactly the outputs already computed.
        if (cancel && i % rowsPerPoll == 0 && i > 0 && cancel->shouldCancel()) {
            y.resize(i);
            break;
        }
        double yi = 0.0;
        // Only i earlier outputs exist at sample i, so the limit keeps i - j from going below 0.
        // The loop starts at 1 because a[0] is the divisor and not a feedback tap.
        const std::size_t feedback = std::min<std::size_t>(as.size() - 1, i);
        for (std::size_t j = 1; j <= feedback; ++j) {
            yi = yi - as[j] * y[i - j];
        }
        const std::size_t feedforward = std::min<std::size_t>(bs.size() - 1, i);
        for (std::size_t j = 0; j <= feedforward; ++j) {
            // The feedback terms are already in yi when these are added. Floating-point sums
            // depend on their order, so swapping the two loops can change the last bits of a
            // result.
            yi = bs[j] * xs[i - j] + yi;
        }
        y[i] = yi / as[0];
    }
    // The size is taken before y is moved from, and it is less than n after a cancellation.
    const std::size_t made = y.size();
    return Signal(std::move(y), wavegen::filledMarkers(made, 0), MarkerBitsPerChannel{0}, 1,
                  false, made);
}

// Rotates to the left by n frames: the frame at position n comes first and the frames before it
// move to the end.
Signal WaveformGenerator::circshift(const Arguments& args) {
    const std::string function = "circshift";
    if (args.size() != 2) {
        refuseCount(function, 2, args.size());
    }
    const auto wave = readWave(args[0], "1 (wave)", 1, function);
    const auto n = static_cast<std::uint64_t>(readPositiveInt(args[1], "2 (n)", 2, function));
    const Signal& s = wave->signal;
    // Counts single values, not frames. The early return for 0 also protects the modulo below,
    // which would otherwise divide by zero.
    const std::size_t held = frames(s) * s.channels;
    if (s.reserveOnly || held == 0) {
        // Nothing to rotate.
        return s;
    }
    // Shifts beyond the length wrap around: 9 frames on a waveform of 8 is a shift of 1. As `held`
    // is a multiple of the channel count, the offset falls on a frame boundary unless the product
    // saturates.
    const std::size_t k = static_cast<std::size_t>(saturatingProduct(n, s.channels) % held);
    SampleVector<double> samples = wavegen::sampleBuffer(held);
    samples.insert(samples.end(), s.samples.begin() + static_cast<std::ptrdiff_t>(k),
                   s.samples.begin() + static_cast<std::ptrdiff_t>(held));
    samples.insert(samples.end(), s.samples.begin(),
                   s.samples.begin() + static_cast<std::ptrdiff_t>(k));
    SampleVector<std::uint8_t> marker;
    marker.reserve(held);
    // The markers use the same split at k as the samples, so the two stay aligned.
    marker.insert(marker.end(), s.marker.begin() + static_cast<std::ptrdiff_t>(k),
                  s.marker.begin() + static_cast<std::ptrdiff_t>(held));
    marker.insert(marker.end(), s.marker.begin(),
                  s.marker.begin() + static_cast<std::ptrdiff_t>(k));
    return Signal(std::move(samples), std::move(marker), s.markerBits,
                  s.channels, false, held / s.channels);
}

// Builds a copy with the requested number of frames and leaves the named waveform's length alone.
// A target below the present length cuts the copy short.
Signal WaveformGenerator::grow(const Arguments& args) {
    const std::string function = "grow";
    if (args.size() < 2) {
        refuseTooFew(function, 2, args.size());
    }
    if (args[0].type != Value::Type::String) {
        throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::MSG_80, function));
    }
    if (args[1].type != Value::Type::Int) {
        throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::MSG_81, function));
    }
    const std::string name = args[0].toString();
    if (!wavetable->waveformExists(name)) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_90, function, name), 1);
    }
    const auto wave = wavetable->getWaveformByName(name);
    wavetable->loadWaveform(wave);
    warn(errMsg[ErrorMessageT::MSG_234]);
    // The value stays signed until it has been checked, since a negative number cast to the
    // unsigned length would turn into a huge one.
    const std::int32_t target = args[1].toInt();
    if (target < 0) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_94, "2 (length)", function), 2);
    }
    Signal& s = wave->signal;
    const auto length = static_cast<std::uint64_t>(target);
    // Checked ahead of the placeholder branch, so a reservation is held to the limit as well as a
    // waveform with samples.
    checkFrames(sampleBudget(), length, s.channels, function, 2);
    if (s.reserveOnly) {
        return Signal(Signal::ReserveOnly{}, length, s.markerBits);
    }
    // The number of values to copy is the smaller of both lengths in frames, times the channels.
    // Growing 3 mono frames to 5 keeps 3 and leaves 2 zeros; taking 3 stereo frames to 2 keeps 4
    // values.
    const std::size_t kept = std::min(length, frames(s)) * s.channels;
    SampleVector<double> samples = wavegen::sampleBuffer(length * s.channels);
    samples.insert(samples.end(), s.samples.begin(),
                   s.samples.begin() + static_cast<std::ptrdiff_t>(kept));
    samples.resize(length * s.channels, 0.0);
    SampleVector<std::uint8_t> marker = wavegen::filledMarkers(length * s.channels, 0);
    // The marker buffer already has its full size filled with 0, so the old bytes overwrite its
    // start instead of being appended.
    std::copy_n(s.marker.begin(), kept, marker.begin());
    return Signal(std::move(samples), std::move(marker), s.markerBits,
                  s.channels, false, length);
}

}  // namespace tarvek
