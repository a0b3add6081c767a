#pragma once

// The front-end form of a waveform, as lowering registers it in the front-end
// waveform table: the record plus what the table needs to hand out one
// waveform again for identical generator calls.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "value/value.hpp"
#include "waveform/compilation_memory.hpp"
#include "waveform/waveform.hpp"

namespace tarvek {

class WaveformFront : public Waveform {
  public:
    // The generator call's arguments, in the compilation's memory.
    using Args = CompilationVector<Value>;

    explicit WaveformFront(Waveform waveform, const std::vector<Value>& args = {});
    // A copy of *source under `name`, counted once and not assigned.
    WaveformFront(const std::shared_ptr<WaveformFront>& source, const std::string& name);

    // "Name: <name> (<TYPE>) <length> samples & <channels> channels"; the
    // length as a signed 32-bit number.
    std::string toString() const;

    std::int32_t useCount = 1;
    bool assigned = false;
    bool notUnique = false;
    Args args;
};

}  // namespace tarvek
