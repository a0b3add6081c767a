// Noise and pseudo-random markers: "rand", "randomGauss", "randomUniform" and
// "lfsrGaloisMarker".
//
// The draws are written out here rather than taken from the standard
// library's distributions, whose order of results differs between library
// implementations: a program must get the same samples wherever it is
// compiled.

#include <cmath>
#include <cstdint>

#include "wavegen/generator_support.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {

using wavegen::label;
using wavegen::refuseCount;

namespace {

// The minimal-standard linear congruential engine (multiplier 48271, modulus
// 2^31 - 1), seeded with 1 for every call of "rand".
class MinimalStandard {
  public:
    std::uint64_t operator()() {
        state_ = state_ * 48271 % 2147483647;
        return state_;
    }

  private:
    std::uint64_t state_ = 1;
};

// A value in [0, 1) from two draws of the minimal-standard engine.
double canonical(MinimalStandard& engine) {
    const double x1 = static_cast<double>(engine());
    const double x2 = static_cast<double>(engine());
    return ((x1 - 1.0) + (x2 - 1.0) * 2147483646.0) / 4.6116860098374533e18;
}

// A value in [0, 1] from one draw of the 64-bit Mersenne Twister.
double canonical(std::mt19937_64& engine) {
    return static_cast<double>(engine()) * 0x1p-64;
}

// Normal deviates by the polar method; the second deviate of a pair is kept
// for the next call.
class PolarNormal {
  public:
    template <typename Engine>
    double operator()(Engine& engine, double mean, double deviation) {
        if (hasSaved_) {
            hasSaved_ = false;
            return saved_ * deviation + mean;
        }
        double u;
        double v;
        double s;
        do {
            const double cu = canonical(engine);
            u = cu + cu - 1.0;
            const double cv = canonical(engine);
            v = cv + cv - 1.0;
            s = u * u + v * v;
        } while (s > 1.0 || s == 0.0);
        const double f = std::sqrt(-2.0 * std::log(s) / s);
        saved_ = v * f;
        hasSaved_ = true;
        return u * f * deviation + mean;
    }

  private:
    double saved_ = 0.0;
    bool hasSaved_ = false;
};

// Fills up to `length` samples from `next`; with a host callback held, asks it
// before every 65536th sample and stops when it says so.
template <typename Next>
Signal cancellableNoise(std::int32_t length, const std::weak_ptr<CancelCallback>& callback,
                        Next&& next) {
    const auto count = static_cast<std::uint64_t>(length);
    const std::shared_ptr<CancelCallback> held = count > 0 ? callback.lock() : nullptr;
    SampleVector<double> samples = wavegen::sampleBuffer(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (held && (i & 0xFFFF) == 0 && held->shouldCancel()) {
            break;
        }
        samples.push_back(next());
    }
    const std::size_t made = samples.size();
    return Signal(std::move(samples), wavegen::filledMarkers(made, 0), MarkerBitsPerChannel{0},
                  1, false, made);
}

}  // namespace

Signal WaveformGenerator::normalWaveform(const Arguments& args, const std::string& function,
                                         bool ownEngine) {
    const auto [length, amplitude, next] = readLengthAndAmplitude(args, function);
    const double mean = readDouble(args[next], label(next + 1, "mean"), function);
    const double deviation =
        readDouble(args[next + 1], label(next + 2, "standard deviation"), function);
    checkSampleBudget(sampleBudget(), static_cast<std::uint64_t>(length), function, 1);

    PolarNormal normal;
    if (ownEngine) {
        MinimalStandard engine;
        return wavegen::oneChannel(static_cast<std::uint64_t>(length),
                                   [&, amplitude = amplitude](std::uint64_t) {
                                       return normal(engine, mean, deviation) * amplitude;
                                   });
    }
    std::mt19937_64& engine = *random;
    return cancellableNoise(length, cancelCallback, [&, amplitude = amplitude] {
        return normal(engine, mean, deviation) * amplitude;
    });
}

Signal WaveformGenerator::rand(const Arguments& args) {
    return normalWaveform(args, "rand", true);
}

Signal WaveformGenerator::randomGauss(const Arguments& args) {
    return normalWaveform(args, "randomGauss", false);
}

Signal WaveformGenerator::randomUniform(const Arguments& args) {
    const std::string function = "randomUniform";
    if (args.size() != 1 && args.size() != 2) {
        refuseCount(function, 1, args.size());
    }
    const std::int32_t length = readPositiveInt(args[0], "1 (length)", 1, function);
    const double amplitude =
        args.size() == 2 ? readDoubleAmplitude(args[1], "2 (amplitude)", function) : 1.0;
    checkSampleBudget(sampleBudget(), static_cast<std::uint64_t>(length), function, 1);
    std::mt19937_64& engine = *random;
    const double span = 2.0 * amplitude;
    const double low = -amplitude;
    return cancellableNoise(length, cancelCallback, [&] { return canonical(engine) * span + low; });
}

Signal WaveformGenerator::lfsrGaloisMarker(const Arguments& args) {
    const std::string function = "lfsrGaloisMarker";
    if (args.size() != 4) {
        refuseCount(function, 4, args.size());
    }
    const std::int32_t length = readPositiveInt(args[0], "1 (samples)", 1, function);
    const std::int32_t bit = readPositiveInt(args[1], "2 (markerBit)", 2, function);
    if (bit != 1 && bit != 2) {
        throw WaveformGeneratorException(
            ErrorMessages::format(ErrorMessageT::MSG_100, bit, "2 (markerBit)"));
    }
    const auto polynomial =
        static_cast<std::uint32_t>(readPositiveInt(args[2], "3 (polynomial)", 3, function));
    const std::int32_t initial = readPositiveInt(args[3], "4 (initial)", 4, function);
    if (initial == 0) {
        throw WaveformGeneratorException(
            ErrorMessages::format(ErrorMessageT::MSG_101, "4 (initial)"));
    }
    checkSampleBudget(sampleBudget(), static_cast<std::uint64_t>(length), function, 1);

    const auto count = static_cast<std::size_t>(length);
    SampleVector<std::uint8_t> marker = wavegen::filledMarkers(count, 0);
    std::uint8_t used = 0;
    auto state = static_cast<std::uint32_t>(initial);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t out = state & 1u;
        state >>= 1;
        if (out != 0) {
            state ^= polynomial;
            marker[i] = static_cast<std::uint8_t>(bit);
            used = static_cast<std::uint8_t>(bit);
        }
    }
    return Signal(wavegen::filledSamples(count, 0.0), std::move(marker),
                  MarkerBitsPerChannel{used}, 1, false, count);
}

}  // namespace tarvek
