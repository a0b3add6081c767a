// Waiting on the trigger bits of the demodulators and oscillators.
//
//   waitDemodOscPhase(demod[, ignored])  baltor: the demodulator trigger of
//                                        demodulator 1..8 (also under the
//                                        deprecated name waitOscPhaseOfDemod)
//   waitSineOscPhase(generator)          quensa: the trigger index of sine
//                                        generator 1 or 2; no argument on
//                                        vardel_sg and vardel_qc_sg; the LI
//                                        kinds ignore their arguments
//   waitDemodSample(demod)               baltor: the sample-rate trigger of
//                                        demodulator 1..8, set and then clear

#include "asm/asm_commands.hpp"
#include "builtins/builtin_arguments.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/call_scope.hpp"
#include "builtins/custom_functions.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"

namespace tarvek {

namespace {

using builtin_args::isCompileTime;
using builtin_args::isFormalParameter;

const AsmRegister r0(0);

// Each call makes a new object, so a built-in can append to its result without touching another
// call's code. Returned as it is, it stands for a call that emits nothing.
CustomFunctions::Result voidResult() {
    return std::make_shared<EvalResults>(VarType::Void);
}

// Never returns, so callers can read args[0] right after their check without a return of their
// own.
[[noreturn]] void refuseConstArgument(const char* name) {
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, name));
}

// The demodulator 1..8 an argument names; nothing for a formal parameter
// outside that range (its code is dropped), 217 for any other value.
std::optional<std::int32_t> demodulator(const EvalResultValue& arg, const char* name) {
    // Empty when the value names no demodulator from 1 to 8. Only a formal parameter may pass on
    // that empty result, so callers must test it before dereferencing.
    const auto d = builtin_args::truncatedWithin(arg.value, 1, 8);
    if (!d && !isFormalParameter(arg)) {
        throw CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_217, name, std::string("between 1 and 8")), 0);
    }
    return d;
}

}  // namespace

CustomFunctions::Result CustomFunctions::waitDemodOscPhase(const Args& args,
                                                           std::shared_ptr<Resources> scope) {
    // Fixed whatever name the script used: a call through waitOscPhaseOfDemod also reports its
    // errors as waitDemodOscPhase.
    constexpr const char* name = "waitDemodOscPhase";
    // Must come before the first use of args[0], which an empty list does not have.
    if (args.empty() || args.size() > 2) {
        refuseConstArgument(name);
    }
    // The second argument gets a warning but no check of its type or value, so even an unusable
    // one does not stop the call.
    if (args.size() == 2) {
        warn("second argument to waitDemodOscPhase is deprecated and will be ignored");
    }
    if (!isCompileTime(args[0])) {
        refuseConstArgument(name);
    }
    auto results = voidResult();
    const auto d = demodulator(args[0], name);
    // A formal parameter out of range ends here with a Void result that holds no instructions.
    if (!d) {
        return results;
    }
    CallScope call(scope, name);
    // The number becomes part of the constant's name: demodulator 3 looks up AWG_DEMOD_TRIGGER3.
    const std::int32_t mask = call.predefined("AWG_DEMOD_TRIGGER" + std::to_string(*d));
    const AsmRegister maskReg = call.freshRegister();
    results->asmList.append(asmCommands->addi(maskReg, r0, mask));
    // One register serves as both mask and expected value, so the wait ends once the masked
    // trigger bit is set.
    results->addAssembler(asmCommands->wtrig(maskReg, maskReg));
    return results;
}

CustomFunctions::Result CustomFunctions::waitSineOscPhase(const Args& args,
                                                          std::shared_ptr<Resources> scope) {
    constexpr const char* name = "waitSineOscPhase";
    // Comes before any look at the arguments or the device type, so a group of two or more devices
    // is refused in every case.
    if (config.deviceCount >= 2) {
        throw CustomFunctionsException(ErrorMessages::format(
            ErrorMessageT::MSG_224, name, config.getChannelGroupingModeString()));
    }
    auto results = voidResult();
    CallScope call(scope, name);
    std::int32_t index = 0;
    switch (config.deviceType) {
        case AwgDeviceType::quensa: {
            if (args.size() != 1 || !isCompileTime(args[0])) {
                refuseConstArgument(name);
            }
            const auto generator = builtin_args::truncatedWithin(args[0].value, 1, 2);
            if (!generator) {
                // Same rule as in demodulator(): a formal parameter out of range gives an empty
                // result, any other value an error.
                if (isFormalParameter(args[0])) {
                    return results;
                }
                throw CustomFunctionsValueException(
                    ErrorMessages::format(ErrorMessageT::MSG_217, name, std::string("1 or 2")), 0);
            }
            // Only 1 or 2 can get here, so the else branch means generator 2. These constants are
            // trigger indexes, not the bit masks that the demodulator waits load.
            index = call.predefined(*generator == 1 ? "AWG_DEMOD_TRIGGER1_INDEX"
                                                    : "AWG_DEMOD_TRIGGER2_INDEX");
            break;
        }
        case AwgDeviceType::vardel_sg:
        case AwgDeviceType::vardel_qc_sg:
            if (!args.empty()) {
                throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_66, name));
            }
            // With no argument to choose by, these kinds use the index that generator 1 has on
            // quensa.
            index = call.predefined("AWG_DEMOD_TRIGGER1_INDEX");
            break;
        default:
            // The LI kinds wait on trigger index 0 whatever the arguments.
            break;
    }
    // The index travels inside the instruction, so unlike the demodulator waits this one takes no
    // registers.
    results->addAssembler(asmCommands->asmWtrigLSPlaceholder(index));
    return results;
}

CustomFunctions::Result CustomFunctions::waitDemodSample(const Args& args,
                                                         std::shared_ptr<Resources> scope) {
    constexpr const char* name = "waitDemodSample";
    if (args.size() != 1 || !isCompileTime(args[0])) {
        refuseConstArgument(name);
    }
    auto results = voidResult();
    const auto d = demodulator(args[0], name);
    if (!d) {
        return results;
    }
    CallScope call(scope, name);
    const std::int32_t mask = call.predefined("AWG_DEMODRATE_TRIGGER" + std::to_string(*d));
    // The two waits share the mask but compare it with different values, hence a register for each
    // value: the mask itself for set, 0 for clear.
    const AsmRegister maskReg = call.freshRegister();
    const AsmRegister setReg = call.freshRegister();
    const AsmRegister clearReg = call.freshRegister();
    results->asmList.append(asmCommands->addi(maskReg, r0, mask));
    results->asmList.append(asmCommands->addi(setReg, r0, mask));
    results->asmList.append(asmCommands->addi(clearReg, r0, 0));
    // The order matters. With the bit clear at the start, this waits for it to rise and the next
    // line for it to fall; swapped, the clear wait would pass at once and the call would end at
    // the rise.
    results->addAssembler(asmCommands->wtrig(maskReg, setReg));
    results->addAssembler(asmCommands->wtrig(maskReg, clearReg));
    return results;
}

namespace {

using namespace kinds;

// The demodulator waits do not check the device type themselves; baltor is named only in their
// rows. The deprecated name shares its function with the current one and differs by the extra last
// entry.
const BuiltinRow kRows[] = {
    {"waitOscPhaseOfDemod",
     "waitDemodOscPhase",
     &CustomFunctions::waitDemodOscPhase,
     baltor,
     {"waitDemodOscPhase", nullptr}},
    {"waitDemodOscPhase", "waitDemodOscPhase", &CustomFunctions::waitDemodOscPhase, baltor},
    {"waitSineOscPhase", "waitSineOscPhase", &CustomFunctions::waitSineOscPhase, sgKinds},
    {"waitDemodSample", "waitDemodSample", &CustomFunctions::waitDemodSample, baltor},
};

}  // namespace

// The span points into the static table, so it stays valid after the call and nothing is copied.
std::span<const BuiltinRow> oscillatorWaitBuiltinRows() {
    return kRows;
}

}  // namespace tarvek
