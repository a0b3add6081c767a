/*
 * Looks up settings by path and turns frequencies, phases, gains and plain doubles into checked
 * words. The integer converters bring a value into range or refuse it before they cast, because
 * casting a floating-point value that does not fit is undefined in C++. toPhase ends in
 * pauPoffIwrap, which folds whole turns away. Builder selection by device kind sits apart from the
 * conversions and shares no state with them.
 */
#include "nodes/node_map.hpp"

#include <cfloat>
#include <cmath>
#include <sstream>

namespace tarvek {

namespace {

std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

constexpr double kTwoTo48 = 281474976710656.0;
// 2^63 is exact as a double but the highest 64-bit integer, 2^63 - 1, is not, so the range checks
// use a strict upper bound.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr float kTwoTo31f = 2147483648.0f;
// The single-precision value nearest 2^23 / 360.
constexpr float kPhaseScale = 23301.689453125f;
// 2^27 / 360.
constexpr double kPhaseScaleLi = 372827.02222222224;
// 1 - 2^-17 (the single-precision word 0x3F7FFF80).
constexpr float kGainLimit = 0.99999237060546875f;

}  // namespace

std::optional<NodeMapItem> NodeMap::retrieve(const std::string& path) const {
    const auto found = entries_.find(path);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::int64_t NodeMap::toFrequency(double frequency, double clock) {
    // Scaling by a power of two is exact short of overflow, so only the division rounds before the
    // cut.
    const double word = std::trunc(frequency * kTwoTo48 / clock);
    // Also false for NaN.
    if (!(word >= -kTwoTo63 && word < kTwoTo63)) {
        throw NodeValueException("frequency " + number(frequency) +
                                 " Hz does not fit the 64-bit frequency word at the sample clock " +
                                 number(clock) + " Hz");
    }
    return static_cast<std::int64_t>(word);
}

std::uint32_t NodeMap::pauPoffIwrap(std::uint32_t value) {
    // Without this test +180 degrees would be extended to 0xFFC00000, the word of -180.
    if (value == 0x400000u) {
        return value;
    }
    return (value & 0x400000u) != 0 ? (value | 0xFFC00000u) : (value & 0x3FFFFFu);
}

std::uint32_t NodeMap::toPhase(float degrees) {
    const float rounded = std::round(degrees * kPhaseScale);
    if (!(rounded >= -kTwoTo31f && rounded < kTwoTo31f)) {
        throw NodeValueException("phase " + number(degrees) +
                                 " degrees is out of range: the phase word takes less than "
                                 "92160 degrees in magnitude");
    }
    // Goes through the signed type because casting a negative float straight to unsigned is
    // undefined: -90 gives -2097152, then 0xFFE00000.
    return pauPoffIwrap(static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded)));
}

std::uint32_t NodeMap::toPhaseUnsignedLi(float degrees) {
    if (!std::isfinite(degrees)) {
        throw NodeValueException("phase " + number(degrees) + " degrees is not a finite number");
    }
    // fmod keeps the sign of its input, so -90 stays -90 until the added turn makes it 270.
    double wrapped = std::fmod(static_cast<double>(degrees), 360.0);
    if (wrapped < 0) {
        wrapped += 360.0;
    }
    return static_cast<std::uint32_t>(std::round(wrapped * kPhaseScaleLi));
}

std::int32_t NodeMap::toGainLi(float gain) {
    if (!std::isfinite(gain)) {
        throw NodeValueException("gain " + number(gain) + " is not a finite number");
    }
    if (gain < -1.0f) {
        return -131072;
    }
    // At the limit the product is exactly 131071; 1.0 itself would give 131072, one past the
    // signed 18-bit range.
    const float limited = std::min(gain, kGainLimit);
    return static_cast<std::int32_t>(std::round(limited * 131072.0f));
}

float NodeMap::toSingle(double value) {
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) {
        throw NodeValueException("value " + number(value) +
                                 " is out of range for a single-precision number");
    }
    return static_cast<float>(value);
}

std::int64_t NodeMap::toLong(double value) {
    const double truncated = std::trunc(value);
    if (!(truncated >= -kTwoTo63 && truncated < kTwoTo63)) {
        throw NodeValueException("value " + number(value) + " is out of range for 64 bits");
    }
    return static_cast<std::int64_t>(truncated);
}

// The result is null for the unsupported kind, so callers must test it.
std::unique_ptr<NodeMap> buildNodeMap(AwgDeviceType kind) {
    switch (kind) {
        case AwgDeviceType::unsupported:
            return nullptr;
        case AwgDeviceType::baltor:
            return GetNodeMap<AwgDeviceType::baltor>::get();
        case AwgDeviceType::quensa:
            return GetNodeMap<AwgDeviceType::quensa>::get();
        case AwgDeviceType::fendral:
            return GetNodeMap<AwgDeviceType::fendral>::get();
        default:
            return KeloNodeMapDispatcher::call<GetNodeMap>(kind);
    }
}

}  // namespace tarvek
