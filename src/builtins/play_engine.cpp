// The play engine: every play built-in that takes its waveforms through
// PlayArgs ends here. The waveforms one call plays on the channels of a
// device become one waveform (merged side by side, interleaved for the
// auxiliary outputs, or lengthened to the longest waveform of the call), the
// lengths are checked against the kind's minimum and granularity, and a
// placeholder carrying a play node is emitted; the prefetch planner later
// turns it into loads and plays. Nothing here writes a play instruction.

#include "builtins/play_engine.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "asm/asm_commands.hpp"
#include "asm/node.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/logging.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/resources.hpp"
#include "lowering/waveform_generator_exception.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {

namespace {

// Kept as a 64-bit value so that sums and products compared with it are evaluated in 64 bits,
// before the result is narrowed to 32.
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
// Stands in for the index register where a play has none, and is the base operand of the addi that
// loads a constant offset in playIndexed.
const AsmRegister r0(0);

// These two types carry a number that can be read with toInt() during compilation; a Var is
// instead reached through its register.
bool isCompileTimeNumber(const EvalResultValue& value) {
    return value.type == VarType::Const || value.type == VarType::CVar;
}

bool isNumber(const EvalResultValue& value) {
    return isCompileTimeNumber(value) || value.type == VarType::Var;
}

// A waveform one more name holds: an edit of its samples copies it first.
void addHolder(WaveformFront& wave) {
    // The count saturates: once at the 32-bit maximum it stays there instead of overflowing.
    if (wave.useCount < std::numeric_limits<std::int32_t>::max()) {
        ++wave.useCount;
    }
}

// The pointer must not be null; the callers that accept a missing waveform test for it first. The
// unsigned length is capped before the cast, so it cannot turn negative.
std::int64_t lengthOf(const std::shared_ptr<WaveformFront>& wave) {
    return static_cast<std::int64_t>(
        std::min<std::size_t>(wave->signal.length, std::numeric_limits<std::int64_t>::max()));
}

// Arguments from the call that a value exception of the trigger play, which
// drops its first argument before parsing, names.
[[noreturn]] void rethrowShifted(const CustomFunctionsValueException& e, std::size_t count) {
    // Parsing counted from the argument after the trigger index, so its argument 0 is argument 1
    // of the call. The cap keeps the result on an existing argument: with three arguments, index 2
    // becomes min(3, 2) = 2. The count must be at least 1, which play ensures by refusing an empty
    // call.
    const std::uint64_t shifted = std::min<std::uint64_t>(e.index() + 1, count - 1);
    throw CustomFunctionsValueException(e.what(), shifted);
}

}  // namespace

// ---- Shared pieces

std::uint32_t suppressMask(const DeviceAssignments& list) {
    // One waveform in entry 0 on channels 1 and 2 clears bits 0 and 1, giving 0x3FFC; an entry 1
    // on channel 1 clears bit 7. The entry index comes from the full list, so pass the list before
    // waveValues has shortened it.
    std::uint32_t mask = kSuppressAll;
    for (std::size_t j = 0; j < list.size(); ++j) {
        if (textOf(list[j].value).empty()) {
            continue;
        }
        for (const std::uint32_t c : list[j].channels) {
            const std::uint64_t bit = 7 * std::uint64_t{j} + c - 1;
            // Channel 0 has to be excluded separately: in entry 1 it would give bit 6, which
            // belongs to entry 0. The upper limit also keeps the shift narrower than the 32-bit
            // mask.
            if (c >= 1 && bit < 14) {
                mask &= ~(std::uint32_t{1} << bit);
            }
        }
    }
    return mask;
}

PlayArgs::Args waveValues(const DeviceAssignments& list) {
    PlayArgs::Args values;
    values.reserve(list.size());
    for (const auto& entry : list) {
        // Entries with an empty name are kept, because playsOnSecondChannel needs to see a leading
        // one; mergeWaveforms drops them later.
        if (!PlayArgs::isContinuation(entry.value)) {
            values.push_back(entry.value);
        }
    }
    return values;
}

// For {"", w} this is true, for {w} or {""} it is false. It has to look at the values before
// merging, since the merged waveform no longer shows which position was empty.
bool playsOnSecondChannel(const PlayArgs::Args& values) {
    return values.size() >= 2 && textOf(values.front()).empty();
}

PlayArgs::Args auxChannelValues(CustomFunctions& functions, const DeviceAssignments& list) {
    const std::size_t count = functions.config.channelsPerDevice[1];
    // One state per auxiliary channel tells apart a channel nobody named, one where a waveform
    // starts and one that an earlier waveform already covers.
    enum class Slot { empty, wave, continued };
    std::vector<Slot> state(count, Slot::empty);
    PlayArgs::Args slots(count);
    std::string firstNamed;
    for (const auto& entry : list) {
        const bool continued = PlayArgs::isContinuation(entry.value);
        const std::string text = continued ? std::string() : textOf(entry.value);
        if (!continued && text.empty()) {
            continue;  // an empty name plays silence
        }
        if (!continued) {
            // Done before the name can be used for the length of the silence further down.
            functions.wavetable->checkWaveformInitialized(text);
            // First in the order of the list, not of the channels: this waveform sets the length
            // of the silence even when it plays on the last channel.
            if (firstNamed.empty()) {
                firstNamed = text;
            }
        }
        for (const std::uint32_t c : entry.channels) {
            if (c >= 1 && c <= count) {
                // State and value are overwritten together, so a later entry replaces an earlier
                // one completely. Channel numbers outside 1 to count are ignored.
                state[c - 1] = continued ? Slot::continued : Slot::wave;
                slots[c - 1] = entry.value;
            }
        }
    }
    // The empty list is not an error here; mergeWaveforms rejects it with MSG_241 when playIndexed
    // passes it on.
    if (firstNamed.empty()) {
        return {};
    }
    PlayArgs::Args values;
    values.reserve(count);
    std::string silence;
    for (std::size_t c = 0; c < count; ++c) {
        if (state[c] == Slot::continued) {
            // The waveform itself was added at its first channel and brings the samples of this
            // one. With four channels and a two-channel waveform on 1 and 2, the result is that
            // waveform followed by two silences: three values, four channels.
            continue;  // the channels of a multi-channel waveform
        }
        if (state[c] == Slot::empty) {
            // Silence is generated on the first unnamed channel and its name is reused for the
            // others, so a call that names every channel creates none.
            if (silence.empty()) {
                const std::size_t length =
                    functions.wavetable->getWaveformSampleLength(firstNamed);
                try {
                    silence = functions.waveformGenerator
                                  ->call("zeros", {Value(static_cast<std::int32_t>(
                                                      std::min<std::size_t>(length, kIntMax)))})
                                  ->name;
                } catch (const WaveformGeneratorValueException& e) {
                    // Generator failures leave as the value exception of the built-ins, so callers
                    // have one type to handle; argument 0 is blamed because the silence has no
                    // argument of its own.
                    throw CustomFunctionsValueException(e.what(), 0);
                } catch (const WaveformGeneratorException& e) {
                    throw CustomFunctionsValueException(e.what(), 0);
                }
            }
            slots[c] = {VarType::Wave, VarSubType::None, Value(silence), AsmRegister(-1)};
        }
        values.push_back(std::move(slots[c]));
    }
    return values;
}

std::string playName(CustomFunctions::SubFunc variant, bool indexed) {
    using SubFunc = CustomFunctions::SubFunc;
    // Play and Now have a name in both forms. An indexed Prefetch, a whole-waveform Aux and an
    // indexed DigTrigger leave the switch, are logged and give an empty name rather than an
    // exception.
    switch (variant) {
        case SubFunc::Prefetch:
            if (!indexed) return "prefetch";
            break;
        case SubFunc::Play:
            return indexed ? "playWaveIndexed" : "playWave";
        case SubFunc::Aux:
            if (indexed) return "playAuxWaveIndexed";
            break;
        case SubFunc::Now:
            return indexed ? "playWaveIndexedNow" : "playWaveNow";
        case SubFunc::DigTrigger:
            if (!indexed) return "playWaveDigTrigger";
            break;
    }
    logging::detail::LogRecord(logging::Severity::debug)
        << "Unsupported Subfunction with code " << static_cast<int>(variant) << ".";
    return "";
}

CustomFunctions::Result voidResult() {
    return std::make_shared<EvalResults>(VarType::Void);
}

void appendPlaceholder(EvalResults& results, AsmList::Asm entry) {
    // The node is linked in both directions behind the current tail, so the order of the calls is
    // the order of the chain: playIndexed appends the register placeholder first and the play
    // after it. Linking comes before the move, which gives the entry away.
    if (results.node) {
        const auto tail = Node::last(results.node);
        tail->next = entry.node;
        entry.node->parent = tail;
    } else {
        results.node = entry.node;
    }
    results.addAssembler(std::move(entry));
}

// ---- Length checks

void CustomFunctions::checkWaveformMinLengthTrig(const std::shared_ptr<WaveformFront>& wave) const {
    const std::int32_t minimum = deviceConstants().minDigTriggerWaveLength;
    // A device without a waveform passes. A waveform that is too short is an error here, whereas
    // checkPlayMinLength warns and lengthens.
    if (wave && lengthOf(wave) < minimum) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_246, std::to_string(minimum)));
    }
}

std::int32_t CustomFunctions::checkPlayAlignment(std::int32_t length, const std::string& name,
                                                 int argument) const {
    const std::int64_t g = deviceConstants().lengthGranularity;
    // A granularity of zero or less switches the check off, which also keeps the modulo from
    // dividing by zero.
    if (g <= 0 || length % g == 0) {
        return length;
    }
    // Rounds up to the next multiple: with a granularity of 16, a length of 100 gives (6 + 1) * 16
    // = 112. Exact multiples have returned already, so adding one never skips a step.
    const std::int64_t aligned = (length / g + 1) * g;
    if (aligned > kIntMax) {
        // The last number in the message is the smallest length that cannot be rounded up within
        // 32 bits. For a granularity of 16 the largest multiple is 2147483632, so it reports
        // 2147483633.
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_78, name, argument, kIntMax / g * g + 1));
    }
    warn(ErrorMessages::format(ErrorMessageT::MSG_233, length, g, aligned));
    return static_cast<std::int32_t>(aligned);
}

std::int32_t CustomFunctions::checkPlayMinLength(std::int32_t length) const {
    const std::int32_t minimum = deviceConstants().fillerWaveLength;
    if (length >= minimum) {
        return length;
    }
    warn(ErrorMessages::format(ErrorMessageT::MSG_248, length, minimum));
    return minimum;
}

void CustomFunctions::checkOffspecWaveLength(const std::shared_ptr<WaveformFront>& wave,
                                             std::int32_t minimum) const {
    if (!wave) {
        return;
    }
    const std::int64_t length = lengthOf(wave);
    // This function warns and leaves the waveform as it is. A waveform that is too short returns
    // here, so it gets one warning and not a second one about granularity.
    if (minimum > length) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_247, wave->name, length,
                                   std::to_string(minimum)));
        return;
    }
    const std::int64_t g = deviceConstants().lengthGranularity;
    if (g > 0 && length % g != 0) {
        // The length reported is the next multiple or the waveform's own minimum, whichever is
        // larger: 100 samples at a granularity of 16 report 112, but 128 if minLengthSamples is
        // 128.
        const std::int64_t aligned =
            std::max<std::int64_t>((length / g + 1) * g, wave->minLengthSamples);
        warn(ErrorMessages::format(ErrorMessageT::MSG_232, wave->name, length, g, aligned));
    }
}

std::int32_t CustomFunctions::getWaitTime(std::int32_t samples, std::int32_t rate) const {
    // A negative rate counts as 0, since a shift by a negative amount is undefined.
    const int shift = rate > 0 ? rate : 0;
    const bool quensa = config.deviceType == AwgDeviceType::quensa;
    // The constant is added before the rate is applied, so it is scaled too. At rate 0, 17 samples
    // give 20 / 4 = 5 cycles, the division by 4 rounded up; at rate 1 they give 40 / 4 = 10.
    const std::int64_t base = std::int64_t{samples} + (quensa ? 7 : 3);
    std::int64_t shifted;
    // Zero is handled before the large shifts, which would otherwise saturate it to the 64-bit
    // minimum.
    if (base == 0) {
        shifted = 0;
    } else if (shift >= 31) {
        shifted = base > 0 ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
    } else {
        shifted = base * (std::int64_t{1} << shift);  // |base| < 2^33: no overflow
    }
    std::int64_t cycles;
    if (quensa) {
        const std::int64_t quotient = shifted / 8;
        // On quensa three cycles are taken off without going below zero: 64 samples at rate 0 give
        // 71 / 8 = 8 and so 5 cycles, while 16 samples give a quotient of 2 and so 0.
        cycles = quotient < 4 ? 0 : quotient - 3;
    } else {
        cycles = shifted / 4;
    }
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(cycles, std::numeric_limits<std::int32_t>::min(), kIntMax));
}

// ---- Merging

std::shared_ptr<WaveformFront> CustomFunctions::mergeWaveforms(const Args& values,
                                                               std::int32_t channelCount,
                                                               bool interleave,
                                                               const std::string& name,
                                                               std::int32_t targetLength,
                                                               bool otherDevice) {
    std::vector<Value> sources;
    sources.reserve(values.size() + 1);
    std::int64_t longest = 0;
    for (const auto& value : values) {
        std::string text = textOf(value);
        // Dropping empty names loses their position, so callers derive the suppress mask and the
        // second-channel flag from the unmerged list.
        if (text.empty()) {
            continue;
        }
        longest = std::max<std::int64_t>(
            longest, static_cast<std::int64_t>(std::min<std::size_t>(
                         wavetable->getWaveformSampleLength(text), kIntMax)));
        sources.emplace_back(std::move(text));
    }
    if (sources.empty()) {
        throw CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_241, name), 0);
    }
    const std::size_t waveCount = sources.size();
    // The last element is a length, not a name. It is 0 unless the target exceeds the longest
    // source, so calls that need no lengthening share one argument list for the table lookup:
    // sources of 100 and 60 samples pass 0 for a target of 100 and 200 for a target of 200.
    sources.emplace_back(targetLength > longest ? targetLength : std::int32_t{0});

    std::shared_ptr<WaveformFront> merged;
    try {
        // The same call for another device is found again in the local
        // table, which carries the current line in its generated names.
        const auto fromLocalTable = [&](const std::string& generator,
                                        Signal (WaveformGenerator::*make)(const std::vector<Value>&)) {
            localWavetable->setLineNr(wavetable->manager().lineNr);
            if (auto existing = localWavetable->getWaveformByFunDescr(generator, sources)) {
                return existing;
            }
            return localWavetable->newWaveform(((*waveformGenerator).*make)(sources), generator,
                                               sources);
        };
        // A single waveform is returned as it stands in the table, without a copy, unless it has
        // to be lengthened; then a grown waveform takes its place.
        if (waveCount == 1) {
            merged = wavetable->getWaveformByName(sources.front().toString());
            if (targetLength > longest) {
                merged = otherDevice
                             ? fromLocalTable("playWave", &WaveformGenerator::grow)
                             : waveformGenerator->getOrCreateWaveform(
                                   "playWave", sources,
                                   [this](const auto& a) { return waveformGenerator->grow(a); });
            }
        } else if (otherDevice) {
            merged = fromLocalTable(interleave ? "playWaveI" : "playWave",
                                    &WaveformGenerator::merge);
        } else if (interleave) {
            // The separate generator name keeps an interleaved waveform apart from a side-by-side
            // one made of the same sources.
            merged = waveformGenerator->getOrCreateWaveform(
                "playWaveI", sources,
                [this](const auto& a) { return waveformGenerator->interleave(a); });
        } else {
            merged = waveformGenerator->getOrCreateWaveform(
                "playWave", sources, [this](const auto& a) { return waveformGenerator->merge(a); });
        }
    } catch (const WavetableException& e) {
        // All three kinds of failure become a value exception on argument 0, which is also what
        // lets the trigger play shift the argument number.
        throw CustomFunctionsValueException(e.what(), 0);
    } catch (const WaveformGeneratorValueException& e) {
        throw CustomFunctionsValueException(e.what(), 0);
    } catch (const WaveformGeneratorException& e) {
        throw CustomFunctionsValueException(e.what(), 0);
    }
    if (!merged) {
        throw CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_235, sources.front().toString()), 0);
    }
    // Tested on the result, because a source may have several channels itself and the number of
    // sources would not show it.
    if (merged->signal.channels > channelCount) {
        throw CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_158, name, channelCount,
                                  merged->signal.channels),
            0);
    }
    // The bound leaves out the trailing length. Holders are added after the last check, so a
    // rejected call leaves the counts alone; a waveform named twice in the call is counted twice.
    for (std::size_t k = 0; k < waveCount; ++k) {
        if (const auto source = wavetable->getWaveformByName(sources[k].toString())) {
            addHolder(*source);
        }
    }
    return merged;
}

// ---- Whole-waveform plays

CustomFunctions::Result CustomFunctions::play(const Args& args, std::shared_ptr<Resources>,
                                              SubFunc variant) {
    const std::string name = playName(variant, false);
    if (args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_61, name, 1, 0));
    }
    // Work is done on a copy because the trigger index gets removed, while the catch block below
    // still needs the original argument count.
    Args waves = args;
    std::uint32_t trigger = 0;
    if (variant == SubFunc::DigTrigger) {
        if (!isCompileTimeNumber(waves.front())) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, name));
        }
        const std::int32_t index = waves.front().value.toInt();
        if (index != 1 && index != 2) {
            throw CustomFunctionsException(
                ErrorMessages::format(ErrorMessageT::MSG_217, name, "1 or 2"));
        }
        trigger = static_cast<std::uint32_t>(index);
        // After this the list looks like that of an ordinary play, and argument numbers found in
        // it are one too low until rethrowShifted corrects them.
        waves.erase(waves.begin());
    }
    try {
        PlayArgs playArgs(config, wavetable, warningCallback, name, false);
        // The result points into waves, at the first argument after the waveforms, so waves must
        // not change until the rate has been read.
        const auto rest = playArgs.parse(waves);
        const std::int32_t rate = parseOptionalRate(waves.begin(), waves.end(), rest, name, false);

        auto results = voidResult();
        // The rate has been parsed by now, so a bad rate is reported even while a function
        // definition is being checked.
        if (playArgs.hasFormalParameter) {
            return results;
        }
        // Taken over the whole call, so the devices stay equally long: if one plays 100 samples
        // and another 200, the first is lengthened to 200.
        const std::int32_t maxLength = playArgs.getMaxSampleLength();
        const auto device = static_cast<std::size_t>(config.deviceIndex);
        std::vector<AsmCommands::Wave> merged(playArgs.assignments.size());
        std::uint32_t suppress = kSuppressAll;
        bool onSecond = false;
        for (std::size_t i = 0; i < playArgs.assignments.size(); ++i) {
            const DeviceAssignments& list = playArgs.assignments[i];
            // The slot of a device without assignments stays null; mergeWaveforms would throw on
            // its empty list.
            if (list.empty()) {
                continue;
            }
            const Args values = waveValues(list);
            // The mask and the second-channel flag describe the outputs of this device alone. If
            // it plays nothing, every output stays suppressed.
            if (i == device) {
                suppress = suppressMask(list);
                onSecond = playsOnSecondChannel(values);
            }
            merged[i] = mergeWaveforms(values, config.channelsPerDevice[0], false, name,
                                       maxLength, i != device);
        }
        const auto& wave = merged[device];
        if (variant == SubFunc::DigTrigger) {
            checkWaveformMinLengthTrig(wave);
        }
        checkOffspecWaveLength(wave, deviceConstants().fillerWaveLength);

        if (variant == SubFunc::Prefetch) {
            // Comes before the test for fifoAllocation, so a prefetch that gives this device
            // nothing is no error on it.
            if (!wave) {
                return results;
            }
            if (!config.fifoAllocation) {
                throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_165]);
            }
            auto entry = asmCommands->asmPrefetch(wave, config.deviceIndex, 0, maxLength);
            Node& node = *entry.node;
            // Devices without a waveform keep nullopt. The node is filled in before the entry is
            // moved into the result.
            node.wavesPerDev.assign(merged.size(), std::nullopt);
            for (std::size_t i = 0; i < merged.size(); ++i) {
                if (merged[i]) {
                    node.wavesPerDev.set(i, merged[i]->name);
                }
            }
            node.deviceIndex = config.deviceIndex;
            appendPlaceholder(*results, std::move(entry));
            return results;
        }
        // With fifoAllocation a play is still emitted for a device without a waveform, with all
        // its outputs suppressed; otherwise the device gets no placeholder.
        if (!wave && !config.fifoAllocation) {
            return results;
        }
        appendPlaceholder(*results,
                          asmCommands->asmPlay(merged, config.deviceIndex, onSecond,
                                               variant == SubFunc::Now, false, rate, suppress,
                                               false, r0, maxLength, AsmRegister(), trigger));
        return results;
    } catch (const CustomFunctionsValueException& e) {
        if (variant != SubFunc::DigTrigger) {
            throw;
        }
        rethrowShifted(e, args.size());
    }
}

// ---- Indexed plays

CustomFunctions::Result CustomFunctions::playIndexed(const Args& args,
                                                     std::shared_ptr<Resources> scope,
                                                     SubFunc variant) {
    const std::string name = playName(variant, true);
    const bool aux = variant == SubFunc::Aux;
    if (args.size() < 3) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_61, name, 3, args.size()));
    }
    PlayArgs playArgs(config, wavetable, warningCallback, name, aux);
    const auto rest = playArgs.parse(args);
    // The count is tested first, so the two arguments are read only if they exist.
    if (args.end() - rest < 2 || !isNumber(rest[0]) || !isNumber(rest[1])) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_152, name));
    }
    const EvalResultValue& offsetArg = rest[0];
    const EvalResultValue& lengthArg = rest[1];
    // Positions for the value exceptions: in playWaveIndexed(w, 16, 64) the offset is argument 1
    // and the length argument 2.
    const auto offsetIndex = static_cast<std::uint64_t>(rest - args.begin());
    const std::uint64_t lengthIndex = offsetIndex + 1;
    const std::int32_t rate = parseOptionalRate(args.begin(), args.end(), rest + 2, name, aux);
    if (aux && rate < 5) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_160, name));
    }
    // The length is compared with the waveform and stored in the play during compilation, so a
    // run-time variable is refused. The offset may be one, because it travels in a register.
    if (!isCompileTimeNumber(lengthArg)) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_154, name));
    }

    auto results = voidResult();
    // A parameter of a user function checked at its definition has no value
    // yet: nothing to check or emit.
    if (playArgs.hasFormalParameter) {
        return results;
    }
    const std::int32_t length = lengthArg.value.toInt();
    // Returns before any merging, so a zero length creates no waveform.
    if (length == 0) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_156, name));
        return results;
    }
    if (length < 0) {
        throw CustomFunctionsValueException(
            name + " expects a positive number of samples to play, " + std::to_string(length) +
                " given",
            lengthIndex);
    }

    const DeviceAssignments& list =
        playArgs.assignments[static_cast<std::size_t>(config.deviceIndex)];
    std::shared_ptr<WaveformFront> merged;
    std::uint32_t suppress = kSuppressAll;
    AsmRegister indexReg = r0;
    bool onSecond = false;
    if (!list.empty()) {
        Args values;
        if (aux) {
            values = auxChannelValues(*this, list);
            // A fixed mask suffices because auxChannelValues fills the channels nobody named with
            // silence.
            suppress = kSuppressAux;
        } else {
            values = waveValues(list);
            suppress = suppressMask(list);
        }
        // A target of 0 means no lengthening: the caller selects a range of the merged waveform,
        // and the checks below use its real length.
        merged = mergeWaveforms(values, config.channelsPerDevice[aux ? 1 : 0], aux, name, 0,
                                false);
        onSecond = playsOnSecondChannel(values);
        const std::int64_t available = lengthOf(merged);
        // Tested apart from the offset because it also covers run-time offsets, for which no other
        // range check is made here.
        if (length > available) {
            throw CustomFunctionsValueException(
                ErrorMessages::format(ErrorMessageT::MSG_153, name), lengthIndex);
        }
        try {
            wavetable->loadWaveform(merged);
        } catch (const WavetableException& e) {
            throw CustomFunctionsValueException(e.what(), 0);
        }
        if (isCompileTimeNumber(offsetArg)) {
            const std::int64_t offset = offsetArg.value.toInt();
            if (offset < 0) {
                throw CustomFunctionsValueException(
                    name + " expects an offset within the waveform, " + std::to_string(offset) +
                        " given",
                    offsetIndex);
            }
            if (offset > available) {
                throw CustomFunctionsValueException(
                    ErrorMessages::format(ErrorMessageT::MSG_151, name), offsetIndex);
            }
            // The sum is 64-bit and cannot overflow. With 100 samples available and a length of
            // 64, offset 36 just fits, offset 40 blames the length and offset 120 has already
            // blamed the offset. An offset equal to the available length also ends here, as the
            // length is at least 1.
            if (offset + length > available) {
                throw CustomFunctionsValueException(
                    ErrorMessages::format(ErrorMessageT::MSG_153, name), lengthIndex);
            }
            // The scope is needed just for this new register; a call with a run-time offset gets
            // by without one.
            if (!scope) {
                throw std::invalid_argument(name + " needs the scope of the call");
            }
            const AsmRegister reg(scope->getRegisterNumber());
            // The constant is loaded into its register first, so that the play appended later can
            // take its index from there.
            results->asmList.append(asmCommands->addi(reg, r0, static_cast<std::int32_t>(offset)));
            appendPlaceholder(*results, asmCommands->asmSetVarPlaceholder(reg));
            indexReg = reg;
        } else if (offsetArg.type == VarType::Var) {
            indexReg = offsetArg.reg;
        } else {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_155, name));
        }
    }
    checkOffspecWaveLength(merged, deviceConstants().fillerWaveLength);
    if (!merged && !config.fifoAllocation) {
        return results;
    }
    // Holds at most this device's waveform, hence the device index 0 in the play. It stays empty
    // when fifoAllocation asks for a play without a waveform.
    std::vector<AsmCommands::Wave> waves;
    if (merged) {
        waves.push_back(merged);
    }
    appendPlaceholder(*results,
                      asmCommands->asmPlay(waves, 0, onSecond, variant == SubFunc::Now, false, rate,
                                           suppress, aux, indexReg, length, AsmRegister(), 0));
    return results;
}

}  // namespace tarvek
