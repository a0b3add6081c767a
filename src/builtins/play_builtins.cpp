// Playing waveforms: playWave and its indexed, immediate and auxiliary
// forms, silence and hold plays, plays on a digital trigger, prefetch and
// explicit wave indices. Each emits at most one placeholder with its play
// node (see play_engine.cpp); none emits a machine instruction itself.
//
//   playWave(waves...[, rate])             all but vardel_qa
//   playWaveNow(waves...[, rate])          baltor, fendral
//   playWaveIndexed(waves..., offset, length[, rate])     baltor, fendral
//   playWaveIndexedNow(...), playAuxWaveIndexed(...)      baltor, fendral
//   playAuxWave(waves...[, rate])          baltor, fendral: up to four
//                                          channels, interleaved
//   playWaveDigTrigger(trigger, waves...[, rate])   quensa, one device only
//   prefetch(waves...)                     quensa with FIFO allocation
//   prefetchIndexed(...)                   refused on every kind
//   playZero(length[, rate])               every kind: silence
//   playHold(length[, rate])               the signal-generator kinds: the
//                                          last sample held
//   assignWaveIndex(waves..., index[, name])   all but vardel_qa: fixes the
//                                          wave-table index of a waveform
//
// Waveforms are given in the implicit or explicit channel form of
// play_arguments.hpp; a rate is a const or cvar rate code.

#include <string_view>

#include "asm/asm_commands.hpp"
#include "asm/node.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"
#include "builtins/play_engine.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

namespace {

// Passed to asmPlay where no run-time register supplies the value; a compile-time length then
// travels as a plain number beside it.
const AsmRegister r0(0);

// A var is left out because its value sits in a register and cannot be read while compiling.
bool isCompileTimeNumber(const EvalResultValue& value) {
    return value.type == VarType::Const || value.type == VarType::CVar;
}

// Letters, digits and underscores, not starting with a digit.
bool isCLikeIdentifier(std::string_view name) {
    // The empty test comes first because front() on an empty view is undefined. "_w1" is accepted,
    // while "1w" and "" are not.
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- Forwarding to the play engine

CustomFunctions::Result CustomFunctions::prefetch(const Args& args,
                                                  std::shared_ptr<Resources> scope) {
    // The forwarding methods differ in the SubFunc they pass and in the engine entry they use:
    // play for plain waveform lists, playIndexed for those followed by offset and length. Argument
    // checks are left to the engine, so a change to them there reaches several built-ins at once.
    return play(args, std::move(scope), SubFunc::Prefetch);
}

CustomFunctions::Result CustomFunctions::playWave(const Args& args,
                                                  std::shared_ptr<Resources> scope) {
    return play(args, std::move(scope), SubFunc::Play);
}

CustomFunctions::Result CustomFunctions::playWaveNow(const Args& args,
                                                     std::shared_ptr<Resources> scope) {
    return play(args, std::move(scope), SubFunc::Now);
}

CustomFunctions::Result CustomFunctions::playWaveIndexed(const Args& args,
                                                         std::shared_ptr<Resources> scope) {
    return playIndexed(args, std::move(scope), SubFunc::Play);
}

CustomFunctions::Result CustomFunctions::playWaveIndexedNow(const Args& args,
                                                            std::shared_ptr<Resources> scope) {
    return playIndexed(args, std::move(scope), SubFunc::Now);
}

CustomFunctions::Result CustomFunctions::playAuxWaveIndexed(const Args& args,
                                                            std::shared_ptr<Resources> scope) {
    return playIndexed(args, std::move(scope), SubFunc::Aux);
}

CustomFunctions::Result CustomFunctions::playWaveDigTrigger(const Args& args,
                                                            std::shared_ptr<Resources> scope) {
    // The device count is tested before the arguments are looked at, so a device group gets this
    // refusal even when the arguments are wrong as well.
    if (config.deviceCount >= 2) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_59, "playWaveDigTrigger"));
    }
    return play(args, std::move(scope), SubFunc::DigTrigger);
}

CustomFunctions::Result CustomFunctions::prefetchIndexed(const Args&, std::shared_ptr<Resources>) {
    // The empty set of kinds makes this check refuse on whatever device is configured; the return
    // merely completes the function.
    checkFunctionSupported("prefetchIndexed", kinds::none);
    return voidResult();
}

// ---- Explicit wave indices

CustomFunctions::Result CustomFunctions::assignWaveIndex(const Args& args,
                                                         std::shared_ptr<Resources>) {
    const std::string name = "assignWaveIndex";
    if (args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_61, name, 2, 0));
    }
    // A copy is needed because the optional name is removed from the vector. The iterator returned
    // by parse later points into this copy, so it must stay unchanged from then on.
    Args waves = args;
    // The name has to go before the waveforms are parsed. In (w, 5, "x") the parser would
    // otherwise take "x" as the last waveform and refuse the 5 as a channel number mixed in
    // between.
    const std::optional<std::string> newName = parseOptionalString(waves);
    if (newName) {
        if (!isCLikeIdentifier(*newName)) {
            throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_254]);
        }
        // The insertion both tests and records the name, so using the same new name a second time
        // is refused.
        if (!state.indexedWaveNames.insert(*newName).second) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_255, *newName));
        }
    }
    PlayArgs playArgs(config, wavetable, warningCallback, name, false);
    const auto rest = playArgs.parse(waves);
    // The end test has to come first, since there is nothing to dereference when no argument
    // follows the waveforms.
    if (rest == waves.end() || !isCompileTimeNumber(*rest)) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_149, name));
    }
    const std::int32_t index = rest->value.toInt();
    // Exactly one argument may follow the waveforms, now that the name has been removed.
    if (rest + 1 != waves.end()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_150, name));
    }

    auto results = voidResult();
    // In a function body checked at its definition the waveforms are not known yet, so the call
    // stops before it changes the wave table.
    if (playArgs.hasFormalParameter) {
        return results;
    }
    // The maximum covers the lists of the whole device group, not just the list of the device
    // being compiled.
    const std::int32_t maxLength = playArgs.getMaxSampleLength();
    const std::int32_t minimum = deviceConstants().minIndexedWaveLength;
    // The arguments of the whole group have been checked by now, but code is produced for the
    // configured device alone.
    const DeviceAssignments& list =
        playArgs.assignments[static_cast<std::size_t>(config.deviceIndex)];
    const Args values = waveValues(list);
    std::shared_ptr<WaveformFront> wave;
    // When the call gives this device no waveform, the pointer stays null. The wave table is left
    // alone, yet a load placeholder without a name is still appended.
    if (!values.empty()) {
        wave = mergeWaveforms(values, config.channelsPerDevice[0], false, name, maxLength, false);
        wave->load = true;
        // The table's rename replaces what the new name named: another
        // waveform of that name would silently be played in its place.
        if (newName && wave->name != *newName && wavetable->waveformExists(*newName)) {
            // A waveform that already bears the new name is no clash and does not get here.
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_255, *newName));
        }
        try {
            wavetable->assignWaveIndex(wave, index);
        } catch (const WavetableException& e) {
            // The table's own exception type is turned into the one the built-ins use, with the
            // message kept.
            throw CustomFunctionsException(e.what());
        }
        // With an explicit index the play word is fixed here; later plays of
        // the waveform keep it.
        const PlayConfig playConfig =
            asmCommands->genPlayConfig(wave, playsOnSecondChannel(values), true, false, false, -1,
                                       suppressMask(list), false, 0);
        wave->playConfig = static_cast<std::int32_t>(playConfig.encodeCwvf(-1));
        if (newName) {
            wavetable->updateWave(wave, *newName);
        }
        wave->minLengthSamples = minimum;
    }
    checkOffspecWaveLength(wave, minimum);

    auto entry = asmCommands->asmLoadPlaceholder();
    if (wave) {
        // The name is read after the rename above, so the placeholder refers to the waveform by
        // the name it now has.
        entry.node->wavesPerDev.set(static_cast<std::size_t>(config.deviceIndex), wave->name);
        entry.node->deviceIndex = config.deviceIndex;
    }
    appendPlaceholder(*results, std::move(entry));
    return results;
}

// ---- Auxiliary outputs

CustomFunctions::Result CustomFunctions::playAuxWave(const Args& args,
                                                     std::shared_ptr<Resources>) {
    const std::string name = "playAuxWave";
    if (args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_61, name, 1, 0));
    }
    // The last argument selects the auxiliary channel count, so channel numbers are checked
    // against the auxiliary outputs.
    PlayArgs playArgs(config, wavetable, warningCallback, name, true);
    const auto rest = playArgs.parse(args);
    const std::int32_t rate = parseOptionalRate(args.begin(), args.end(), rest, name, true);
    // The rate has already been lowered by 2 here. A written 6 arrives as 4 and is refused, 7
    // arrives as 5 and passes, and so does the default of 5.
    if (rate <= 4) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_160, name));
    }
    auto results = voidResult();
    if (playArgs.hasFormalParameter) {
        return results;
    }
    const DeviceAssignments& list =
        playArgs.assignments[static_cast<std::size_t>(config.deviceIndex)];
    std::shared_ptr<WaveformFront> wave;
    // Starts out as the value for a device without a waveform and is replaced once there is
    // something to play.
    std::uint32_t suppress = kSuppressAll;
    if (!list.empty()) {
        wave = mergeWaveforms(auxChannelValues(*this, list), config.channelsPerDevice[1],
                              true, name, 0, false);
        suppress = kSuppressAux;
    }
    checkOffspecWaveLength(wave, deviceConstants().fillerWaveLength);
    // A device that got no waveform emits nothing, unless FIFO allocation is on; then a play with
    // an empty waveform list and everything suppressed is still appended.
    if (!wave && !config.fifoAllocation) {
        return results;
    }
    std::vector<AsmCommands::Wave> waves;
    if (wave) {
        waves.push_back(wave);
    }
    appendPlaceholder(*results, asmCommands->asmPlay(waves, 0, false, false, false, rate, suppress,
                                                     true, r0, 0, AsmRegister(), 0));
    return results;
}

// ---- Silence and hold

namespace {

// Shared body of playZero and playHold. The two differ in the name used in messages, in the hold
// flag of the play, and in the device limits, which apply to silence alone.
CustomFunctions::Result playNothing(CustomFunctions& functions, const CustomFunctions::Args& args,
                                    bool hold) {
    const std::string name = hold ? "playHold" : "playZero";
    if (args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_61, name, 1, 0));
    }
    if (args.size() > 2) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_69, name, 2, args.size()));
    }
    auto results = voidResult();
    const EvalResultValue& lengthArg = args[0];
    // A formal parameter as length ends the call here, so the rate argument is not examined at the
    // definition.
    if (lengthArg.subType == VarSubType::Arg) {
        return results;
    }
    const AwgDeviceType kind = functions.config.deviceType;
    std::int32_t length = 0;
    AsmRegister lengthReg;
    // A run-time length is passed on in its register while the numeric length stays 0. Its value
    // is unknown while compiling, so the minimum, alignment and memory checks are bypassed.
    if (lengthArg.type == VarType::Var) {
        if (!hold && kind == AwgDeviceType::baltor) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_103, name));
        }
        lengthReg = lengthArg.reg;
    } else {
        if (!isCompileTimeNumber(lengthArg)) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_67, name));
        }
        // The waveform memory bounds a silence on the oldest generations;
        // rounding up only grows a length, so a length at the bound already
        // is refused before it is rounded.
        const bool bounded =
            !hold && (kind == AwgDeviceType::baltor || kind == AwgDeviceType::fendral);
        const std::uint32_t bound = functions.deviceConstants().waveformMemoryBytes;
        // The comparison is unsigned, so a length of -1 would count as 4294967295 and be refused
        // as well.
        const auto refuseBeyondBound = [&](std::int32_t n) {
            if (bounded && static_cast<std::uint32_t>(n) >= bound) {
                throw CustomFunctionsException(
                    ErrorMessages::format(ErrorMessageT::MSG_78, name, 1, bound));
            }
        };
        length = functions.checkPlayMinLength(lengthArg.value.toInt());
        refuseBeyondBound(length);
        length = functions.checkPlayAlignment(length, name, 1);
        // The second test is needed because a length just below the bound can be rounded up to it.
        refuseBeyondBound(length);
        lengthReg = r0;
    }
    // The rate is read without the auxiliary lowering, so a written 3 stays 3. The missing rate is
    // given as -1, the same default parseOptionalRate uses for ordinary plays.
    const std::int32_t rate = args.size() == 2 ? getPlayRate(args[1], name, false) : -1;
    // The waveform list is empty and all outputs are suppressed, so the length and the hold flag
    // are what describe this play.
    appendPlaceholder(*results,
                      functions.asmCommands->asmPlay({}, 0, false, false, hold, rate, kSuppressAll,
                                                     false, r0, length, lengthReg, 0));
    return results;
}

}  // namespace

CustomFunctions::Result CustomFunctions::playZero(const Args& args, std::shared_ptr<Resources>) {
    return playNothing(*this, args, false);
}

CustomFunctions::Result CustomFunctions::playHold(const Args& args, std::shared_ptr<Resources>) {
    return playNothing(*this, args, true);
}

namespace {

using namespace kinds;

// Each row ties a built-in's name to the method that handles it and to the device kinds that offer
// it. The kinds here should agree with the table at the top of the file when either is changed.
// Giving prefetchIndexed a row with no kinds keeps the name known while no device offers it.
const BuiltinRow kRows[] = {
    {"assignWaveIndex", "assignWaveIndex", &CustomFunctions::assignWaveIndex, allBut(vardelQa)},
    {"prefetch", "prefetch", &CustomFunctions::prefetch, quensa},
    {"prefetchIndexed", "prefetchIndexed", &CustomFunctions::prefetchIndexed, none, {}, true},
    {"playWave", "playWave", &CustomFunctions::playWave, allBut(vardelQa)},
    {"playWaveNow", "playWaveNow", &CustomFunctions::playWaveNow, baltorFendral, {}, true},
    {"playWaveIndexed", "playWaveIndexed", &CustomFunctions::playWaveIndexed, baltorFendral, {},
     true},
    {"playWaveIndexedNow", "playWaveIndexedNow", &CustomFunctions::playWaveIndexedNow,
     baltorFendral, {}, true},
    {"playAuxWave", "playAuxWave", &CustomFunctions::playAuxWave, baltorFendral},
    {"playAuxWaveIndexed", "playAuxWaveIndexed", &CustomFunctions::playAuxWaveIndexed,
     baltorFendral},
    {"playWaveDigTrigger", "playWaveDigTrigger", &CustomFunctions::playWaveDigTrigger, quensa},
    {"playZero", "playZero", &CustomFunctions::playZero, all},
    {"playHold", "playHold", &CustomFunctions::playHold, sgKinds},
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run and the caller does not
// own it.
std::span<const BuiltinRow> playBuiltinRows() { return kRows; }

}  // namespace tarvek
