#pragma once

// Test helper: a stand-in for the waveform functions that the operators
// call ("rect", "scale", "add", "multiply", and "placeholder" for tests that
// need a waveform that only reserves memory). Each call is recorded as
// "name(arg, arg)" (numbers as Value::toString writes them) and registers a
// new one-channel waveform with the computed samples in the table. A name in
// `failing` is refused with WaveformGeneratorException.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lowering/eval_results.hpp"
#include "lowering/waveform_functions.hpp"
#include "lowering/waveform_generator_exception.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/waveform_front.hpp"

namespace tarvek::testing {

class StubWaveforms : public WaveformFunctions {
  public:
    explicit StubWaveforms(std::shared_ptr<WavetableFront> table) : table_(std::move(table)) {}

    bool functionExists(const std::string& name) const override {
        return name == "rect" || name == "scale" || name == "add" || name == "multiply" ||
               name == "placeholder";
    }

    std::shared_ptr<EvalResults> eval(const std::string& name,
                                      const std::vector<Value>& args) override {
        std::string call = name + "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            call +=
                (i > 0 ? ", " : "") +
                (args[i].type == Value::Type::Unspecified ? std::string("?") : args[i].toString());
        }
        calls.push_back(call + ")");
        if (failing.count(name) != 0) {
            throw WaveformGeneratorException(name + " refused");
        }
        Signal signal;
        if (name == "rect") {
            signal =
                Signal(static_cast<std::size_t>(args.at(0).toInt()), args.at(1).toDouble(), 0, 1);
        } else if (name == "placeholder") {
            signal = Signal(Signal::ReserveOnly{}, static_cast<std::size_t>(args.at(0).toInt()),
                            MarkerBitsPerChannel{0});
        } else if (name == "scale") {
            std::vector<double> samples = samplesOf(args.at(0));
            for (double& sample : samples) {
                sample *= args.at(1).toDouble();
            }
            signal = Signal(samples, 1);
        } else {
            std::vector<double> a = samplesOf(args.at(0));
            std::vector<double> b = samplesOf(args.at(1));
            a.resize(std::max(a.size(), b.size()), 0.0);
            b.resize(a.size(), 0.0);
            for (std::size_t i = 0; i < a.size(); ++i) {
                a[i] = name == "add" ? a[i] + b[i] : a[i] * b[i];
            }
            signal = Signal(a, 1);
        }
        auto wave = table_->newWaveform(std::move(signal), name, args);
        auto result = std::make_shared<EvalResults>();
        result->setValue(VarType::Wave, Value(wave->name));
        result->waveform = wave;
        return result;
    }

    std::vector<std::string> calls;
    std::set<std::string> failing;

  private:
    std::vector<double> samplesOf(const Value& name) const {
        const auto wave = table_->getWaveformByName(name.toString());
        if (!wave) {
            throw WaveformGeneratorException("no waveform " + name.toString());
        }
        const auto& samples = wave->signal.samples.view();
        return {samples.begin(), samples.end()};
    }

    std::shared_ptr<WavetableFront> table_;
};

}  // namespace tarvek::testing
