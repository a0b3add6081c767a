// The sequencer's time base and the synchronisation of a device group (the
// synchronisation itself is addSyncCommand, sync_and_wait_cycles.cpp).
//
//   now()                     baltor, fendral: r0 to the time base (28)
//   at(time)                  baltor, fendral: the time to 29, then a wait
//                             for the time trigger
//   waitTimestamp(...)        quensa: r0 to 27; the arguments are ignored
//   resetRTLoggerTimestamp()  restarts the real-time logger's time stamps
//   sync()                    the synchronisation of the target

#include <limits>

#include "asm/asm_commands.hpp"
#include "asm/node.hpp"
#include "builtins/builtin_arguments.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/call_scope.hpp"
#include "builtins/custom_functions.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"

namespace tarvek {

namespace {

using builtin_args::isCompileTime;
using builtin_args::isRunTime;

// Reads as zero in the generated code: stored directly it writes 0, and as the base of addi it
// turns an immediate into a plain constant load, so addi R1, R0, 1000 leaves 1000 in R1.
const AsmRegister r0(0);
constexpr std::uint32_t kWaitTimestampAddress = 27;
constexpr std::uint32_t kNowAddress = 28;
constexpr std::uint32_t kAtAddress = 29;
// The real-time logger's reset: fendral has it at 98, the others at 109.
constexpr std::uint32_t kLoggerResetFendral = 98;
constexpr std::uint32_t kLoggerReset = 109;

// Shared check of the built-ins that take nothing. The name goes into the message, so it has to be
// the name the program used; one surplus argument, as in now(1), is enough to throw.
void expectNoArguments(const CustomFunctions::Args& args, const char* name) {
    if (!args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_66, name));
    }
}

}  // namespace

// The result is created without a type and gets no value, so its values stay empty; what the call
// leaves behind is the one store.
CustomFunctions::Result CustomFunctions::now(const Args& args, std::shared_ptr<Resources>) {
    expectNoArguments(args, "now");
    auto results = std::make_shared<EvalResults>();
    results->addAssembler(asmCommands->st(r0, kNowAddress));
    return results;
}

// A run-time time is stored straight from its own register, a compile-time one is first loaded
// into a fresh register, and both paths then meet at the trigger wait. The store has to come
// before the wait, because the wait is for the time that was just written to the address.
CustomFunctions::Result CustomFunctions::at(const Args& args, std::shared_ptr<Resources> scope) {
    // Builds the exception without throwing it, so a wrong argument count and a wrong argument
    // type give the same message while each throw stays visible where it happens.
    const auto refuse = [] {
        return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_67, "at"));
    };
    if (args.size() != 1) {
        throw refuse();
    }
    const EvalResultValue& time = args[0];
    // A logical value is only warned about and then compiled as a number: at(true) stores 1.
    if (time.subType == VarSubType::Bool) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_54, "at"));
    }
    auto results = std::make_shared<EvalResults>();
    CallScope call(scope, "at");
    if (isRunTime(time)) {
        results->addAssembler(asmCommands->st(time.reg, kAtAddress));
    } else if (isCompileTime(time)) {
        // Any time of the sequencer's 32-bit signed time word; beyond it
        // the word would wrap.
        constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
        // The bounds are held in 64 bits but equal those of the 32-bit word, so a value that
        // passes the check fits into word without loss.
        constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
        std::int32_t word = 0;
        // A formal parameter of a user function has no final value while the definition is
        // lowered. It takes the saturating conversion, so the definition is not refused for its
        // range; the real argument is checked at the call.
        if (time.subType == VarSubType::Arg) {
            word = builtin_args::saturatedInt(time.value);
        } else if (const auto checked =
                       builtin_args::truncatedWithin(time.value, lowest, highest)) {
            word = *checked;
        } else {
            // The 0 is the index of the offending argument. at(3e9) ends here, since 3000000000
            // lies above 2147483647.
            throw CustomFunctionsValueException(
                builtin_args::outOfRangeText("at", "a time", lowest, highest, time.value), 0);
        }
        // Taken before the trigger's register, which is why at(1000) uses R1 for the time and R2
        // for the trigger.
        const AsmRegister reg = call.freshRegister();
        // addi can yield several instructions for a large constant, so its result is appended as a
        // list, unlike the single store after it.
        results->asmList.append(asmCommands->addi(reg, r0, word));
        results->addAssembler(asmCommands->st(reg, kAtAddress));
    } else {
        throw refuse();
    }
    const AsmRegister trigger = call.freshRegister();
    results->asmList.append(asmCommands->addi(trigger, r0, call.predefined("AWG_TIME_TRIGGER")));
    // The same register serves as both operands, so the wait sees the trigger constant twice.
    results->addAssembler(asmCommands->wtrig(trigger, trigger));
    return results;
}

// Both parameters are unnamed because neither is used: waitTimestamp(1, 2) compiles to the same
// store as waitTimestamp().
CustomFunctions::Result CustomFunctions::waitTimestamp(const Args&, std::shared_ptr<Resources>) {
    auto results = std::make_shared<EvalResults>();
    results->addAssembler(asmCommands->st(r0, kWaitTimestampAddress));
    return results;
}

CustomFunctions::Result CustomFunctions::resetRTLoggerTimestamp(const Args& args,
                                                                std::shared_ptr<Resources>) {
    expectNoArguments(args, "resetRTLoggerTimestamp");
    auto results = std::make_shared<EvalResults>(VarType::Void);
    const bool fendral = config.deviceType == AwgDeviceType::fendral;
    // The address is chosen while compiling, so a program compiled for fendral resets at 98 and
    // one for quensa at 109.
    results->addAssembler(asmCommands->st(r0, fendral ? kLoggerResetFendral : kLoggerReset));
    return results;
}

CustomFunctions::Result CustomFunctions::sync(const Args& args, std::shared_ptr<Resources> scope) {
    auto results = std::make_shared<EvalResults>(VarType::Void);
    expectNoArguments(args, "sync");
    // addSyncCommand fills the result it is handed and returns that same object, so the Void type
    // set above is kept.
    return addSyncCommand(results, std::move(scope));
}

namespace {

using namespace kinds;

// Ties each name to its handler and to the device kinds that offer it. A kind outside the mask
// gets the "not supported" error instead of code, so the handlers do not check for it themselves.
const BuiltinRow kRows[] = {
    {"waitTimestamp", "waitTimestamp", &CustomFunctions::waitTimestamp, quensa},
    {"now", "now", &CustomFunctions::now, baltorFendral},
    {"at", "at", &CustomFunctions::at, baltorFendral},
    {"sync", "sync", &CustomFunctions::sync, allBut(vardelQa)},
    {"resetRTLoggerTimestamp", "resetRTLoggerTimestamp", &CustomFunctions::resetRTLoggerTimestamp,
     allBut(baltor | vardelQa)},
};

}  // namespace

// The span points into a table with static storage, so it stays valid after the call.
std::span<const BuiltinRow> timingBuiltinRows() {
    return kRows;
}

}  // namespace tarvek
