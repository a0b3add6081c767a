// Digital I/O, inter-instrument data and the sequencer id.
//
//   setDIO(value)                 every kind: the value to the DIO output
//   getDIO()                      every kind: the DIO input
//   getDIOTriggered()             every kind: the DIO input latched at the
//                                 last DIO trigger
//   getFeedback(dataType[, waitCycles])   all but baltor: one feedback word
//                                 (Telar raw or processed, readout raw or
//                                 processed on vardel_qc_sg)
//   getTelarData(...)             deprecated getFeedback without the readout
//                                 data types
//   setID(value)                  all but vardel_qa: the sequencer id (also
//                                 setSeqIndex, setReadoutRegisterAddress)
//   setWaveDIO(...)               always refused
//
// The DIO built-ins claim the DIO trigger source and the feedback reads the
// Telar source (trigger_source.cpp). On the lock-in kinds the DIO port and
// the id sit at addresses of their own, and a warning says these built-ins
// are there for debugging only.

#include <limits>
#include <string>

#include "asm/asm_commands.hpp"
#include "builtins/builtin_arguments.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"
#include "builtins/feedback_data_type.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/resources.hpp"

namespace tarvek {

namespace args = builtin_args;

namespace {

using namespace kinds;

const AsmRegister r0(0);

// The sequencer's user address that takes the wait cycles of a feedback read
// or a table play.
constexpr std::uint32_t kWaitCyclesAddress = 111;
// Feedback words beyond the raw data.
constexpr std::uint32_t kReadoutTelarAddress = 106;
constexpr std::uint32_t kProcessedAAddress = 107;
constexpr std::uint32_t kProcessedBAddress = 108;
constexpr std::uint32_t kQaRawAddress = 192;
constexpr std::uint32_t kQaProcessedAddress = 193;

bool isLockIn(AwgDeviceType kind) {
    return (static_cast<AwgDeviceMask>(kind) & newest) != 0;
}

bool isBaltorEncoded(AwgDeviceType kind) {
    return (static_cast<AwgDeviceMask>(kind) & baltorFendral) != 0;
}

Resources& callScope(const std::shared_ptr<Resources>& scope, const std::string& name) {
    if (!scope) {
        throw std::invalid_argument(name + " needs the scope of the call");
    }
    return *scope;
}

// The value of a const or cvar as a 32-bit word; a value beyond the word is
// refused naming argument `index`.
std::int32_t wordArgument(const EvalResultValue& arg, const std::string& name,
                          std::uint64_t index) {
    if (args::isFormalParameter(arg)) {
        return 0;
    }
    const auto word = args::wordValue(arg.value);
    if (!word) {
        throw CustomFunctionsValueException(
            args::outOfRangeText(name, "a value", std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::uint32_t>::max(), arg.value),
            index);
    }
    return *word;
}

// The warning of the DIO and id built-ins on the lock-in kinds.
std::string lockInWarning(const std::string& name) {
    return "Executing " + name +
           " on a LI device, which is not implemented and only present for debugging purposes";
}

const BuiltinRow kRows[] = {
    {"setDIO", "setDIO", &CustomFunctions::setDIO, std::nullopt},
    {"getDIO", "getDIO", &CustomFunctions::getDIO, std::nullopt},
    {"getDIOTriggered", "getDIOTriggered", &CustomFunctions::getDIOTriggered, std::nullopt},
    {"getTelarData",
     "getTelarData",
     &CustomFunctions::getTelarData,
     allBut(baltor),
     {"getFeedback", nullptr}},
    {"getFeedback", "getFeedback", &CustomFunctions::getFeedback, allBut(baltor)},
    {"setID", "setID", &CustomFunctions::setID, allBut(vardelQa)},
    {"setReadoutRegisterAddress",
     "setID",
     &CustomFunctions::setID,
     allBut(vardelQa),
     {"startQA", nullptr}},
    {"setSeqIndex", "setID", &CustomFunctions::setID, allBut(vardelQa)},
    {"setWaveDIO", "setWaveDIO", &CustomFunctions::setWaveDIO, std::nullopt},
};

}  // namespace

std::span<const BuiltinRow> dioBuiltinRows() {
    return kRows;
}

// ---- Digital I/O

CustomFunctions::Result CustomFunctions::setDIO(const Args& args,
                                                std::shared_ptr<Resources> scope) {
    const std::string name = "setDIO";
    claimTriggerSource(TriggerSource::Dio);
    if (args.size() != 1) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_67, name));
    }
    const bool lockIn = isLockIn(config.deviceType);
    if (lockIn) {
        warn(lockInWarning(name));
    }
    auto results = std::make_shared<EvalResults>(VarType::Void);
    const EvalResultValue& arg = args.front();
    if (arg.type == VarType::Var) {
        results->addAssembler(asmCommands->sdio(arg.reg, lockIn));
    } else if (args::isCompileTime(arg)) {
        const std::int32_t word = wordArgument(arg, name, 0);
        const AsmRegister reg(callScope(scope, name).getRegisterNumber());
        // Always the two-instruction load, whatever the value.
        results->asmList.append(asmCommands->addi32(reg, r0, Immediate(word)));
        results->addAssembler(asmCommands->sdio(reg, lockIn));
    } else {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_67, name));
    }
    if (!lockIn) {
        // The image names the DIO output node where the kind's map has one;
        // a kind without it records nothing.
        try {
            addNodeAccess(lookupNode("_/dios/0/output"), AccessMode::Custom);
        } catch (const CustomFunctionsValueException&) {
        }
    }
    return results;
}

CustomFunctions::Result CustomFunctions::getDIO(const Args& args,
                                                std::shared_ptr<Resources> scope) {
    const std::string name = "getDIO";
    claimTriggerSource(TriggerSource::Dio);
    if (!args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_66, name));
    }
    const bool lockIn = isLockIn(config.deviceType);
    if (lockIn) {
        warn(lockInWarning(name));
    }
    auto results = std::make_shared<EvalResults>();
    const int reg = callScope(scope, name).getRegisterNumber();
    results->addAssembler(asmCommands->ldio(AsmRegister(reg), lockIn));
    results->setValue(VarType::Var, reg);
    return results;
}

CustomFunctions::Result CustomFunctions::getDIOTriggered(const Args& args,
                                                         std::shared_ptr<Resources> scope) {
    const std::string name = "getDIOTriggered";
    claimTriggerSource(TriggerSource::Dio);
    if (!args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_66, name));
    }
    auto results = std::make_shared<EvalResults>();
    const int reg = callScope(scope, name).getRegisterNumber();
    results->addAssembler(asmCommands->ldiotrig(AsmRegister(reg)));
    results->setValue(VarType::Var, reg);
    return results;
}

CustomFunctions::Result CustomFunctions::setWaveDIO(const Args&, std::shared_ptr<Resources>) {
    throw CustomFunctionsException(
        "setWaveDIO is unsupported. Please use the command table instead.");
}

// ---- Feedback data

CustomFunctions::Result CustomFunctions::setWaitCyclesReg(const Args& args, Result results,
                                                          std::shared_ptr<Resources> scope,
                                                          const std::string& name) {
    if (isBaltorEncoded(config.deviceType) || args.size() != 2) {
        return results;
    }
    const EvalResultValue& cycles = args[1];
    AsmRegister reg = cycles.reg;
    if (cycles.type != VarType::Var) {
        // Any value that reads as a number: a const or cvar, or a text of
        // digits.
        std::optional<std::int32_t> word;
        if (args::isFormalParameter(cycles)) {
            word = 0;
        } else if (args::isCompileTime(cycles) || cycles.type == VarType::String) {
            word = args::wordValue(cycles.value);
        }
        if (!word) {
            throw CustomFunctionsValueException(
                ErrorMessages::format(ErrorMessageT::MSG_110, 2, name), 1);
        }
        reg = AsmRegister(callScope(scope, name).getRegisterNumber());
        results->asmList.append(asmCommands->addi(reg, r0, Immediate(*word)));
    }
    results->addAssembler(asmCommands->suser(reg, kWaitCyclesAddress));
    return results;
}

namespace {

// What getFeedback and getTelarData share; `feedback` tells them apart.
CustomFunctions::Result readFeedback(CustomFunctions& functions, const CustomFunctions::Args& args,
                                     const std::shared_ptr<Resources>& scope,
                                     const std::string& name, bool feedback) {
    using Type = FeedbackDataType;
    const AwgDeviceType kind = functions.config.deviceType;
    functions.claimTriggerSource(CustomFunctions::TriggerSource::Telar);
    const auto count = args.size();
    if (kind == AwgDeviceType::fendral) {
        if (count != 1) {
            throw CustomFunctionsException(
                ErrorMessages::format(ErrorMessageT::MSG_91, name, 1, count));
        }
    } else if (count < 1 || count > 2) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_92, name, 1, 2, count));
    }
    const EvalResultValue& selector = args.front();
    if (selector.type != VarType::Const) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, name));
    }
    Resources& resources = callScope(scope, name);

    // A parameter checked at its function's definition has no value yet: the
    // raw read stands in for whatever the calls pass.
    std::optional<Type> type;
    if (args::isFormalParameter(selector)) {
        type = Type::TelarRaw;
    } else if (const auto value = args::truncated(selector.value)) {
        type = matchDataType(resources, *value, {Type::TelarRaw});
        if (!type && (static_cast<AwgDeviceMask>(kind) & kinds::sgKinds) != 0) {
            type = matchDataType(resources, *value, {Type::TelarProcessedA, Type::TelarProcessedB});
        }
        if (!type && feedback && kind == AwgDeviceType::vardel_qc_sg) {
            type = matchDataType(resources, *value, {Type::QaRaw, Type::QaProcessed});
        }
    }
    if (!type) {
        throw CustomFunctionsException(
            errMsg[feedback ? ErrorMessageT::MSG_118 : ErrorMessageT::MSG_117]);
    }

    auto results = functions.setWaitCyclesReg(args, std::make_shared<EvalResults>(), scope, name);
    const AsmRegister reg(resources.getRegisterNumber());
    const AsmCommands& cmds = *functions.asmCommands;
    if (kind == AwgDeviceType::vardel_qa) {
        results->addAssembler(cmds.ld(reg, kReadoutTelarAddress));
    } else {
        switch (*type) {
            case Type::TelarRaw:
                results->addAssembler(cmds.ldiotrig(reg));
                break;
            case Type::TelarProcessedA:
                results->addAssembler(cmds.ld(reg, kProcessedAAddress));
                break;
            case Type::TelarProcessedB:
                results->addAssembler(cmds.ld(reg, kProcessedBAddress));
                break;
            case Type::QaRaw:
                results->addAssembler(cmds.ld(reg, kQaRawAddress));
                break;
            case Type::QaProcessed:
                results->addAssembler(cmds.ld(reg, kQaProcessedAddress));
                break;
        }
    }
    results->setValue(VarType::Var, reg.index);
    return results;
}

}  // namespace

CustomFunctions::Result CustomFunctions::getFeedback(const Args& args,
                                                     std::shared_ptr<Resources> scope) {
    return readFeedback(*this, args, scope, "getFeedback", true);
}

CustomFunctions::Result CustomFunctions::getTelarData(const Args& args,
                                                      std::shared_ptr<Resources> scope) {
    return readFeedback(*this, args, scope, "getTelarData", false);
}

// ---- Sequencer id

CustomFunctions::Result CustomFunctions::setID(const Args& args, std::shared_ptr<Resources> scope) {
    // Every name of this built-in reports as setID.
    const std::string name = "setID";
    const bool lockIn = isLockIn(config.deviceType);
    if (lockIn) {
        warn(lockInWarning(name));
    }
    if (args.size() != 1) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_67, name));
    }
    const EvalResultValue& arg = args.front();
    AsmList list;
    if (arg.type == VarType::Var) {
        list.append(asmCommands->sid(arg.reg, lockIn));
    } else if (args::isCompileTime(arg)) {
        const std::int32_t word = wordArgument(arg, name, 0);
        const AsmRegister reg(callScope(scope, name).getRegisterNumber());
        list.append(asmCommands->addi(reg, r0, Immediate(word)));
        list.append(asmCommands->sid(reg, lockIn));
    } else {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_67, name));
    }
    auto results = std::make_shared<EvalResults>();
    results->asmList.append(std::move(list));
    return results;
}

}  // namespace tarvek
