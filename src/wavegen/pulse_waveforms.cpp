// Pulses and windows: "gauss", "drag", "blackman", "hamming", "hann",
// "rect", "chirp" and "rrc". Every formula runs in double precision in a fixed
// order, with the terms that do not depend on the sample index computed once
// before the loop.

#include <cmath>

#include "foundation/number_compare.hpp"
#include "wavegen/generator_support.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {

using wavegen::label;
using wavegen::oneChannel;
using wavegen::refuseCount;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;
constexpr double kSqrtTwo = 1.4142135623730951;
constexpr double kExpMinusHalf = 0.6065306597126334;
constexpr double kOnePlusTwoOverPi = 1.6366197723675815;
constexpr double kOneMinusTwoOverPi = 0.3633802276324186;

// The arguments of "gauss" and "drag": (length, [amplitude], position, sigma).
struct Pulse {
    std::int32_t length;
    double amplitude;
    // The falling stretch spans from the amplitude to its negative, hence twice the amplitude from
    // there.
    double position;
    double sigma;
};

// The order matters to callers: the position warning is issued before sigma is checked, so a call
// refused for its sigma has already warned. A position equal to the length gives no warning. Once
// this returns, sigma is not 0 and the budget has been checked, and gauss and drag rely on both.
Pulse readPulse(WaveformGenerator& generator, const WaveformGenerator::Arguments& args,
                const std::string& function) {
    Pulse p{};
    const auto lead = generator.readLengthAndAmplitude(args, function);
    p.length = lead.length;
    p.amplitude = lead.amplitude;
    const std::size_t next = lead.next;
    const std::string positionLabel = label(next + 1, "position");
    p.position = generator.readDouble(args[next], positionLabel, function);
    const std::string sigmaLabel = label(next + 2, "sigma");
    p.sigma = generator.readDouble(args[next + 1], sigmaLabel, function);
    if (p.position > static_cast<double>(p.length)) {
        generator.warn(ErrorMessages::format(ErrorMessageT::MSG_95, positionLabel, function));
    }
    if (floatEqual(p.sigma, 0.0)) {
        // Unlike the value errors elsewhere, this exception carries no argument index; the tests
        // expect the plain type.
        throw WaveformGeneratorException(
            ErrorMessages::format(ErrorMessageT::MSG_98, sigmaLabel, function));
    }
    checkSampleBudget(generator.sampleBudget(), static_cast<std::uint64_t>(p.length), function, 1);
    return p;
}

// The arguments of the windows: (length, [amplitude], then `extra` reals).
struct Window {
    std::int32_t length;
    double amplitude;
    // Used by blackman alone; for the other windows it keeps the 0 from the value initialisation.
    double alpha;
};

// A window of length 1 is its peak, the amplitude: the general formulas would
// divide 0 by 0 there. `shape` gets cos(i * 2pi / (N - 1)) (and, for two
// terms, cos(i * 4pi / (N - 1))) and the index.
template <typename Shape>
Signal window(const Window& w, bool twoTerms, Shape shape) {
    if (w.length == 1) {
        const double peak = w.amplitude;
        return oneChannel(1, [&](std::uint64_t) { return peak; });
    }
    // Dividing by N - 1 makes the window symmetric: the last index gives a full turn, so the first
    // and last sample agree. With 9 samples, sample 4 is at pi, the middle of the window.
    const double last = static_cast<double>(w.length - 1);
    const auto length = static_cast<std::uint64_t>(w.length > 0 ? w.length : 0);
    const auto first = [&](std::uint64_t i) { return (static_cast<double>(i) * kTwoPi) / last; };
    if (!twoTerms) {
        return wavegen::mappedChannel(length, wavegen::MathFunction::cos, first,
                                      [&](double c, std::uint64_t) { return shape(c, 0.0); });
    }
    return wavegen::mappedChannel(
        length, wavegen::MathFunction::cos, first, wavegen::MathFunction::cos,
        [&](std::uint64_t i) { return (static_cast<double>(i) * kFourPi) / last; },
        [&](double c1, double c2, std::uint64_t) { return shape(c1, c2); });
}

Window readWindow(WaveformGenerator& generator, const WaveformGenerator::Arguments& args,
                  const std::string& function, bool withAlpha) {
    // The same count means different things: two arguments are length and alpha for blackman, but
    // length and amplitude for hamming and hann. One argument more than the short form means that
    // the amplitude is present.
    const std::size_t shortForm = withAlpha ? 2 : 1;
    if (args.size() != shortForm && args.size() != shortForm + 1) {
        refuseCount(function, shortForm, args.size());
    }
    Window w{};
    w.amplitude = 1.0;
    w.length = generator.readPositiveInt(args[0], "1 (length)", 1, function);
    std::size_t next = 1;
    if (args.size() == shortForm + 1) {
        w.amplitude = generator.readDoubleAmplitude(args[1], "2 (amplitude)", function);
        next = 2;
    }
    if (withAlpha) {
        w.alpha = generator.readDouble(args[next], label(next + 1, "alpha"), function);
    }
    checkSampleBudget(generator.sampleBudget(), static_cast<std::uint64_t>(w.length), function, 1);
    return w;
}

}  // namespace

// Computes amplitude * exp(-x^2 / (2 sigma^2)) with x = i - position. Sigma enters only squared,
// so its sign has no effect.
Signal WaveformGenerator::gauss(const Arguments& args) {
    const Pulse p = readPulse(*this, args, "gauss");
    const double twiceSquare = (p.sigma * p.sigma) + (p.sigma * p.sigma);
    const double position = p.position;
    const double amplitude = p.amplitude;
    return wavegen::mappedChannel(
        static_cast<std::uint64_t>(p.length), wavegen::MathFunction::exp,
        [&](std::uint64_t i) {
            const double x = static_cast<double>(i) - position;
            return (-x) * x / twiceSquare;
        },
        [&](double e, std::uint64_t) { return e * amplitude; });
}

// Derivative of a Gaussian, scaled so that its extremes equal the amplitude. The steepest slope
// lies one sigma from the centre and is exp(-0.5) / sigma, which is k; dividing the amplitude by k
// cancels it. With amplitude 0.5, position 10 and sigma 4, sample 6 is 0.5 and sample 14 is -0.5.
// A negative sigma flips the sign of k and so of the whole waveform.
Signal WaveformGenerator::drag(const Arguments& args) {
    const Pulse p = readPulse(*this, args, "drag");
    const double k = kExpMinusHalf / p.sigma;
    const double scaled = p.amplitude / k;
    const double square = p.sigma * p.sigma;
    const double twiceSquare = square + square;
    const double position = p.position;
    return wavegen::mappedChannel(
        static_cast<std::uint64_t>(p.length), wavegen::MathFunction::exp,
        [&](std::uint64_t i) {
            // Position minus index, the reverse of gauss: the sign makes the samples before the
            // centre positive for a positive amplitude and sigma.
            const double x = position - static_cast<double>(i);
            return (-x) * x / twiceSquare;
        },
        [&](double g, std::uint64_t i) {
            const double x = position - static_cast<double>(i);
            const double y = (x / square) * scaled;
            return g * y;
        });
}

// Computes a0 - 0.5 * c1 + a2 * c2. At the ends both cosines are 1 and the terms cancel to 0 apart
// from rounding; in the middle c1 is -1 and c2 is 1, which gives the full amplitude for any alpha.
Signal WaveformGenerator::blackman(const Arguments& args) {
    const Window w = readWindow(*this, args, "blackman", true);
    const double a0 = (1.0 - w.alpha) * 0.5;
    const double a2 = w.alpha * 0.5;
    const double amplitude = w.amplitude;
    return window(w, true, [&](double c1, double c2) {
        const double first = c1 * (-0.5) + a0;
        return (c2 * a2 + first) * amplitude;
    });
}

Signal WaveformGenerator::hamming(const Arguments& args) {
    const Window w = readWindow(*this, args, "hamming", false);
    const double amplitude = w.amplitude;
    // The ends are 0.54 - 0.46 = 0.08 of the amplitude, not 0; the middle is 0.54 + 0.46 = 1.
    return window(w, false, [&](double c, double) { return (c * (-0.46) + 0.54) * amplitude; });
}

Signal WaveformGenerator::hann(const Arguments& args) {
    const Window w = readWindow(*this, args, "hann", false);
    // 1 - c runs from 0 at the ends to 2 in the middle, so half the amplitude gives the right
    // peak.
    const double half = w.amplitude * 0.5;
    return window(w, false, [&](double c, double) { return (1.0 - c) * half; });
}

Signal WaveformGenerator::rect(const Arguments& args) {
    const std::string function = "rect";
    if (args.size() != 2) {
        refuseCount(function, 2, args.size());
    }
    // A negative length is refused like the lengths of the other functions.
    const std::int32_t length = readPositiveInt(args[0], "1 (length)", 1, function);
    const double value = readDoubleAmplitude(args[1], "2 (value)", function);
    checkSampleBudget(sampleBudget(), static_cast<std::uint64_t>(length), function, 1);
    return wavegen::constantChannel(static_cast<std::uint64_t>(length), value, 0);
}

// The frequencies are in periods per sample. Three arguments are length, start and stop; a fourth
// is the initial phase. The amplitude is accepted only in the form with five, where it comes
// second and the phase last.
Signal WaveformGenerator::chirp(const Arguments& args) {
    const std::string function = "chirp";
    if (args.size() < 3 || args.size() > 5) {
        throw WaveformGeneratorException(
            ErrorMessages::format(ErrorMessageT::MSG_92, function, 3, 4, args.size()));
    }
    const std::int32_t length = readPositiveInt(args[0], "1 (length)", 1, function);
    double amplitude = 1.0;
    std::size_t next = 1;
    if (args.size() == 5) {
        amplitude = readDoubleAmplitude(args[1], "2 (amplitude)", function);
        next = 2;
    }
    const double start = readDouble(args[next], label(next + 1, "start frequency"), function);
    const double stop = readDouble(args[next + 1], label(next + 2, "stop frequency"), function);
    const double phase =
        args.size() >= 4 ? readDouble(args[next + 2], label(next + 3, "initial phase"), function)
                         : 0.0;
    const std::uint64_t count = static_cast<std::uint64_t>(length);
    // Rounds up to a multiple of 16: 17 becomes 32, while 16 stays 16. The budget is charged for
    // the padded size, since that is what the signal holds; the samples after count are 0.
    const std::uint64_t padded = (count + 15) / 16 * 16;
    checkSampleBudget(sampleBudget(), padded, function, 1);
    const double a = start * kTwoPi;
    // The phase is the sum of the frequencies over time, hence the factor 0.5 on the quadratic
    // term. The frequency at sample i is start + (stop - start) * i / length, so stop would be
    // reached at i = length, one past the last sample.
    const double b = (((stop - start) / length) * kTwoPi) * 0.5;
    return wavegen::mappedChannel(
        count, padded, wavegen::MathFunction::sin,
        [&](std::uint64_t index) {
            const double i = static_cast<double>(index);
            const double u = a * i + phase;
            const double v = (i * i) * b;
            return v + u;
        },
        [&](double sine, std::uint64_t) { return sine * amplitude; });
}

Signal WaveformGenerator::rrc(const Arguments& args) {
    const std::string function = "rrc";
    if (args.size() < 3 || args.size() > 5) {
        refuseCount(function, 3, args.size());
    }
    const std::int32_t length = readPositiveInt(args[0], "1 (length)", 1, function);
    double amplitude = 1.0;
    std::size_t next = 1;
    // Here the fourth argument brings in the amplitude, in second place, and the fifth is the
    // width; chirp treats a fourth argument differently.
    if (args.size() >= 4) {
        amplitude = readDoubleAmplitude(args[1], "2 (amplitude)", function);
        next = 2;
    }
    const std::string positionLabel = label(next + 1, "position");
    const double position = readDouble(args[next], positionLabel, function);
    const double beta = readDouble(args[next + 1], label(next + 2, "beta"), function);
    const double width = args.size() == 5 ? readDouble(args[4], "5 (width)", function) : 1.0;
    if (position > static_cast<double>(length)) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_95, positionLabel, function));
    }
    checkSampleBudget(sampleBudget(), static_cast<std::uint64_t>(length), function, 1);

    // With t = (i - position) * width the pulse is (sin(pi t (1 - beta)) + 4 beta t cos(pi t (1 +
    // beta))) / (pi t (1 - (4 beta t)^2)). The denominator vanishes at t = 0 and at t = +-1 / (4
    // beta), so the limits for these points are worked out ahead of the loop.
    const double q = 4.0 * beta;
    const double p = 1.0 / q;
    const double n = -1.0 / q;
    const double c1 = 1.0 - beta;
    const double c2 = beta + 1.0;
    // The limit at t = +-1 / (4 beta). The pulse is even in t, so one value serves both signs.
    const double e =
        (std::sin(kPi / q) * kOnePlusTwoOverPi + std::cos(kPi / q) * kOneMinusTwoOverPi) *
        (beta / kSqrtTwo);
    // The limit at t = 0, 1 - beta + 4 beta / pi. For beta 0.5 it is 0.5 + 2 / pi, about 1.1366;
    // for beta 0 it is 1.
    const double z = q / kPi + c1;
    const auto t = [&](std::uint64_t i) { return (static_cast<double>(i) - position) * width; };
    return wavegen::mappedChannel(
        static_cast<std::uint64_t>(length), wavegen::MathFunction::sin,
        [&](std::uint64_t i) { return c1 * (t(i) * kPi); }, wavegen::MathFunction::cos,
        [&](std::uint64_t i) { return c2 * (t(i) * kPi); },
        [&](double sn, double cs, std::uint64_t i) {
            const double ti = t(i);
            double h;
            // An exact comparison suffices for the centre, which a whole-number position hits
            // exactly. A width of 0 makes t zero everywhere, so the waveform is constant at this
            // value.
            if (ti == 0.0) {
                h = z;
            } else if (floatEqual(ti, p) || floatEqual(ti, n)) {
                h = e;
            } else {
                const double v = ti * kPi;
                const double u = ti * q;
                h = (cs * u + sn) / ((1.0 - u * u) * v);
            }
            return h * amplitude;
        });
}

}  // namespace tarvek
