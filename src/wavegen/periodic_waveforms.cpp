// Constant, linear and periodic waveforms: "zeros", "ones", "sine", "cosine",
// "sinc", "ramp", "sawtooth" and "triangle". Every formula runs in double
// precision in a fixed order, with the terms that do not depend on the sample
// index computed once before the loop.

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

// "zeros" and "ones": a block of equal samples. A negative length is refused
// like the lengths of the other functions.
Signal constantBlock(WaveformGenerator& generator, const WaveformGenerator::Arguments& args,
                     const std::string& function, double value) {
    // The count is checked first because args[0] is read straight after it.
    if (args.size() != 1) {
        refuseCount(function, 1, args.size());
    }
    // This must come before the casts to an unsigned type below: a length of -1 would turn into
    // 2^64 - 1 samples there.
    const std::int32_t length = generator.readPositiveInt(args[0], "1 (length)", 1, function);
    // The budget is checked before the block is built, so an oversized request fails without
    // producing its samples.
    checkSampleBudget(generator.sampleBudget(), static_cast<std::uint64_t>(length), function, 1);
    return wavegen::constantChannel(static_cast<std::uint64_t>(length), value, 0);
}

// The arguments of the periodic functions: (length, [amplitude], phase
// offset, number of periods).
struct Periodic {
    std::int32_t length;
    double amplitude = 1.0;
    // In radians, for the triangular shapes as well as for sine and cosine.
    double phase;
    // Not negative once readPeriodic has returned, but 0 is still possible; triangular refuses
    // that itself.
    double periods;
    // Counted from 1 as in the messages: 3 without an amplitude, 4 with one. It is kept so that a
    // later check can still name the right argument.
    std::size_t periodsPosition;
};

// Reads the arguments in call order, so the first bad one is the one reported. The optional
// amplitude shifts the rest: next is the index from 0 of the phase offset, and at least two
// arguments must remain from there on.
Periodic readPeriodic(WaveformGenerator& generator, const WaveformGenerator::Arguments& args,
                      const std::string& function) {
    Periodic p{};
    const auto lead = generator.readLengthAndAmplitude(args, function);
    p.length = lead.length;
    p.amplitude = lead.amplitude;
    const std::size_t next = lead.next;
    p.phase = generator.readDouble(args[next], label(next + 1, "phase offset"), function);
    p.periodsPosition = next + 2;
    p.periods = generator.readDouble(args[next + 1], label(p.periodsPosition, "number of periods"),
                                     function);
    // Zero passes on purpose: sine and cosine then give a constant, while triangular adds its own
    // check.
    if (p.periods < 0.0) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_94,
                                  label(p.periodsPosition, "number of periods"), function),
            p.periodsPosition);
    }
    return p;
}

// Computes amplitude * shape(2 pi * periods * i / length + phase). For a cosine of 4 samples, one
// period and no phase offset, sample 2 has the argument 2 * 2 pi / 4 = pi and becomes -1. With
// zero periods step is 0, so each sample equals amplitude * shape(phase).
Signal harmonic(WaveformGenerator& generator, const WaveformGenerator::Arguments& args,
                const std::string& function, wavegen::MathFunction shape) {
    const Periodic p = readPeriodic(generator, args, function);
    checkSampleBudget(generator.sampleBudget(), static_cast<std::uint64_t>(p.length), function, 1);
    const double step = (p.periods + p.periods) * kPi;
    const double lengthAsDouble = p.length;
    const double phase = p.phase;
    const double amplitude = p.amplitude;
    // The first lambda gives the argument for the sine or cosine, the second scales the result.
    // The product is formed before the division; swapping them can change the last bits of the
    // samples.
    return wavegen::mappedChannel(
        static_cast<std::uint64_t>(p.length), shape,
        [&](std::uint64_t i) { return (static_cast<double>(i) * step) / lengthAsDouble + phase; },
        [&](double value, std::uint64_t) { return value * amplitude; });
}

// The value of rising is the share of the period in which the shape climbs: 1.0 for the sawtooth,
// 0.5 for the triangle.
Signal triangular(WaveformGenerator& generator, const WaveformGenerator::Arguments& args,
                  const std::string& function, double rising) {
    const Periodic p = readPeriodic(generator, args, function);
    // Zero periods make the period infinite and the shape undefined.
    if (floatEqual(p.periods, 0.0)) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_98,
                                  label(p.periodsPosition, "number of periods"), function),
            p.periodsPosition);
    }
    // This follows the checks on the values, so a bad argument is reported ahead of an exceeded
    // budget.
    checkSampleBudget(generator.sampleBudget(), static_cast<std::uint64_t>(p.length), function, 1);
    return generator.genericTriangle(p.length, p.amplitude, p.periods, rising, p.phase);
}

}  // namespace

Signal WaveformGenerator::zeros(const Arguments& args) {
    return constantBlock(*this, args, "zeros", 0.0);
}

Signal WaveformGenerator::ones(const Arguments& args) {
    return constantBlock(*this, args, "ones", 1.0);
}

Signal WaveformGenerator::sin(const Arguments& args) {
    return harmonic(*this, args, "sine", wavegen::MathFunction::sin);
}

Signal WaveformGenerator::cos(const Arguments& args) {
    return harmonic(*this, args, "cosine", wavegen::MathFunction::cos);
}

// Computes amplitude * sin(x) / x with x = 2 pi * beta * (i - position) / length, so the peak lies
// at sample position.
Signal WaveformGenerator::sinc(const Arguments& args) {
    const std::string function = "sinc";
    const auto [length, amplitude, next] = readLengthAndAmplitude(args, function);
    const std::string positionLabel = label(next + 1, "position");
    const std::int32_t position =
        readPositiveInt(args[next], positionLabel, static_cast<int>(next + 1), function);
    const std::string betaLabel = label(next + 2, "beta");
    const double beta = readDouble(args[next + 1], betaLabel, function);
    // Only a warning: with the peak beyond the end, the waveform holds just the tail before it. A
    // position equal to the length passes silently, although the last index is length - 1.
    if (position > length) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_95, positionLabel, function));
    }
    // A beta of 0 would make x zero at each sample and the quotient 0/0 away from the peak.
    if (floatEqual(beta, 0.0)) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_98, betaLabel, function), next + 2);
    }
    checkSampleBudget(sampleBudget(), static_cast<std::uint64_t>(length), function, 1);
    const double step = (beta + beta) * kPi;
    const double lengthAsDouble = length;
    const auto x = [&](std::uint64_t i) {
        // The subtraction is done in signed 64-bit integers, because samples before the peak need
        // a negative k and an unsigned difference would wrap around.
        const std::int64_t k = static_cast<std::int64_t>(i) - position;
        return (static_cast<double>(k) * step) / lengthAsDouble;
    };
    // The amplitude is copied by an init capture because it is a structured binding, which C++17
    // does not let a lambda capture by name.
    return wavegen::mappedChannel(static_cast<std::uint64_t>(length), wavegen::MathFunction::sin, x,
                                  [&, amplitude = amplitude](double sine, std::uint64_t i) {
                                      // At the peak x is 0 and sin(x) / x would be 0/0; its limit
                                      // is 1, which leaves the amplitude. The integer comparison
                                      // makes the test exact.
                                      if (static_cast<std::int64_t>(i) == position) {
                                          return amplitude;
                                      }
                                      return (sine / x(i)) * amplitude;
                                  });
}

Signal WaveformGenerator::ramp(const Arguments& args) {
    const std::string function = "ramp";
    if (args.size() != 3) {
        refuseCount(function, 3, args.size());
    }
    // A negative length is refused like the lengths of the other functions.
    const std::int32_t length = readPositiveInt(args[0], "1 (length)", 1, function);
    // Both levels are read before either range is checked, so an end level of the wrong type is
    // reported ahead of a start level out of range.
    const double start = readDouble(args[1], "2 (start level)", function);
    const double end = readDouble(args[2], "3 (end level)", function);
    // A level outside -1.0 to 1.0 is an error here, not just a warning.
    if (std::fabs(start) > 1.0) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_87, "2", function), 2);
    }
    if (std::fabs(end) > 1.0) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_87, "3", function), 3);
    }
    checkSampleBudget(sampleBudget(), static_cast<std::uint64_t>(length), function, 1);
    // With one sample the divisor length - 1 would be 0; the end level wins over the start level.
    if (length == 1) {
        return oneChannel(1, [&](std::uint64_t) { return end; });
    }
    const double difference = end - start;
    // There are length - 1 steps between length samples, so both levels are reached. From -1 to 1
    // in 5 samples, sample 1 is 1 * 2 / 4 - 1 = -0.5 and sample 4 is 1.
    const double steps = static_cast<double>(length - 1);
    return oneChannel(static_cast<std::uint64_t>(length), [&](std::uint64_t i) {
        return (static_cast<double>(i) * difference) / steps + start;
    });
}

Signal WaveformGenerator::sawtooth(const Arguments& args) {
    return triangular(*this, args, "sawtooth", 1.0);
}

Signal WaveformGenerator::triangle(const Arguments& args) {
    return triangular(*this, args, "triangle", 0.5);
}

// Draws a rise from 0 to the amplitude, a fall to its negative and a rise back to 0. For the
// triangle with a period of 16 samples, rise is 4 and fall is 8, so the peak is at 4, the zero
// crossing at 8 and the trough at 12. The periods must not be 0.
Signal WaveformGenerator::genericTriangle(std::int32_t length, double amplitude, double periods,
                                          double rising, double phase) {
    const double period = length / periods;
    const double fall = (1.0 - rising) * period;
    // Half of the rising share: the climb is split into a part before the peak and a part after
    // the trough.
    const double rise = (rising * period) * 0.5;
    // Turns the phase from radians into samples; 2 pi shifts the shape by one period.
    const double offset = (phase / kTwoPi) * period;
    const double riseAndFall = rise + fall;
    const double negative = -amplitude;
    const double twice = amplitude + amplitude;
    const std::uint64_t count = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    return oneChannel(count, [&](std::uint64_t i) {
        // The result of fmod takes the sign of its first operand, so a negative phase offset can
        // give a negative m. Values from -rise up to 0 may stay as they are, since the first
        // segment runs straight through 0.
        double m = std::fmod(static_cast<double>(i) + offset, period);
        // A remainder more than one rising stretch below zero lies outside the
        // shape's first segment; one period later it is inside the period.
        if (m < -rise) {
            m += period;
        }
        if (m < rise) {
            return (m / rise) * amplitude;
        }
        // For the sawtooth fall is 0 and riseAndFall equals rise, so this branch is not entered
        // and the division by fall never happens. The shape jumps from just below the amplitude to
        // its negative.
        if (m < riseAndFall) {
            return (1.0 - (m - rise) / fall) * twice + negative;
        }
        return ((m - rise) - fall) / rise * amplitude + negative;
    });
}

}  // namespace tarvek
