#pragma once

// The compile entry's reading of its inputs: the keyword arguments of the
// Python call (JSON text), the model name, its options and the AWG core
// index. Every keyword is checked in a fixed order, each with a message of
// its own, and the result is the complete configuration of the compilation
// with the image's file name and the list of waveform files to load.
//
// Nothing here reaches a file the caller did not name: the waveform cache,
// the dumps and the listing file stay off whatever the keywords say.

#include <cstddef>
#include <string>
#include <vector>

#include "compilation/awg_compiler_config.hpp"
#include "device/awg_device_props.hpp"
#include "device/awg_device_type.hpp"
#include "device/device_type.hpp"

namespace tarvek {

struct CompileArguments {
    AWGCompilerConfig config;
    AwgDeviceProps props;
    // The file name recorded in the image.
    std::string filename = "output";
    // Waveform files and directories for AWGCompiler::addWaveforms.
    std::vector<std::string> waveforms;
};

// The properties of the kind that the model and the sequencer choice select.
// Throws Exception (invalid argument) "Unsupported device or sequencer type
// (<model>, sequencer: <choice>)." when they select none.
AwgDeviceProps makeAwgDeviceProps(const DeviceType& device, const AwgSequencerType& sequencer);

// Checks, in this order: the JSON text ("Sequencer keyword arguments must be
// a valid JSON object."), "sequencer", the model, "samplerate", "filename",
// "wavepath", "pipeliner", "waveforms"; then narrows the index to 32 bits.
// Each failure is Exception with the invalid-argument code and the keyword's
// message; the index fails with gsl::narrowing_error. `devtype` and `options`
// are upper-cased first. Members other than these six are ignored.
CompileArguments readCompileArguments(std::string devtype, std::string options, std::size_t index,
                                      const std::string& kwargsJson);

}  // namespace tarvek
