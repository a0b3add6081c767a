// The readers through which every waveform function takes its arguments.

#include <cmath>
#include <stdexcept>

#include <boost/numeric/conversion/converter_policies.hpp>

#include "foundation/error_messages.hpp"
#include "wavegen/generator_support.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {

// Text is refused by its type before any conversion is tried.
double WaveformGenerator::readDouble(Value value, const std::string& label,
                                     const std::string& function) {
    if (value.type == Value::Type::String) {
        throw WaveformGeneratorException(
            ErrorMessages::format(ErrorMessageT::MSG_85, label, function));
    }
    // Both handlers are empty on purpose: a failed conversion falls through to the throw below,
    // which reports argument index 0.
    try {
        return value.toDouble();
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    throw WaveformGeneratorValueException(
        ErrorMessages::format(ErrorMessageT::MSG_85, label, function), 0);
}

// A value beyond full scale only causes a warning and is returned unchanged: 1.5 warns and stays
// 1.5, while 1.0 and -1.0 pass silently.
double WaveformGenerator::readDoubleAmplitude(Value value, const std::string& label,
                                              const std::string& function) {
    const double amplitude = readDouble(std::move(value), label, function);
    if (std::fabs(amplitude) > 1.0) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_84, function));
    }
    return amplitude;
}

// `label` goes into the message text, while `index` travels in the exception as the argument's
// position.
std::int32_t WaveformGenerator::readInt(Value value, const std::string& label, int index,
                                        const std::string& function) {
    if (value.type == Value::Type::String) {
        throw WaveformGeneratorException(
            ErrorMessages::format(ErrorMessageT::MSG_85, label, function));
    }
    const auto overflow = [&](const char* direction) {
        return WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_96, label, function, direction),
            static_cast<std::uint64_t>(index));
    };
    // Boost's overflow exceptions derive from std::bad_cast, so the two std handlers would not
    // catch them. They get their own message, which names the direction; other failed conversions
    // fall through to the general one.
    try {
        return value.toInt();
    } catch (const boost::numeric::negative_overflow&) {
        throw overflow("negative");
    } catch (const boost::numeric::positive_overflow&) {
        throw overflow("positive");
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    throw WaveformGeneratorException(ErrorMessages::format(ErrorMessageT::MSG_85, label, function));
}

// Only negative numbers are refused; zero passes, so a caller that divides by the result must
// check for it.
std::int32_t WaveformGenerator::readPositiveInt(Value value, const std::string& label, int index,
                                                const std::string& function) {
    const std::int32_t number = readInt(std::move(value), label, index, function);
    if (number < 0) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_94, label, function),
            static_cast<std::uint64_t>(index));
    }
    return number;
}

// Reads the leading arguments of functions whose amplitude is optional. `next` is the index of the
// first argument not yet read: 1 with three arguments, where the amplitude stays 1.0, and 2 with
// four. Either way two arguments are left for the caller.
WaveformGenerator::LengthAndAmplitude WaveformGenerator::readLengthAndAmplitude(
    const Arguments& args, const std::string& function) {
    // The count is checked before args[0] and args[1] are touched.
    if (args.size() != 3 && args.size() != 4) {
        wavegen::refuseCount(function, 3, args.size());
    }
    LengthAndAmplitude read{readPositiveInt(args[0], "1 (length)", 1, function), 1.0, 1};
    if (args.size() == 4) {
        read.amplitude = readDoubleAmplitude(args[1], "2 (amplitude)", function);
        read.next = 2;
    }
    return read;
}

// A wave argument is the name of a waveform in the table, so anything but a string is refused.
std::shared_ptr<WaveformFront> WaveformGenerator::readWave(Value value, const std::string& label,
                                                           int index, const std::string& function) {
    if (value.type != Value::Type::String) {
        throw WaveformGeneratorException(
            ErrorMessages::format(ErrorMessageT::MSG_86, label, function));
    }
    const std::string name = value.toString();
    // Checked before the lookup, so that an unknown name is reported with the function and the
    // argument's position.
    if (!wavetable->waveformExists(name)) {
        throw WaveformGeneratorValueException(
            ErrorMessages::format(ErrorMessageT::MSG_90, function, name),
            static_cast<std::uint64_t>(index));
    }
    auto wave = wavetable->getWaveformByName(name);
    // Loading is requested here, before the wave is handed out, so callers need not do it
    // themselves.
    wavetable->loadWaveform(wave);
    return wave;
}

}  // namespace tarvek
