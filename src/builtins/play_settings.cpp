// Built-ins that change what later plays do without playing anything:
// setRate and setPrecompClear leave a placeholder whose play node carries the
// new default rate or precompensation flag; lock and unlock leave one that
// names a waveform. The prefetch planner applies them to the play tree.
//
//   setRate(rate)            baltor, fendral: const or cvar rate code
//   setPrecompClear(flag)    quensa: const or cvar, any non-zero value is 1
//   lock(wave), unlock(wave) baltor, fendral: a wave variable

#include "asm/asm_commands.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

namespace {


bool isCompileTimeNumber(const EvalResultValue& value) {
    return value.type == VarType::Const || value.type == VarType::CVar;
}

// A result without value holding one placeholder entry, whose node is the
// result's play node.
CustomFunctions::Result placeholderResult(AsmList::Asm entry) {
    auto results = std::make_shared<EvalResults>();
    results->node = entry.node;
    results->addAssembler(std::move(entry));
    return results;
}

}  // namespace

CustomFunctions::Result CustomFunctions::setRate(const Args& args, std::shared_ptr<Resources>) {
    if (args.size() != 1) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_192]);
    }
    if (!isCompileTimeNumber(args[0])) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_191]);
    }
    return placeholderResult(asmCommands->asmRate(args[0].value.toInt()));
}

CustomFunctions::Result CustomFunctions::setPrecompClear(const Args& args,
                                                         std::shared_ptr<Resources>) {
    if (args.size() != 1) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_194]);
    }
    if (!isCompileTimeNumber(args[0])) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_193]);
    }
    const std::uint32_t flags = args[0].value.toInt() != 0 ? 1U : 0U;
    return placeholderResult(asmCommands->asmSetPrecompFlags(flags));
}

namespace {

struct LockKind {
    const char* name;
    ErrorMessageT wrongCount;
    ErrorMessageT notAWave;
    AsmList::Asm (AsmCommands::*placeholder)(const AsmCommands::Wave&, std::int32_t) const;
};

const LockKind kLock{"lock", ErrorMessageT::MSG_121, ErrorMessageT::MSG_122,
                     &AsmCommands::asmLockPlaceholder};
const LockKind kUnlock{"unlock", ErrorMessageT::MSG_222, ErrorMessageT::MSG_223,
                       &AsmCommands::asmUnlockPlaceholder};

// lock and unlock differ only in their messages and their node type.
CustomFunctions::Result lockOrUnlock(CustomFunctions& functions, const LockKind& kind,
                                     const CustomFunctions::Args& args) {
    if (args.size() != 1) {
        throw CustomFunctionsException(errMsg[kind.wrongCount]);
    }
    const EvalResultValue& wave = args[0];
    if (wave.type != VarType::Wave) {
        throw CustomFunctionsException(errMsg[kind.notAWave]);
    }
    // A wave parameter of a user function whose body is checked at its
    // definition names no waveform yet; that check keeps no instructions.
    if (wave.subType == VarSubType::Arg) {
        return std::make_shared<EvalResults>();
    }
    const std::string name = wave.value.toString();
    const auto waveform = functions.wavetable->getWaveformByName(name);
    if (!waveform) {
        throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::MSG_229, name), 0);
    }
    return placeholderResult(
        ((*functions.asmCommands).*kind.placeholder)(waveform, functions.config.deviceIndex));
}

}  // namespace

CustomFunctions::Result CustomFunctions::lock(const Args& args, std::shared_ptr<Resources>) {
    return lockOrUnlock(*this, kLock, args);
}

CustomFunctions::Result CustomFunctions::unlock(const Args& args, std::shared_ptr<Resources>) {
    return lockOrUnlock(*this, kUnlock, args);
}

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"randomSeed", "randomSeed", &CustomFunctions::randomSeed, allBut(vardelQa)},
    {"generate", "generate", &CustomFunctions::generate, std::nullopt},
    {"setRate", "setRate", &CustomFunctions::setRate, baltorFendral},
    {"setPrecompClear", "setPrecompClear", &CustomFunctions::setPrecompClear, quensa},
    {"lock", "lock", &CustomFunctions::lock, baltorFendral},
    {"unlock", "unlock", &CustomFunctions::unlock, baltorFendral},
};

}  // namespace

std::span<const BuiltinRow> playSettingsBuiltinRows() { return kRows; }

}  // namespace tarvek
