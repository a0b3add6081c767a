#pragma once

// What evaluation needs of the waveform functions, which live in a later
// layer: whether a name is a waveform function (or a deprecated name of one),
// and a call with compile-time arguments whose result holds one value of type
// wave naming the registered waveform, and the waveform itself. The operator
// lowering calls "add", "multiply", "rect" and "scale" through it. A
// refused call raises WaveformGeneratorException or
// WaveformGeneratorValueException (waveform_generator_exception.hpp).

#include <memory>
#include <string>
#include <vector>

#include "lowering/eval_results.hpp"
#include "value/value.hpp"

namespace tarvek {

class WaveformFunctions {
  public:
    virtual ~WaveformFunctions() = default;

    virtual bool functionExists(const std::string& name) const = 0;
    virtual std::shared_ptr<EvalResults> eval(const std::string& name,
                                              const std::vector<Value>& args) = 0;
};

}  // namespace tarvek
