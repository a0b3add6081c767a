#include "builtins/custom_functions.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "asm/asm_commands.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/resources.hpp"
#include "lowering/static_resources.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "wavegen/waveform_generator.hpp"
#include "lowering/waveform_generator_exception.hpp"

namespace tarvek {

namespace {

using Member = CustomFunctions::Result (CustomFunctions::*)(const CustomFunctions::Args&,
                                                            std::shared_ptr<Resources>);

// One registered name. `handler` names the handler in messages; `mask` is
// the device mask it checks (none: no device check). A built-in whose
// `member` is empty is not written yet: it makes its device check and
// refuses.
struct Builtin {
    const char* name;
    const char* handler;
    std::optional<AwgDeviceMask> mask;
    Member member;
};

constexpr std::nullopt_t anyKind = std::nullopt;

// The built-ins in registration order.
const Builtin kBuiltins[] = {
    {"setDIO", "setDIO", anyKind, nullptr},
    {"getDIO", "getDIO", anyKind, nullptr},
    {"getDIOTriggered", "getDIOTriggered", anyKind, nullptr},
    {"getTelarData", "getTelarData", 510, nullptr},
    {"getFeedback", "getFeedback", 510, nullptr},
    {"setID", "setID", 503, nullptr},
    {"setReadoutRegisterAddress", "setID", 503, nullptr},
    {"setSeqIndex", "setID", 503, nullptr},
    {"assignWaveIndex", "assignWaveIndex", 503, nullptr},
    {"prefetch", "prefetch", 2, nullptr},
    {"prefetchIndexed", "prefetchIndexed", 0, &CustomFunctions::prefetchIndexed},
    {"playWave", "playWave", 503, nullptr},
    {"playWaveNow", "playWaveNow", 5, nullptr},
    {"playWaveIndexed", "playWaveIndexed", 5, nullptr},
    {"playWaveIndexedNow", "playWaveIndexedNow", 5, nullptr},
    {"playAuxWave", "playAuxWave", 5, nullptr},
    {"playAuxWaveIndexed", "playAuxWaveIndexed", 5, nullptr},
    {"playDIOWave", "playDIOWave", 5, nullptr},
    {"playWaveDIO", "playWaveDIO", 498, nullptr},
    {"playWaveTelar", "playWaveTelar", 498, nullptr},
    {"playWaveDigTrigger", "playWaveDigTrigger", 2, nullptr},
    {"playZero", "playZero", 511, nullptr},
    {"playHold", "playHold", 498, nullptr},
    {"wait", "wait", anyKind, nullptr},
    {"waitWave", "waitWave", 503, nullptr},
    {"waitTrigger", "waitTrigger", 5, nullptr},
    {"waitAnaTrigger", "waitAnaTrigger", 5, nullptr},
    {"waitDigTrigger", "waitDigTrigger", anyKind, nullptr},
    {"waitOnGrid", "waitOnGrid", 448, nullptr},
    {"waitOnSync", "waitOnSync", 448, nullptr},
    {"waitDIOTrigger", "waitDIOTrigger", anyKind, nullptr},
    {"waitTelarTrigger", "waitTelarTrigger", 510, nullptr},
    {"waitCntTrigger", "waitCntTrigger", 2, nullptr},
    {"waitOscPhaseOfDemod", "waitDemodOscPhase", 1, nullptr},
    {"waitDemodOscPhase", "waitDemodOscPhase", 1, nullptr},
    {"waitSineOscPhase", "waitSineOscPhase", 498, nullptr},
    {"waitTimestamp", "waitTimestamp", 2, nullptr},
    {"resetOscPhase", "resetOscPhase", 510, nullptr},
    {"setSinePhase", "setSinePhase", 498, nullptr},
    {"incrementSinePhase", "incrementSinePhase", 498, nullptr},
    {"setWaveGain", "setWaveGain", 448, nullptr},
    {"incrementWaveGain", "incrementWaveGain", 448, nullptr},
    {"waitDemodSample", "waitDemodSample", 1, nullptr},
    {"waitPlayQueueEmpty", "waitPlayQueueEmpty", 2, nullptr},
    {"setTrigger", "setTrigger", 63, nullptr},
    {"getTrigger", "getTrigger", anyKind, nullptr},
    {"setInternalTrigger", "setInternalTrigger", 448, nullptr},
    {"getAnaTrigger", "getAnaTrigger", 5, nullptr},
    {"getDigTrigger", "getDigTrigger", anyKind, nullptr},
    {"setInt", "setInt", 7, nullptr},
    {"setDouble", "setDouble", 7, nullptr},
    {"randomSeed", "randomSeed", 503, &CustomFunctions::randomSeed},
    {"generate", "generate", anyKind, &CustomFunctions::generate},
    {"setUser", "setUserReg", 511, nullptr},
    {"getUser", "getUserReg", 511, nullptr},
    {"setUserReg", "setUserReg", 511, nullptr},
    {"getUserReg", "getUserReg", 511, nullptr},
    {"getSweeperLength", "getSweeperLength", 5, nullptr},
    {"setRate", "setRate", 5, &CustomFunctions::setRate},
    {"setPrecompClear", "setPrecompClear", 2, &CustomFunctions::setPrecompClear},
    {"setWaveDIO", "setWaveDIO", anyKind, nullptr},
    {"now", "now", 5, nullptr},
    {"at", "at", 5, nullptr},
    {"error", "error", anyKind, &CustomFunctions::error},
    {"info", "info", anyKind, &CustomFunctions::info},
    {"lock", "lock", 5, &CustomFunctions::lock},
    {"unlock", "unlock", 5, &CustomFunctions::unlock},
    {"sync", "sync", 503, nullptr},
    {"getCnt", "getCnt", 2, nullptr},
    {"waitQAResultTrigger", "waitQAResultTrigger", 4, nullptr},
    {"getQAResult", "getQAResult", 4, nullptr},
    {"startQAResult", "startQAResult", 4, nullptr},
    {"startQAMonitor", "startQAMonitor", 4, nullptr},
    {"executeTableEntry", "executeTableEntry", 498, nullptr},
    {"setPRNGSeed", "setPRNGSeed", 498, nullptr},
    {"getPRNGValue", "getPRNGValue", 498, nullptr},
    {"setPRNGRange", "setPRNGRange", 498, nullptr},
    {"startQA", "startQA", 12, nullptr},
    {"resetRTLoggerTimestamp", "resetRTLoggerTimestamp", 502, nullptr},
    {"configFreqSweep", "configFreqSweep", 504, nullptr},
    {"setSweepStep", "setSweepStep", 504, nullptr},
    {"setOscFreq", "setOscFreq", 504, nullptr},
    {"configureFeedbackProcessing", "configureFeedbackProcessing", 498, nullptr},
};

// The local table keeps the constants it reads alive, however long a user
// of the table holds it.
struct TableWithConstants {
    TableWithConstants(std::shared_ptr<const DeviceConstants> constants_,
                       const AWGCompilerConfig& config)
        : constants(std::move(constants_)),
          table(*constants, Address32{config.memoryOffset}, config.waveCacheSize,
                config.waveCacheDirectory) {}
    std::shared_ptr<const DeviceConstants> constants;
    WavetableFront table;
};

template <typename Pointer>
Pointer required(Pointer pointer, const char* what) {
    if (!pointer) {
        throw std::invalid_argument(std::string("built-in functions need ") + what);
    }
    return pointer;
}

// The index of a value exception of `generate`, which counts the function
// name as argument 0, as an index of a call without the name.
std::uint64_t withoutName(std::uint64_t index, std::size_t count) {
    const std::uint64_t shifted = index > 0 ? index - 1 : 0;
    return count == 0 ? 0 : std::min<std::uint64_t>(shifted, count - 1);
}

}  // namespace

CustomFunctions::CustomFunctions(const AWGCompilerConfig& config_,
                                 const DeviceConstants& deviceConstants,
                                 std::shared_ptr<WavetableFront> wavetable_,
                                 std::shared_ptr<WaveformGenerator> waveformGenerator_,
                                 std::shared_ptr<AsmCommands> asmCommands_,
                                 const WarningCallback& warningCallback_)
    : config(config_),
      wavetable(required(std::move(wavetable_), "a waveform table")),
      waveformGenerator(required(std::move(waveformGenerator_), "a waveform generator")),
      asmCommands(required(std::move(asmCommands_), "instruction builders")),
      warningCallback(warningCallback_),
      deviceConstants_(std::make_shared<const DeviceConstants>(deviceConstants)) {
    if (std::find(std::begin(allAwgDeviceTypes), std::end(allAwgDeviceTypes), config.deviceType) ==
        std::end(allAwgDeviceTypes)) {
        throw std::invalid_argument("built-in functions need a supported target kind");
    }
    if (config.deviceCount < 1 || config.deviceIndex < 0 ||
        config.deviceIndex >= config.deviceCount) {
        throw std::invalid_argument("built-in functions need a device index within the group");
    }
    const auto local = std::make_shared<TableWithConstants>(deviceConstants_, config);
    localWavetable = std::shared_ptr<WavetableFront>(local, &local->table);

    functions_.reserve(std::size(kBuiltins));
    for (const Builtin& builtin : kBuiltins) {
        Handler handler;
        if (builtin.member != nullptr) {
            handler = [this, member = builtin.member](const Args& args,
                                                      std::shared_ptr<Resources> scope) {
                return (this->*member)(args, std::move(scope));
            };
        } else {
            handler = [this, &builtin](const Args&, std::shared_ptr<Resources>) -> Result {
                if (builtin.mask) {
                    checkFunctionSupported(builtin.handler, *builtin.mask);
                }
                throw CustomFunctionsException(std::string("'") + builtin.name +
                                               "' is not supported yet");
            };
        }
        functions_.emplace(builtin.name, std::move(handler));
    }
    deprecatedFunctions_ = {
        {"setUser", {"setUserReg"}},
        {"getUser", {"getUserReg"}},
        {"getTrigger", {"getDigTrigger", "getAnaTrigger"}},
        {"waitOscPhaseOfDemod", {"waitDemodOscPhase"}},
        {"startQAResult", {"startQA"}},
        {"startQAMonitor", {"startQA"}},
        {"setReadoutRegisterAddress", {"startQA"}},
        {"getTelarData", {"getFeedback"}},
        {"playWaveTelar", {"executeTableEntry"}},
    };
    fifoIncompatibleFunctions_ = {"prefetchIndexed", "playWaveNow", "playWaveIndexed",
                                  "playWaveIndexedNow", "playDIOWave"};
}

CustomFunctions::~CustomFunctions() = default;

void CustomFunctions::warn(const std::string& text) const {
    if (warningCallback) {
        warningCallback(text);
    }
}

bool CustomFunctions::functionExists(const std::string& name) const {
    return functions_.count(name) != 0 || deprecatedFunctions_.count(name) != 0 ||
           mathCompiler.functionExists(name, 0, true) || waveformGenerator->functionExists(name);
}

void CustomFunctions::checkFunctionSupported(const std::string& name, AwgDeviceMask mask) const {
    if ((static_cast<AwgDeviceMask>(config.deviceType) & ~mask) != 0) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_73, name,
                                  AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType)));
    }
}

CustomFunctions::Result CustomFunctions::call(const std::string& name, const Args& args,
                                              std::shared_ptr<Resources> scope) {
    if (const auto deprecated = deprecatedFunctions_.find(name);
        deprecated != deprecatedFunctions_.end()) {
        const auto& instead = deprecated->second;
        if (instead.size() == 2) {
            warn(ErrorMessages::format(ErrorMessageT::MSG_56, name, instead[0], instead[1]));
        } else if (instead.size() == 1) {
            warn(ErrorMessages::format(ErrorMessageT::MSG_55, name, instead[0]));
        } else {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_57, name));
        }
    }
    if (config.fifoPlayMode && fifoIncompatibleFunctions_.count(name) != 0) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_58, name));
    }
    if (const auto handler = functions_.find(name); handler != functions_.end()) {
        return handler->second(args, std::move(scope));
    }
    if (mathCompiler.functionExists(name, args.size(), false)) {
        return callMath(name, args);
    }
    return generateWaveform(name, args, std::move(scope));
}

CustomFunctions::Result CustomFunctions::callMath(const std::string& name, const Args& args) const {
    std::vector<double> values;
    values.reserve(args.size());
    for (const auto& arg : args) {
        if (arg.type != VarType::Const && arg.type != VarType::CVar) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_74, name));
        }
        values.push_back(arg.value.toDouble());
    }
    double folded = 0.0;
    try {
        folded = mathCompiler.call(name, values);
    } catch (const MathCompilerException& e) {
        throw CustomFunctionsException(e.what());
    }
    auto results = std::make_shared<EvalResults>();
    results->setValue(Value(folded));
    return results;
}

CustomFunctions::Result CustomFunctions::generateWaveform(const std::string& name, const Args& args,
                                                          std::shared_ptr<Resources> scope) {
    Args withName;
    withName.reserve(args.size() + 1);
    withName.push_back({VarType::String, VarSubType::None, Value(name), AsmRegister(-1)});
    withName.insert(withName.end(), args.begin(), args.end());
    try {
        return generate(withName, std::move(scope));
    } catch (const CustomFunctionsValueException& e) {
        // generate counts the name; the caller's arguments do not hold it.
        throw CustomFunctionsValueException(e.what(), withoutName(e.index(), args.size()));
    } catch (const WaveformGeneratorValueException& e) {
        throw CustomFunctionsValueException(e.what(), withoutName(e.argumentIndex, args.size()));
    } catch (const WaveformGeneratorException& e) {
        throw CustomFunctionsException(e.what());
    }
}

CustomFunctions::Result CustomFunctions::prefetchIndexed(const Args&, std::shared_ptr<Resources>) {
    checkFunctionSupported("prefetchIndexed", 0);
    // Unreachable: no kind lies in the empty mask.
    return std::make_shared<EvalResults>();
}

}  // namespace tarvek
