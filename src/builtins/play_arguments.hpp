#pragma once

// The waveform arguments of a play built-in, split per device of the device
// group. Two forms are accepted:
//
//   implicit  playWave(w1, w2)         waveforms fill the channels in order; a
//                                      waveform of k channels takes k channels
//   explicit  playWave(2, w1, 1, w2)   channel numbers, each group followed by
//                                      one single-channel waveform
//
// Channel numbers in a program are global and 1-based, from 1 to devices x
// channels per device; the lists store the 1-based channel within the
// device. A multi-channel waveform of the implicit form is followed in its
// device's list by one continuation entry (a const -1) per further channel,
// so that its entries line up with the channels it drives.
//
// A PlayArgs lives for one call: construct, parse once, read the lists.
// Failures are CustomFunctionsException, or CustomFunctionsValueException
// naming the offending position of the vector handed to parse.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compilation/awg_compiler_config.hpp"
#include "lowering/eval_results.hpp"

namespace tarvek {

class WaveformFront;
class WavetableFront;

class PlayArgs {
  public:
    using Args = std::vector<EvalResultValue>;
    using WarningCallback = std::function<void(const std::string&)>;

    struct WaveAssignment {
        // The waveform argument as given, or a continuation entry.
        EvalResultValue value;
        // The 1-based channels of its device that it drives, in order.
        std::vector<std::uint32_t> channels;
    };

    // `aux` selects the second channel count of the configuration (the
    // auxiliary outputs). A configuration without channels is refused.
    PlayArgs(const AWGCompilerConfig& config, std::shared_ptr<WavetableFront> wavetable,
             WarningCallback warningCallback, std::string functionName, bool aux);

    // Fills the per-device lists and returns the position just after the
    // last wave or string argument (the end when there is none); what follows
    // it are the caller's own trailing arguments (offset, length, rate).
    Args::const_iterator parse(const Args& args);

    // The longest waveform of the lists in samples per channel, 0 without
    // any.
    std::int32_t getMaxSampleLength() const;

    // A continuation entry: {const, none, -1, no register}.
    static EvalResultValue continuation();
    static bool isContinuation(const EvalResultValue& value);

    std::shared_ptr<WavetableFront> wavetable;
    WarningCallback warningCallback;
    std::string functionName;
    std::int32_t channelsPerDevice;
    std::int32_t totalChannels;
    // One list per device of the group, by device index.
    std::vector<std::vector<WaveAssignment>> assignments;
    // Set when any argument is a parameter of a user function whose body is
    // checked at its definition: such a call emits nothing.
    bool hasFormalParameter = false;

  private:
    int parseImplicitChannels(Args::const_iterator first, Args::const_iterator last,
                              Args::const_iterator begin);
    int parseExplicitChannels(Args::const_iterator first, Args::const_iterator last,
                              Args::const_iterator begin);
    // Appends `value` to the list of the device of the 0-based global channel
    // `channel`; false when the channel lies beyond the group.
    bool addChannelWave(std::int64_t channel, const EvalResultValue& value);
    // The registered waveform `name`, its file read if needed; 229 naming
    // `index` when there is none.
    std::shared_ptr<WaveformFront> secureLoadWaveform(const std::string& name, std::uint64_t index);
};

// The rate code of the arguments in [position, last): the value of a single
// argument (see getPlayRate); without one -1, the default rate (5 for the
// auxiliary plays); more than one argument is refused (240).
std::int32_t parseOptionalRate(PlayArgs::Args::const_iterator first,
                               PlayArgs::Args::const_iterator last,
                               PlayArgs::Args::const_iterator position, const std::string& name,
                               bool aux);
// A const or cvar rate code, lowered by 2 for the auxiliary plays; any other
// kind of value is refused (159).
std::int32_t getPlayRate(const EvalResultValue& value, const std::string& name, bool aux);
// Removes a trailing string argument and returns its text; nothing for a
// vector that does not end in a string. The vector must not be empty.
std::optional<std::string> parseOptionalString(PlayArgs::Args& args);

// The text of a value: a waveform's name, or empty for none.
std::string textOf(const EvalResultValue& value);

}  // namespace tarvek
