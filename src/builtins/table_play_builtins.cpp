// Plays chosen at run time: command-table entries, Telar-data and DIO
// plays.
//
//   executeTableEntry(entry[, waitCycles])   the signal-generator kinds: the
//                            command-table entry `entry` (a const or cvar
//                            index, a var holding it at run time, or a data
//                            type whose feedback word selects it)
//   playWaveTelar(dataType[, waitCycles])    deprecated: executeTableEntry of
//                            a Telar data type
//   playWaveDIO()            the signal-generator kinds: the entry the DIO
//                            input selects
//   playDIOWave(waves..., rate)   baltor, fendral: waveforms played like
//                            playWave, under the DIO trigger source
//
// The three table plays emit one WVFET instruction whose immediate holds
// either the table index (below 2^s, s the kind's data-type shift) or a
// selector above it: 2^(s+1) for an index in the register, code x 2^s for
// feedback data. playDIOWave emits a play placeholder with its play node.

#include <string>

#include "asm/asm_commands.hpp"
#include "asm/node.hpp"
#include "builtins/builtin_arguments.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"
#include "builtins/feedback_data_type.hpp"
#include "builtins/play_engine.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/resources.hpp"
#include "waveform/table/waveform_sizes.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

namespace args = builtin_args;

namespace {

using namespace kinds;

const AsmRegister r0(0);

// The selector codes of a WVFET immediate, in units of 2^s.
constexpr std::uint32_t kRawCode = 1;
constexpr std::uint32_t kRegisterCode = 2;
constexpr std::uint32_t kProcessedACode = 9;
constexpr std::uint32_t kProcessedBCode = 13;
constexpr std::uint32_t kQaProcessedCode = 16;

std::uint32_t selectorCode(FeedbackDataType type) {
    switch (type) {
        case FeedbackDataType::TelarRaw:
            return kRawCode;
        case FeedbackDataType::TelarProcessedA:
            return kProcessedACode;
        case FeedbackDataType::TelarProcessedB:
            return kProcessedBCode;
        case FeedbackDataType::QaProcessed:
            return kQaProcessedCode;
        case FeedbackDataType::QaRaw:
            break;
    }
    // Raw readout data select no table entry.
    throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_46]);
}

Resources& callScope(const std::shared_ptr<Resources>& scope, const std::string& name) {
    if (!scope) {
        throw std::invalid_argument(name + " needs the scope of the call");
    }
    return *scope;
}

const BuiltinRow kRows[] = {
    {"playDIOWave", "playDIOWave", &CustomFunctions::playDIOWave, baltorFendral, {}, true},
    {"playWaveDIO", "playWaveDIO", &CustomFunctions::playWaveDIO, sgKinds},
    {"playWaveTelar",
     "playWaveTelar",
     &CustomFunctions::playWaveTelar,
     sgKinds,
     {"executeTableEntry", nullptr}},
    {"executeTableEntry", "executeTableEntry", &CustomFunctions::executeTableEntry, sgKinds},
};

}  // namespace

std::span<const BuiltinRow> tablePlayBuiltinRows() {
    return kRows;
}

CustomFunctions::Result CustomFunctions::executeTableEntry(const Args& args,
                                                           std::shared_ptr<Resources> scope) {
    using Type = FeedbackDataType;
    const std::string name = "executeTableEntry";
    if (args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_61, name, 1, 0));
    }
    Resources& resources = callScope(scope, name);
    auto results = setWaitCyclesReg(args, voidResult(), scope, name);
    const EvalResultValue& entry = args.front();
    const DeviceConstants& constants = deviceConstants();

    if (entry.type == VarType::Var) {
        results->addAssembler(asmCommands->wvft(entry.reg, dataTypeWord(constants, kRegisterCode)));
        return results;
    }
    if (!args::isCompileTime(entry)) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_45]);
    }
    if (args::isFormalParameter(entry)) {
        // Checked at the function's definition: the calls bring the value.
        return results;
    }
    const auto value = args::truncated(entry.value);
    if (value && entry.type == VarType::Const) {
        // Only a const names a data type; a cvar of the same value is an
        // index (and too large for one). A kind without the constants has
        // none to match.
        std::optional<Type> type = matchDataType(
            resources, *value, {Type::TelarRaw, Type::TelarProcessedA, Type::TelarProcessedB});
        if (!type && config.deviceType == AwgDeviceType::vardel_qc_sg) {
            type = matchDataType(resources, *value, {Type::QaRaw, Type::QaProcessed});
        }
        if (type) {
            results->addAssembler(
                asmCommands->wvft(r0, dataTypeWord(constants, selectorCode(*type))));
            return results;
        }
    }
    if (!value || *value < 0 || *value >= std::int64_t{dataTypeBase(constants)}) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_48]);
    }
    results->addAssembler(asmCommands->wvft(r0, static_cast<std::int32_t>(*value)));
    return results;
}

CustomFunctions::Result CustomFunctions::playWaveTelar(const Args& args,
                                                       std::shared_ptr<Resources> scope) {
    using Type = FeedbackDataType;
    const std::string name = "playWaveTelar";
    claimTriggerSource(TriggerSource::Telar);
    if (args.empty() || args.size() > 2) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_92, name, 1, 2, args.size()));
    }
    const EvalResultValue& selector = args.front();
    if (selector.type != VarType::Const) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, name));
    }
    Resources& resources = callScope(scope, name);
    std::optional<Type> type;
    if (args::isFormalParameter(selector)) {
        type = Type::TelarRaw;  // the calls bring the value
    } else if (const auto value = args::truncated(selector.value)) {
        type = matchDataType(resources, *value,
                             {Type::TelarRaw, Type::TelarProcessedA, Type::TelarProcessedB});
    }
    if (!type) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_117]);
    }
    auto results = setWaitCyclesReg(args, std::make_shared<EvalResults>(), scope, name);
    results->addAssembler(
        asmCommands->wvft(r0, dataTypeWord(deviceConstants(), selectorCode(*type))));
    return results;
}

CustomFunctions::Result CustomFunctions::playWaveDIO(const Args& args, std::shared_ptr<Resources>) {
    claimTriggerSource(TriggerSource::Dio);
    if (!args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_66, "playWaveDIO"));
    }
    auto results = voidResult();
    results->addAssembler(asmCommands->wvft(r0, dataTypeWord(deviceConstants(), kRawCode)));
    return results;
}

CustomFunctions::Result CustomFunctions::playDIOWave(const Args& args, std::shared_ptr<Resources>) {
    const std::string name = "playDIOWave";
    claimTriggerSource(TriggerSource::Dio);
    if (args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_61, name, 1, 0));
    }
    PlayArgs playArgs(config, wavetable, warningCallback, name, false);
    const auto rest = playArgs.parse(args);
    const std::int32_t rate = parseOptionalRate(args.begin(), args.end(), rest, name, false);
    if (rate <= 1) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_161]);
    }
    auto results = voidResult();
    if (playArgs.hasFormalParameter) {
        return results;
    }
    const std::int32_t maxLength = playArgs.getMaxSampleLength();
    const DeviceAssignments& list =
        playArgs.assignments[static_cast<std::size_t>(config.deviceIndex)];
    std::shared_ptr<WaveformFront> wave;
    // The same channel rule as every other play: each channel of a named
    // waveform plays, the others stay suppressed.
    std::uint32_t suppress = kSuppressAll;
    bool onSecond = false;
    if (!list.empty()) {
        const Args values = waveValues(list);
        suppress = suppressMask(list);
        onSecond = playsOnSecondChannel(values);
        wave = mergeWaveforms(values, config.channelsPerDevice[0], false, name, maxLength, false);
        // The DIO input picks among the waveforms of these plays while the
        // sequencer runs, so all of them stay in waveform memory together.
        // Each counts once, however often it is played; the table keeps the
        // total under one key.
        if (state.dioTableWaves.insert(wave->name).second) {
            const std::uint64_t bytes = payloadBytes(*wave);
            state.dioTableBytes =
                bytes > UINT64_MAX - state.dioTableBytes ? UINT64_MAX : state.dioTableBytes + bytes;
        }
        if (!wavetable->updateDioTableUsage(0, state.dioTableBytes)) {
            throw CustomFunctionsException(
                "waveforms played by playDIOWave do not fit into the waveform memory of " +
                std::to_string(deviceConstants().waveformMemoryBytes) + " bytes together");
        }
    }
    checkOffspecWaveLength(wave, deviceConstants().fillerWaveLength);
    if (!wave && !config.fifoAllocation) {
        return results;
    }
    std::vector<AsmCommands::Wave> waves;
    if (wave) {
        waves.push_back(wave);
    }
    appendPlaceholder(
        *results, asmCommands->asmPlay(waves, 0, onSecond, false, false, rate, suppress, false, r0,
                                       maxLength, AsmRegister(), 0));
    return results;
}

}  // namespace tarvek
