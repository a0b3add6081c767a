// "marker" and its older name "mask": samples of 0.0 that all carry the same
// marker bits.

#include "wavegen/generator_support.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {

Signal WaveformGenerator::marker(const Arguments& args) {
    return markerImpl(args, false);
}

Signal WaveformGenerator::mask(const Arguments& args) {
    return markerImpl(args, true);
}

Signal WaveformGenerator::markerImpl(const Arguments& args, bool isMask) {
    const std::string function = isMask ? "mask" : "marker";
    if (args.size() != 2) {
        wavegen::refuseCount(function, 2, args.size());
    }
    const std::int32_t length =
        readPositiveInt(args[0], isMask ? "1 (length)" : "1 (samples)", 1, function);
    std::int32_t value =
        readPositiveInt(args[1], isMask ? "2 (mask)" : "2 (markerValue)", 2, function);
    if (value >= 4) {
        // Only the two lowest bits reach the instrument: the value is masked,
        // not limited.
        warn(ErrorMessages::format(ErrorMessageT::MSG_99, value, value & 3, function));
        value &= 3;
    }
    checkSampleBudget(sampleBudget(), static_cast<std::uint64_t>(length), function, 1);
    return wavegen::constantChannel(static_cast<std::uint64_t>(length), 0.0,
                                    static_cast<std::uint8_t>(value));
}

}  // namespace tarvek
