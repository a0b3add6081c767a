// The sequencer's 16 user registers (user register n is load/store address
// n) and the sweep counters.
//
//   setUserReg(register, value)  writes the register, then posts the
//                                user-register request (code 11 to 16, the
//                                register to 17) and traps; also setUser
//   getUserReg(register)         reads the register; also getUser
//   getSweeperLength([1])        baltor, fendral: sweep counter 0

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
using builtin_args::isRunTime;

// The source operand for loading constants: `addi reg, r0, n` leaves n in reg, so register 0 has
// to read as zero here.
const AsmRegister r0(0);
// Register indices run from 0 to this count minus one. The next address, 16, already holds the
// request code, so a larger index would overwrite the request instead of a user register.
constexpr std::int32_t kUserRegisterCount = 16;
// The user-register request: its code and the register it names.
constexpr std::uint32_t kRequestCodeAddress = 16;
constexpr std::uint32_t kRequestArgumentAddress = 17;
constexpr std::int32_t kUserRegisterRequest = 11;
// On quensa, getUserReg stores its settle time to this address after the read.
constexpr std::uint32_t kWaitCyclesAddress = 105;

// The user register a const or cvar argument names: 0..15, or whatever a
// formal parameter stands for (its code is dropped); `refusal` otherwise.
std::int32_t userRegister(const EvalResultValue& arg, ErrorMessageT refusal) {
    // The range check is skipped for a formal parameter, because its value is not yet the one a
    // real call passes; refusing it here would reject a valid function body.
    if (isFormalParameter(arg)) {
        return builtin_args::saturatedInt(arg.value);
    }
    // The fraction is dropped but the value is not wrapped to 32 bits: 2.9 names register 2, while
    // 4294967299.0, which would wrap to 3, is refused like 16 and -1.
    const auto n = builtin_args::truncatedWithin(arg.value, 0, kUserRegisterCount - 1);
    if (!n) {
        // Index 0 points the error at the first argument, which is where both callers take the
        // register from.
        throw CustomFunctionsValueException(errMsg[refusal], 0);
    }
    return *n;
}

}  // namespace

// Emits the value store, the two request stores and the trap in that order. One scratch register
// serves the successive constants, which works because each store consumes its constant before the
// next addi replaces it.
CustomFunctions::Result CustomFunctions::setUserReg(const Args& args,
                                                    std::shared_ptr<Resources> scope) {
    if (args.size() != 2) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_199]);
    }
    if (!isCompileTime(args[0])) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_197]);
    }
    // Resolved before the scope is opened and before code is built, so a bad register leaves
    // nothing behind.
    const std::int32_t n = userRegister(args[0], ErrorMessageT::MSG_198);
    const auto address = static_cast<std::uint32_t>(n);
    auto results = std::make_shared<EvalResults>(VarType::Void);
    CallScope call(scope, "setUserReg");
    // Needed even when the value is already in a register: the request constants go here, so the
    // caller's variable is not overwritten. With x in R1, the request uses R2.
    const AsmRegister reg = call.freshRegister();
    const EvalResultValue& value = args[1];
    // A run-time value is stored straight from its own register, without a copy.
    if (isRunTime(value)) {
        results->addAssembler(asmCommands->suser(value.reg, address));
    } else if (isCompileTime(value)) {
        results->asmList.append(asmCommands->addi(reg, r0, value.value));
        results->addAssembler(asmCommands->suser(reg, address));
    } else {
        // Other kinds, such as a string, end here. The result list is local, so the throw discards
        // it.
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_200]);
    }
    results->asmList.append(asmCommands->addi(reg, r0, kUserRegisterRequest));
    results->addAssembler(asmCommands->suser(reg, kRequestCodeAddress));
    // The request repeats the register number as data: setUserReg(3, 7) stores 7 to 3, 11 to 16
    // and then 3 to 17.
    results->asmList.append(asmCommands->addi(reg, r0, n));
    results->addAssembler(asmCommands->suser(reg, kRequestArgumentAddress));
    if (config.deviceType == AwgDeviceType::quensa) {
        // Register 0 is read and written back before the trap.
        const AsmRegister kept = call.freshRegister();
        // A second register keeps the value between load and store, so register 0 ends up with
        // what it held: if it reads 99, 99 is written back.
        results->addAssembler(asmCommands->luser(kept, 0));
        results->addAssembler(asmCommands->suser(kept, 0));
    }
    // The trap must follow the stores above, since it is raised for a request that has to be
    // complete by then.
    results->addAssembler(asmCommands->trap());
    // A single device has no partner to wait for; in a group the synchronisation comes after the
    // trap.
    if (config.deviceCount >= 2) {
        addSyncCommand(results, scope);
    }
    return results;
}

// Loads the user register into a fresh register and returns that register as the call's value, so
// the caller can use the result like a variable.
CustomFunctions::Result CustomFunctions::getUserReg(const Args& args,
                                                    std::shared_ptr<Resources> scope) {
    if (args.size() != 1) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_104]);
    }
    // The register number becomes the immediate address of the load, so it has to be known at
    // compile time.
    if (!isCompileTime(args[0])) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, "getUserReg"));
    }
    const std::int32_t n = userRegister(args[0], ErrorMessageT::MSG_105);
    CallScope call(scope, "getUserReg");
    const AsmRegister reg = call.freshRegister();
    auto results = std::make_shared<EvalResults>();
    results->addAssembler(asmCommands->luser(reg, static_cast<std::uint32_t>(n)));
    // Marked as a run-time variable because the content is known only when the program runs; the
    // index tells later code where to find it.
    results->setValue(VarType::Var, reg.index);
    if (config.deviceType == AwgDeviceType::quensa) {
        // The read takes this many cycles to settle.
        const AsmRegister cycles = call.freshRegister();
        // The count goes into its own register, as reusing `reg` would destroy the value just
        // read. For register 0 the listing is `ld R1, 0`, `addi R2, R0, 1165`, `st R2, 105`.
        results->asmList.append(
            asmCommands->addi(cycles, r0, deviceConstants().userRegReadWaitCycles));
        results->addAssembler(asmCommands->st(cycles, kWaitCyclesAddress));
    }
    // Placed after the settle store, so a quensa group synchronises once the wait has been
    // requested.
    if (config.deviceCount >= 2) {
        addSyncCommand(results, scope);
    }
    return results;
}

CustomFunctions::Result CustomFunctions::getSweeperLength(const Args& args,
                                                          std::shared_ptr<Resources> scope) {
    if (args.size() > 1) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_108]);
    }
    // Without an argument the call reads sweep counter 0, as with 1.
    std::int32_t sweeper = 1;
    if (!args.empty()) {
        const EvalResultValue& arg = args[0];
        if (!isCompileTime(arg)) {
            throw CustomFunctionsException(
                ErrorMessages::format(ErrorMessageT::MSG_62, "getSweeperLength"));
        }
        // A parameter keeps its number, so 2 can reach the address choice below, whereas a literal
        // 2 is refused.
        if (isFormalParameter(arg)) {
            sweeper = builtin_args::saturatedInt(arg.value);
        } else if (!builtin_args::truncatedWithin(arg.value, 1, 1)) {
            // Truncation comes first, so 1.5 passes as 1; `sweeper` then keeps its initial 1.
            throw CustomFunctionsValueException(errMsg[ErrorMessageT::MSG_109], 0);
        }
    }
    CallScope call(scope, "getSweeperLength");
    // The address is looked up by its predefined name rather than fixed here. Counter 0 resolves
    // to 35 on baltor and fendral.
    const std::int32_t address =
        call.predefined(sweeper == 2 ? "AWG_USERREG_SWEEP_COUNT1" : "AWG_USERREG_SWEEP_COUNT0");
    const AsmRegister reg = call.freshRegister();
    auto results = std::make_shared<EvalResults>();
    results->addAssembler(asmCommands->luser(reg, static_cast<std::uint32_t>(address)));
    results->setValue(VarType::Var, reg.index);
    return results;
}

namespace {

using namespace kinds;

// The deprecated names share the handlers of the current ones and add a replacement for the
// warning. Error texts therefore name setUserReg even when the program wrote setUser. The device
// column limits getSweeperLength to baltor and fendral; elsewhere the call is reported as
// unsupported.
const BuiltinRow kRows[] = {
    {"setUser", "setUserReg", &CustomFunctions::setUserReg, all, {"setUserReg", nullptr}},
    {"getUser", "getUserReg", &CustomFunctions::getUserReg, all, {"getUserReg", nullptr}},
    {"setUserReg", "setUserReg", &CustomFunctions::setUserReg, all},
    {"getUserReg", "getUserReg", &CustomFunctions::getUserReg, all},
    {"getSweeperLength", "getSweeperLength", &CustomFunctions::getSweeperLength, baltorFendral},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const BuiltinRow> userRegisterBuiltinRows() {
    return kRows;
}

}  // namespace tarvek
