/*
 * Builds the registry of built-in functions and dispatches calls by name. The constructor refuses
 * unusable collaborators and settings, then indexes the rows of the built-in groups by name. A
 * call tries that index first, then the compile-time math functions, then the waveform functions.
 * A registered row passes its deprecation, FIFO and device steps before its handler runs, and
 * failures of the math and waveform engines are turned into the exceptions that built-ins throw.
 */
#include "builtins/custom_functions.hpp"

#include "builtins/builtin_rows.hpp"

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

// The local table keeps the constants it reads alive, however long a user
// of the table holds it.
struct TableWithConstants {
    // The table is built from a reference into `constants`, so `constants` has to be declared, and
    // thereby initialised, before `table`. Members are destroyed in reverse order, which lets the
    // table go first.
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
    // For a call with three arguments, index 3 of `generate` becomes 2. Index 0, the name itself,
    // has no counterpart and stays 0; the clamp keeps larger indices on the last argument, and a
    // call without arguments gives 0.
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
    // The aliasing constructor of shared_ptr points at the table but owns the whole struct, so a
    // holder of `localWavetable` keeps the constants too.
    const auto local = std::make_shared<TableWithConstants>(deviceConstants_, config);
    localWavetable = std::shared_ptr<WavetableFront>(local, &local->table);

    for (const auto group : builtinGroups()) {
        for (const BuiltinRow& row : group()) {
            if (row.member == nullptr) {
                throw std::logic_error(std::string("built-in without handler: ") + row.name);
            }
            // emplace keeps the first entry and reports false for a name already present, so two
            // rows cannot silently compete for one name.
            const bool added = rows_.emplace(row.name, &row).second;
            if (!added) {
                throw std::logic_error(std::string("built-in registered twice: ") + row.name);
            }
        }
    }
}

CustomFunctions::~CustomFunctions() = default;

void CustomFunctions::warn(const std::string& text) const {
    // Calling an empty std::function would throw std::bad_function_call; without a callback the
    // warning is dropped.
    if (warningCallback) {
        warningCallback(text);
    }
}

bool CustomFunctions::functionExists(const std::string& name) const {
    // The flag `true` makes the math lookup ignore the argument count, since only a name is known
    // here; `call` passes the real count and `false`.
    return rows_.count(name) != 0 || mathCompiler.functionExists(name, 0, true) || waveformGenerator->functionExists(name);
}

void CustomFunctions::checkFunctionSupported(const std::string& name, AwgDeviceMask mask) const {
    // Refused when the kind has a bit outside the mask: the value 0x2 against 0x5 leaves 0x2,
    // against 0x1f2 it leaves 0.
    if ((static_cast<AwgDeviceMask>(config.deviceType) & ~mask) != 0) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_73, name,
                                  AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType)));
    }
}

CustomFunctions::Result CustomFunctions::call(const std::string& name, const Args& args,
                                              std::shared_ptr<Resources> scope) {
    if (const auto found = rows_.find(name); found != rows_.end()) {
        return callRow(*found->second, args, std::move(scope));
    }
    // The argument count takes part in the match, so `sqrt` with two arguments is no math call and
    // goes on to the waveform functions.
    if (mathCompiler.functionExists(name, args.size(), false)) {
        return callMath(name, args);
    }
    return generateWaveform(name, args, std::move(scope));
}

CustomFunctions::Result CustomFunctions::callMath(const std::string& name, const Args& args) const {
    std::vector<double> values;
    values.reserve(args.size());
    for (const auto& arg : args) {
        // Folding needs values known at compile time; a var or a string is refused before the math
        // function is called.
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

CustomFunctions::Result CustomFunctions::callRow(const BuiltinRow& row, const Args& args,
                                                 std::shared_ptr<Resources> scope) {
    // The second replacement is tested first because a row naming two fills both slots; testing
    // the first slot alone would lose the second name.
    const auto& instead = row.deprecatedFor;
    if (instead[1] != nullptr) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_56, row.name, instead[0], instead[1]));
    } else if (instead[0] != nullptr) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_55, row.name, instead[0]));
    }
    // Comes before the device check, so in FIFO play mode such a built-in gets message 58 even on
    // a kind outside its mask.
    if (row.fifoRefused && config.fifoPlayMode) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_58, row.name));
    }
    // A row without a mask skips the device check. The refusal names the handler, not the called
    // name: `setSeqIndex` is reported as `setID`.
    if (row.mask) {
        checkFunctionSupported(row.handler, *row.mask);
    }
    return (this->*row.member)(args, std::move(scope));
}

}  // namespace tarvek
