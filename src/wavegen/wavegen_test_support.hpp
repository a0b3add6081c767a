#pragma once

// A generator with its own waveform table, engine and warning list, and
// helpers to catch its exceptions, for the tests of this folder.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/device_constants.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek::testing {

inline const DeviceConstants& testConstants() {
    static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    return constants;
}

class GeneratorTest : public ::testing::Test {
  protected:
    std::shared_ptr<WavetableFront> table = std::make_shared<WavetableFront>(
        testConstants(), Address32{0}, 0, boost::filesystem::path{});
    std::vector<std::string> warnings;
    std::shared_ptr<std::mt19937_64> engine = std::make_shared<std::mt19937_64>(5489);
    WaveformGenerator gen{table, [this](const std::string& text) { warnings.push_back(text); },
                          engine};

    // The samples of a call through the function table.
    std::vector<double> samples(const std::string& function, const std::vector<Value>& args) {
        const auto& samples = gen.call(function, args)->signal.samples.view();
        return {samples.begin(), samples.end()};
    }
    // A registered one-channel waveform holding `values`; returns its name.
    std::string wave(const std::vector<double>& values, std::uint16_t channels = 1) {
        return table->newWaveform(Signal(values, channels), "vect", {Value(std::int32_t{-1})})
            ->name;
    }
};

// What a call threw; a failure when it threw nothing or another type.
struct Thrown {
    std::string kind;  // "plain", "value" or "" when nothing was thrown
    std::string text;
    std::uint64_t index = 0;
};

template <typename Call>
Thrown thrownBy(Call&& call) {
    try {
        call();
    } catch (const WaveformGeneratorValueException& e) {
        return {"value", e.what(), e.argumentIndex};
    } catch (const WaveformGeneratorException& e) {
        return {"plain", e.what(), 0};
    }
    return {};
}

inline std::vector<Value> doubles(std::initializer_list<double> values) {
    std::vector<Value> args;
    for (double v : values) {
        args.emplace_back(v);
    }
    return args;
}

inline Value integer(std::int32_t v) {
    return Value(v);
}

}  // namespace tarvek::testing
