#pragma once

// The objects of one compilation as the compiler builds them (configuration,
// device constants, scopes, waveform table, instruction builders, waveform
// generator, built-in registry), with the warnings collected, and helpers to
// build call arguments and to catch what a call throws.

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/json/serialize.hpp>

#include "asm/asm_commands.hpp"
#include "builtins/custom_functions.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "device/device_constants.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/global_resources.hpp"
#include "lowering/static_resources.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek::testing {

// Texts of listings, reports and recorded nodes, one per line.
using Lines = std::vector<std::string>;

struct CompilationSetup {
    AwgDeviceType kind = AwgDeviceType::baltor;
    bool fifoPlayMode = false;
    std::int32_t deviceCount = 1;
    std::int32_t deviceIndex = 0;
    bool fifoAllocation = false;
    // Installed options, the configured sample rate (none: NaN).
    std::vector<std::string> deviceOptions = {};
    double sampleRate = std::numeric_limits<double>::quiet_NaN();
    std::int32_t awgIndex = 0;
};

class BuiltinsCompilation {
  public:
    explicit BuiltinsCompilation(CompilationSetup setup = {})
        : constants(getDeviceConstants(setup.kind)) {
        config.deviceType = setup.kind;
        config.fifoPlayMode = setup.fifoPlayMode;
        config.deviceCount = setup.deviceCount;
        config.deviceIndex = setup.deviceIndex;
        config.fifoAllocation = setup.fifoAllocation;
        config.deviceOptions = setup.deviceOptions;
        config.sampleRate = setup.sampleRate;
        config.awgIndex = setup.awgIndex;
        const auto warn = [this](const std::string& text) { warnings.push_back(text); };

        statics = std::make_shared<StaticResources>(warn);
        statics->init(config, constants);
        global = std::make_shared<GlobalResources>(statics);

        wavetable =
            std::make_shared<WavetableFront>(constants, Address32{config.memoryOffset},
                                             config.waveCacheSize, config.waveCacheDirectory);
        asmCommands = std::make_shared<AsmCommands>(config, wavetable, warn);
        // The generator draws from the engine of the global scope.
        generator = std::make_shared<WaveformGenerator>(
            wavetable, warn, std::shared_ptr<std::mt19937_64>(global, &global->random));
        functions = std::make_shared<CustomFunctions>(config, constants, wavetable, generator,
                                                      asmCommands, warn);
        functions->staticResources = statics;
    }
    // The callbacks refer to this object.
    BuiltinsCompilation(const BuiltinsCompilation&) = delete;
    BuiltinsCompilation& operator=(const BuiltinsCompilation&) = delete;

    std::shared_ptr<EvalResults> call(const std::string& name,
                                      const std::vector<EvalResultValue>& args = {}) {
        return functions->call(name, args, global);
    }

    AWGCompilerConfig config;
    DeviceConstants constants;
    std::vector<std::string> warnings;
    std::shared_ptr<StaticResources> statics;
    std::shared_ptr<GlobalResources> global;
    std::shared_ptr<WavetableFront> wavetable;
    std::shared_ptr<AsmCommands> asmCommands;
    std::shared_ptr<WaveformGenerator> generator;
    std::shared_ptr<CustomFunctions> functions;
};

// ---- Arguments

inline EvalResultValue constant(Value value) {
    return {VarType::Const, VarSubType::None, std::move(value), AsmRegister(-1)};
}
inline EvalResultValue constant(double value) {
    return constant(Value(value));
}
inline EvalResultValue constant(int value) {
    return constant(Value(std::int32_t{value}));
}
inline EvalResultValue cvar(double value) {
    return {VarType::CVar, VarSubType::None, Value(value), AsmRegister(-1)};
}
inline EvalResultValue text(const std::string& value) {
    return {VarType::String, VarSubType::None, Value(value), AsmRegister(-1)};
}
inline EvalResultValue wave(const std::string& name) {
    return {VarType::Wave, VarSubType::None, Value(name), AsmRegister(-1)};
}
// A run-time value in register `reg`.
inline EvalResultValue var(int reg) {
    return {VarType::Var, VarSubType::None, Value(std::int32_t{0}), AsmRegister(reg)};
}
// A parameter of a user function whose body is checked at its definition.
inline EvalResultValue parameter(VarType type) {
    return {type, VarSubType::Arg,
            type == VarType::Const || type == VarType::CVar ? Value(std::int32_t{0})
                                                            : Value(std::string()),
            AsmRegister(type == VarType::Var ? 1 : -1)};
}

// ---- Outcomes

// What a call threw: "plain" (CustomFunctionsException), "value"
// (CustomFunctionsValueException, with its argument index), "other" (any
// other standard exception) or "" when it threw nothing.
struct Thrown {
    std::string kind;
    std::string text;
    std::uint64_t index = 0;
};

template <typename Call>
Thrown thrownBy(Call&& call) {
    try {
        call();
    } catch (const CustomFunctionsValueException& e) {
        return {"value", e.what(), e.index()};
    } catch (const CustomFunctionsException& e) {
        return {"plain", e.what(), 0};
    } catch (const std::exception& e) {
        return {"other", e.what(), 0};
    }
    return {};
}

inline std::ostream& operator<<(std::ostream& out, const Thrown& thrown) {
    return out << thrown.kind << " '" << thrown.text << "' (argument " << thrown.index << ")";
}

// The instructions of a result as the listing writes them ("addi R1, R0, 5"),
// placeholders as "-".
inline std::vector<std::string> instructionTexts(const EvalResults& results) {
    std::vector<std::string> texts;
    for (const auto& entry : results.asmList) {
        std::string text = entry.instruction.str(false);
        if (!text.empty() && text.front() == '\t') {
            text.erase(0, 1);
        }
        texts.push_back(entry.instruction.command == Assembler::NONE ? "-" : text);
    }
    return texts;
}

// The nodes a compilation recorded, one line each as "<json> <modes>".
inline std::vector<std::string> recorded(const BuiltinsCompilation& c) {
    std::vector<std::string> lines;
    for (const auto& record : c.functions->nodeAccessRecords()) {
        std::string line = boost::json::serialize(record.json);
        for (const auto& mode : record.modes) {
            line += " " + mode;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tarvek::testing

// The sequencer kinds under short names: the generation of each, and the
// instruments that carry the kinds a generation has several of.
namespace tarvek::testing::kinds {

inline constexpr AwgDeviceType baltor = AwgDeviceType::baltor;
inline constexpr AwgDeviceType quensa = AwgDeviceType::quensa;
inline constexpr AwgDeviceType fendral = AwgDeviceType::fendral;
inline constexpr AwgDeviceType vardelQa = AwgDeviceType::vardel_qa;
inline constexpr AwgDeviceType vardelSg = AwgDeviceType::vardel_sg;
inline constexpr AwgDeviceType vardelQcSg = AwgDeviceType::vardel_qc_sg;
inline constexpr AwgDeviceType vardelLi = AwgDeviceType::vardel_li;
inline constexpr AwgDeviceType palmevo = AwgDeviceType::palmevo;
inline constexpr AwgDeviceType duvrik = AwgDeviceType::duvrik;

inline constexpr AwgDeviceType kelore = vardelQa;
inline constexpr AwgDeviceType kelovi = vardelSg;
inline constexpr AwgDeviceType kelono = vardelQcSg;
inline constexpr AwgDeviceType keloka = vardelLi;
inline constexpr AwgDeviceType jarnka = palmevo;
inline constexpr AwgDeviceType pirelka = duvrik;

}  // namespace tarvek::testing::kinds

// What a test of the built-ins uses, for one `using namespace
// testing::builtin_tests;` (the other support headers add theirs).
namespace tarvek::testing::builtin_tests {

using namespace kinds;
using testing::BuiltinsCompilation;
using testing::CompilationSetup;
using testing::constant;
using testing::cvar;
using testing::instructionTexts;
using testing::Lines;
using testing::parameter;
using testing::recorded;
using testing::text;
using testing::Thrown;
using testing::thrownBy;
using testing::var;
using testing::wave;

}  // namespace tarvek::testing::builtin_tests
