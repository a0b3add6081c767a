/*
 * Turns the argument list of a play call into one list of waveforms per device, each entry with
 * the channels it drives. The parse step finds where the waveforms end, lets the first argument
 * decide between the unnumbered and the numbered form, and hands that range to the matching
 * parser. Both parsers look up and load each named waveform as they go, so a bad name is reported
 * with its argument position. The length query reads the filled lists and therefore has to come
 * after parsing. The free functions handle what follows the waveforms: a rate or a trailing name.
 */
#include "builtins/play_arguments.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

namespace {

using Position = PlayArgs::Args::const_iterator;

// A run-time var counts as a number here although it can be no channel number. The explicit parser
// lets it past the mixing check, and it is then refused as something that names no waveform.
bool isNumber(const EvalResultValue& value) {
    return value.type == VarType::Var || value.type == VarType::Const ||
           value.type == VarType::CVar;
}

bool isWaveOrString(const EvalResultValue& value) {
    return value.type == VarType::Wave || value.type == VarType::String;
}

// Offsets are taken from the start of the full argument vector, which is what the position in the
// exceptions refers to.
std::uint64_t indexOf(Position begin, Position at) {
    return static_cast<std::uint64_t>(at - begin);
}

// A value that cannot name a waveform: a run-time value, or the result of
// an expression without a value.
bool namesNothing(const EvalResultValue& value) {
    return value.type == VarType::Var || value.type == VarType::NoType ||
           value.type == VarType::Void;
}

}  // namespace

std::string textOf(const EvalResultValue& value) {
    return value.value.type == Value::Type::Unspecified ? std::string() : value.value.toString();
}

// The const type is what marks the entry. The implicit parser refuses numbers and the explicit
// parser consumes consts as channel numbers, so no waveform entry can have this type and
// isContinuation need not look at the value.
EvalResultValue PlayArgs::continuation() {
    return {VarType::Const, VarSubType::None, Value(std::int32_t{-1}), AsmRegister(-1)};
}

bool PlayArgs::isContinuation(const EvalResultValue& value) {
    return value.type == VarType::Const;
}

PlayArgs::PlayArgs(const AWGCompilerConfig& config, std::shared_ptr<WavetableFront> wavetable_,
                   WarningCallback warningCallback_, std::string functionName_, bool aux)
    : wavetable(std::move(wavetable_)),
      warningCallback(std::move(warningCallback_)),
      functionName(std::move(functionName_)),
      channelsPerDevice(config.channelsPerDevice[aux ? 1 : 0]) {
    // Later code divides by channelsPerDevice to find the device of a channel, so zero has to be
    // refused here.
    if (channelsPerDevice <= 0 || config.deviceCount <= 0) {
        throw CustomFunctionsException(functionName + " needs at least one channel to play on");
    }
    // The product is formed in 64 bits and capped, so a huge configuration cannot overflow the
    // 32-bit total.
    const std::int64_t total = std::int64_t{config.deviceCount} * channelsPerDevice;
    totalChannels =
        static_cast<std::int32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
    // Devices that receive no waveform still get an empty list, which lets callers index by device
    // without a check.
    assignments.resize(static_cast<std::size_t>(config.deviceCount));
}

PlayArgs::Args::const_iterator PlayArgs::parse(const Args& args) {
    if (args.empty()) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_157, functionName));
    }
    // The last wave or string wins: for (w, 3) the result points at the 3. Without any, it stays
    // at the end, so a call holding nothing but channel numbers reaches the explicit parser and is
    // reported there.
    auto rest = args.end();
    for (auto it = args.begin(); it != args.end(); ++it) {
        // The loop runs over the trailing arguments too, so a formal parameter used as a rate also
        // sets the flag.
        hasFormalParameter = hasFormalParameter || it->subType == VarSubType::Arg;
        if (isWaveOrString(*it)) {
            rest = it + 1;
        }
    }
    // The first argument alone picks the form. A later argument that does not fit it is refused by
    // the chosen parser as mixing.
    const int count = isWaveOrString(args.front())
                          ? parseImplicitChannels(args.begin(), rest, args.begin())
                          : parseExplicitChannels(args.begin(), rest, args.begin());
    // The explicit form can get here because a channel may recur in separate groups: (1, a, 2, b,
    // 1, a) makes three entries on two channels. The implicit parser has already refused anything
    // beyond the last channel.
    if (count > totalChannels) {
        throw CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_158, functionName, totalChannels, count), 0);
    }
    return rest;
}

bool PlayArgs::addChannelWave(std::int64_t channel, const EvalResultValue& value) {
    if (channel < 0 || channel >= totalChannels) {
        return false;
    }
    // With two channels per device, global channel 3 (0-based) lands on device 1 as its channel 2.
    const auto device = static_cast<std::size_t>(channel / channelsPerDevice);
    const auto within = static_cast<std::uint32_t>(channel % channelsPerDevice + 1);
    assignments[device].push_back({value, {within}});
    return true;
}

// The running channel is the 0-based number of the next free one. The result is the number of
// channels taken, counting those of multi-channel waveforms.
int PlayArgs::parseImplicitChannels(Position first, Position last, Position begin) {
    std::int64_t channel = 0;
    for (auto it = first; it != last; ++it) {
        const std::uint64_t index = indexOf(begin, it);
        if (isNumber(*it)) {
            throw CustomFunctionsValueException(
                ErrorMessages::format(ErrorMessageT::MSG_240, functionName), index);
        }
        if (namesNothing(*it)) {
            throw CustomFunctionsValueException(
                ErrorMessages::format(ErrorMessageT::MSG_157, functionName), index);
        }
        if (!addChannelWave(channel, *it)) {
            throw CustomFunctionsValueException(
                ErrorMessages::format(ErrorMessageT::MSG_238, channel + 1, totalChannels), index);
        }
        // A formal parameter or an empty name takes one channel and is not looked up, since there
        // is no waveform to ask for its width.
        std::int64_t occupied = 1;
        const std::string name = textOf(*it);
        if (it->subType != VarSubType::Arg && !name.empty()) {
            const auto wave = secureLoadWaveform(name, index);
            const std::int64_t channels = wave->signal.channels;
            for (std::int64_t k = 2; k <= channels; ++k) {
                // The 0-based channel + k - 1 is channel + k in the message. A stereo waveform
                // given second on a two-channel device has channel 1 and k 2, and is refused for
                // channel 3.
                if (!addChannelWave(channel + k - 1, continuation())) {
                    throw CustomFunctionsValueException(
                        ErrorMessages::format(ErrorMessageT::MSG_238, channel + k, totalChannels),
                        index);
                }
            }
            // A waveform that reports no channels still moves on by one, because its own entry has
            // been placed.
            occupied = std::max<std::int64_t>(channels, 1);
        }
        channel += occupied;
    }
    return static_cast<int>(channel);
}

// Each round of the outer loop reads a run of channel numbers and then the one waveform they apply
// to. The result counts entries, one per group and device, and not channels: (1, 2, w) on one
// device counts as 1.
int PlayArgs::parseExplicitChannels(Position first, Position last, Position begin) {
    int count = 0;
    // The channels of one group per device, in the order the devices appear.
    std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>> group;
    for (auto it = first; it != last;) {
        if (!isNumber(*it)) {
            throw CustomFunctionsValueException(
                ErrorMessages::format(ErrorMessageT::MSG_240, functionName), indexOf(begin, it));
        }
        group.clear();
        // The loop needs no end test of its own: a const in the last position throws below before
        // the iterator can step past the range.
        for (; it->type == VarType::Const; ++it) {
            // A formal parameter has no usable channel number yet, so it adds no channel. A group
            // made up of such parameters leaves no entry at all.
            if (it->subType != VarSubType::Arg) {
                const std::int32_t n = it->value.toInt();
                if (n <= 0 || n > totalChannels) {
                    throw CustomFunctionsValueException(
                        ErrorMessages::format(ErrorMessageT::MSG_238, n, totalChannels),
                        indexOf(begin, it));
                }
                // With two channels per device, channel 4 becomes device 1, channel 2.
                const auto device = static_cast<std::size_t>((n - 1) / channelsPerDevice);
                const auto channel = static_cast<std::uint32_t>((n - 1) % channelsPerDevice + 1);
                auto entry = std::find_if(group.begin(), group.end(),
                                          [&](const auto& e) { return e.first == device; });
                if (entry == group.end()) {
                    entry = group.insert(group.end(), {device, {}});
                }
                auto& channels = entry->second;
                // Duplicates are refused within one group. The search does not see earlier groups,
                // so (1, a, 1, b) passes with two entries.
                if (std::find(channels.begin(), channels.end(), channel) != channels.end()) {
                    throw CustomFunctionsValueException(
                        ErrorMessages::format(ErrorMessageT::MSG_242, n), indexOf(begin, it));
                }
                channels.push_back(channel);
            }
            if (it + 1 == last) {
                // Channel numbers without a waveform: the last of them is
                // named.
                throw CustomFunctionsValueException(
                    ErrorMessages::format(ErrorMessageT::MSG_241, functionName),
                    indexOf(begin, it));
            }
        }
        const EvalResultValue& wave = *it;
        if (namesNothing(wave) && wave.subType != VarSubType::Arg) {
            throw CustomFunctionsValueException(
                ErrorMessages::format(ErrorMessageT::MSG_157, functionName), indexOf(begin, it));
        }
        // A cvar is neither a channel number nor excluded above, so its text is used as a name:
        // 1.0 is looked up as '1.000000' and refused as unknown.
        const std::string name = textOf(wave);
        if (wave.subType != VarSubType::Arg && !name.empty()) {
            const std::uint64_t index = indexOf(begin, it);
            const auto loaded = secureLoadWaveform(name, index);
            if (loaded->signal.channels >= 2) {
                throw CustomFunctionsValueException(
                    ErrorMessages::format(ErrorMessageT::MSG_239, name, 1, loaded->signal.channels),
                    index);
            }
        }
        // A group that spans devices is split: (1, 4, w) with two channels per device gives one
        // entry on each of two devices. The moved-from vectors are dropped when the group is
        // cleared for the next round.
        for (auto& [device, channels] : group) {
            assignments[device].push_back({wave, std::move(channels)});
            ++count;
        }
        ++it;
    }
    return count;
}

std::shared_ptr<WaveformFront> PlayArgs::secureLoadWaveform(const std::string& name,
                                                            std::uint64_t index) {
    auto wave = wavetable->getWaveformByName(name);
    if (!wave) {
        throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::MSG_229, name),
                                            index);
    }
    // The warning comes with each lookup made here, so naming an ambiguous waveform twice warns
    // twice.
    if (wave->notUnique && warningCallback) {
        warningCallback(ErrorMessages::format(ErrorMessageT::MSG_237, name,
                                              wave->file ? wave->file->path : std::string()));
    }
    try {
        wavetable->loadWaveform(wave);
    } catch (const WavetableException& e) {
        // The table's error does not know the argument, so it is rethrown with the position added.
        throw CustomFunctionsValueException(e.what(), index);
    }
    return wave;
}

std::int32_t PlayArgs::getMaxSampleLength() const {
    std::size_t longest = 0;
    for (const auto& list : assignments) {
        for (const WaveAssignment& entry : list) {
            if (entry.value.subType == VarSubType::Arg) {
                break;
            }
            // This test has to precede the name lookup, or the number in the entry would be taken
            // for a waveform name.
            if (isContinuation(entry.value)) {
                continue;
            }
            const std::string name = textOf(entry.value);
            if (name.empty()) {
                continue;
            }
            // The direct table lookup avoids repeating the ambiguity warning already given while
            // parsing.
            const auto wave = wavetable->getWaveformByName(name);
            if (!wave) {
                throw CustomFunctionsValueException(
                    ErrorMessages::format(ErrorMessageT::MSG_235, name), 0);
            }
            if (!wave->file && wave->genFunc.empty()) {
                throw CustomFunctionsValueException(errMsg[ErrorMessageT::MSG_236], 0);
            }
            longest = std::max(longest, wave->signal.length);
        }
    }
    // Lengths are held as size_t but returned as 32 bits, so 2147483648 samples are refused where
    // a cast would make the result negative.
    if (longest > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw CustomFunctionsValueException(
            functionName + " can't play waveforms of more than 2147483647 samples", 0);
    }
    return static_cast<std::int32_t>(longest);
}

std::int32_t parseOptionalRate(Position first, Position last, Position position,
                               const std::string& name, bool aux) {
    const auto left = last - position;
    if (left == 0) {
        // The auxiliary default is already in lowered form and skips the subtraction in
        // getPlayRate. It equals what an explicit rate of 7 yields.
        return aux ? 5 : -1;
    }
    if (left == 1) {
        return getPlayRate(*position, name, aux);
    }
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::MSG_240, name),
                                        indexOf(first, position));
}

std::int32_t getPlayRate(const EvalResultValue& value, const std::string& name, bool aux) {
    if (value.type != VarType::Const && value.type != VarType::CVar) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_159, name, str(value.type)));
    }
    // Subtracting in 64 bits and clamping keeps the lowest 32-bit value where it is; a 32-bit
    // subtraction would overflow.
    const std::int64_t rate = std::int64_t{value.value.toInt()} - (aux ? 2 : 0);
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(rate, std::numeric_limits<std::int32_t>::min()));
}

std::optional<std::string> parseOptionalString(PlayArgs::Args& args) {
    if (args.empty() || args.back().type != VarType::String) {
        return std::nullopt;
    }
    // The text is copied before the element that holds it is removed.
    std::string text = textOf(args.back());
    args.pop_back();
    return text;
}

}  // namespace tarvek
