// Waiting: for a number of cycles, for the playing waveform, for trigger
// inputs, for the grid and the synchronisation signal, for external
// triggers, for the pulse counters and for the play queue.
//
// The kinds encoded like baltor (baltor, fendral) wait with WTRIG on a mask
// and an expected value; the others wait through stores: the cycle count to
// the wait-cycle address, or r0 to the level store 64 + n of trigger bit n.
//
//   wait(cycles)                      const, cvar or var
//   waitWave()                        the playing waveform
//   waitTrigger(mask, value)          baltor, fendral
//   waitAnaTrigger(input, level)      baltor, fendral
//   waitDigTrigger(input)             quensa-encoded kinds
//   waitDigTrigger(input, level)      baltor, fendral
//   waitOnGrid(), waitOnSync()        LI kinds
//   waitDIOTrigger(), waitTelarTrigger()
//   waitCntTrigger(counter)           quensa
//   waitPlayQueueEmpty()              quensa

#include <limits>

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

// Register 0 reads as zero, so an ADDI from it loads a plain constant, and as the expected value
// of a WTRIG it asks for the masked bits to be clear.
const AsmRegister r0(0);
// The address that receives the cycle count of a wait on the kinds encoded
// like quensa.
constexpr std::uint32_t kWaitCyclesAddress = 105;
// The address that receives the cycle count of a wait on baltor and
// fendral, which then wait for the wait trigger.
constexpr std::uint32_t kBaltorWaitAddress = 26;
// The address a wait for the synchronisation signal writes.
constexpr std::uint32_t kWaitOnSyncAddress = 146;

// Chooses between the two encodings: true means a WTRIG on a mask register, false means a store. A
// kind not named here is treated as quensa-encoded.
bool baltorEncoded(AwgDeviceType kind) {
    return kind == AwgDeviceType::baltor || kind == AwgDeviceType::fendral;
}

CustomFunctions::Result voidResult() {
    return std::make_shared<EvalResults>(VarType::Void);
}

// Callers run this before they emit anything, so a refused call leaves no code behind.
void expectNoArguments(const CustomFunctions::Args& args, const char* name) {
    if (!args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_66, name));
    }
}

// ADDI rT, r0, bits; WTRIG rT, rT: waits until every bit of `bits` is set.
void waitForBits(const AsmCommands& commands, CallScope& call, EvalResults& results,
                 std::int32_t bits) {
    // The ADDI result is appended as a list because a wide constant takes two instructions: 1 <<
    // 28 becomes addi 0 followed by addiu 65536, as 65536 * 4096 = 1 << 28. Passing the same
    // register as mask and expected value is what demands that all the bits are set.
    const AsmRegister mask = call.freshRegister();
    results.asmList.append(commands.addi(mask, r0, bits));
    results.addAssembler(commands.wtrig(mask, mask));
}

// The level store of the trigger bit a predefined constant names.
void levelStore(const AsmCommands& commands, CallScope& call, EvalResults& results,
                const std::string& constant) {
    // The constant must hold a bit number, not a mask. On quensa the constant for digital input 1
    // leads to st R0, 66, which is 64 + 2.
    results.addAssembler(commands.asmWtrigLSPlaceholder(call.predefined(constant)));
}

}  // namespace

// Settles the argument in a fixed order: count of arguments, formal parameter, logical value,
// run-time register, then compile-time number. Only the last can be range checked, and on baltor
// and fendral only the last can become NOPs.
CustomFunctions::Result CustomFunctions::wait(const Args& args, std::shared_ptr<Resources> scope) {
    const auto refuse = [] {
        return CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_67, "wait"));
    };
    if (args.size() != 1) {
        throw refuse();
    }
    auto results = voidResult();
    const EvalResultValue& cycles = args[0];
    // While a user function is being defined its parameter has no value yet, so nothing is emitted
    // or refused. The real argument is checked when the function is called: f(3) around wait(n)
    // yields three NOPs on baltor.
    if (isFormalParameter(cycles)) {
        return results;
    }
    // A logical value only draws a warning and then counts as a number: wait(true) is one NOP on
    // baltor and a stored 1 on quensa.
    if (cycles.subType == VarSubType::Bool) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_54, "wait"));
    }
    const bool baltor = baltorEncoded(config.deviceType);
    CallScope call(scope, "wait");
    // The count exists only in a register here, so the sign and range checks further down cannot
    // apply and the register is stored directly. With var x = 5 baltor emits st R1, 26 and quensa
    // st R1, 105.
    if (isRunTime(cycles)) {
        if (baltor) {
            const AsmRegister trigger = call.freshRegister();
            // The mask is loaded before the store, so the WTRIG follows the store that starts the
            // wait with nothing in between.
            results->asmList.append(
                asmCommands->addi(trigger, r0, call.predefined("AWG_WAIT_TRIGGER")));
            results->addAssembler(asmCommands->st(cycles.reg, kBaltorWaitAddress));
            results->addAssembler(asmCommands->wtrig(trigger, trigger));
        } else {
            results->addAssembler(asmCommands->st(cycles.reg, kWaitCyclesAddress));
        }
        return results;
    }
    // Whatever is neither run-time nor compile-time, such as the string in wait("x"), gets the
    // same message as a wrong number of arguments.
    if (!isCompileTime(cycles)) {
        throw refuse();
    }
    const double count = cycles.value.toDouble();
    // The sign is tested on the untruncated value, since -0.5 would truncate to 0 and pass the
    // range check below. The 0 passed to the exception is the index of the offending argument.
    if (count < 0) {
        throw CustomFunctionsValueException(errMsg[ErrorMessageT::MSG_228], 0);
    }
    // The count ends up in a 32-bit register, so 2147483647 is the last one accepted and 3e9 is
    // refused with the limits in the message.
    constexpr std::int64_t kMaxCycles = std::numeric_limits<std::int32_t>::max();
    const auto whole = builtin_args::truncatedWithin(cycles.value, 0, kMaxCycles);
    if (!whole) {
        throw CustomFunctionsValueException(
            builtin_args::outOfRangeText("wait", "a cycle count", 0, kMaxCycles, cycles.value), 0);
    }
    // These kinds have no NOP form: even wait(0) loads a register and stores it to address 105.
    if (!baltor) {
        addWaitCycles(*whole, results, scope);
        return results;
    }
    // A timer wait costs the overhead itself; shorter waits are NOPs.
    const std::int32_t overhead = deviceConstants().waitOverheadCycles;
    // The comparison uses the untruncated count while the loop uses the whole part. With an
    // overhead of 6, wait(2.9) gives two NOPs, wait(6) gives six, and wait(6.5) already goes to
    // the timer. A count of 0 emits nothing.
    if (count <= overhead) {
        for (std::int32_t i = 0; i < *whole; ++i) {
            results->addAssembler(asmCommands->nop());
        }
        return results;
    }
    // The order of these two requests fixes the register numbers in the listing: the trigger mask
    // gets the first free register and the count the next.
    const AsmRegister trigger = call.freshRegister();
    const AsmRegister remaining = call.freshRegister();
    results->asmList.append(asmCommands->addi(trigger, r0, call.predefined("AWG_WAIT_TRIGGER")));
    // This cannot go below zero, because a count above the whole-numbered overhead has a whole
    // part of at least that overhead. With an overhead of 6, wait(7) stores 1, wait(100006) stores
    // 100000 and wait(6.5) stores 0.
    results->asmList.append(asmCommands->addi(remaining, r0, *whole - overhead));
    results->addAssembler(asmCommands->st(remaining, kBaltorWaitAddress));
    results->addAssembler(asmCommands->wtrig(trigger, trigger));
    return results;
}

// A single instruction does the waiting, with no register and no predefined constant, which is why
// the scope goes unused.
CustomFunctions::Result CustomFunctions::waitWave(const Args& args, std::shared_ptr<Resources>) {
    expectNoArguments(args, "waitWave");
    auto results = voidResult();
    results->addAssembler(asmCommands->wwvf());
    return results;
}

CustomFunctions::Result CustomFunctions::waitTrigger(const Args& args,
                                                     std::shared_ptr<Resources> scope) {
    // The size is tested first, so neither args[0] nor args[1] is read when it is absent.
    if (args.size() != 2 || !isCompileTime(args[0]) || !isCompileTime(args[1])) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_63, "waitTrigger"));
    }
    auto results = voidResult();
    CallScope call(scope, "waitTrigger");
    const std::int32_t mask = asmCommands->toInt32(args[0].value);
    const std::int32_t value = asmCommands->toInt32(args[1].value);
    const AsmRegister maskReg = call.freshRegister();
    results->asmList.append(asmCommands->addi(maskReg, r0, mask));
    // When all masked bits are expected to be set, one register serves both operands:
    // waitTrigger(3, 3) needs one load, waitTrigger(3, 1) needs two.
    if (value == mask) {
        results->addAssembler(asmCommands->wtrig(maskReg, maskReg));
        return results;
    }
    const AsmRegister valueReg = call.freshRegister();
    results->asmList.append(asmCommands->addi(valueReg, r0, value));
    results->addAssembler(asmCommands->wtrig(maskReg, valueReg));
    return results;
}

CustomFunctions::Result CustomFunctions::waitAnaTrigger(const Args& args,
                                                        std::shared_ptr<Resources> scope) {
    if (args.size() != 2 || !isCompileTime(args[0]) || !isCompileTime(args[1])) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_63, "waitAnaTrigger"));
    }
    auto results = voidResult();
    CallScope call(scope, "waitAnaTrigger");
    // The input is truncated before it is compared with the range 1 to 2. The formal parameter is
    // considered only after this fails, so a value that is in range goes straight on to code.
    const auto input = builtin_args::truncatedWithin(args[0].value, 1, 2);
    if (!input) {
        if (isFormalParameter(args[0])) {
            return results;
        }
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_217, "waitAnaTrigger", std::string("1 or 2")));
    }
    const std::int32_t mask =
        call.predefined(*input == 1 ? "AWG_ANA_TRIGGER1" : "AWG_ANA_TRIGGER2");
    // The level is read as a truth value: a nonzero level expects the masked bit set, zero expects
    // it clear. For input 2 at level 0 the mask is 2 and the pattern 0.
    const std::int32_t pattern = args[1].value.toBool() ? mask : 0;
    const AsmRegister maskReg = call.freshRegister();
    // The pattern gets its own register even when it equals the mask, so waitAnaTrigger(1, 1)
    // loads 1 twice and emits wtrig R1, R2.
    const AsmRegister patternReg = call.freshRegister();
    results->asmList.append(asmCommands->addi(maskReg, r0, mask));
    results->asmList.append(asmCommands->addi(patternReg, r0, pattern));
    results->addAssembler(asmCommands->wtrig(maskReg, patternReg));
    return results;
}

// The signature depends on the encoding: baltor and fendral take an input and a level, the others
// an input alone. The refusal texts follow the same split.
CustomFunctions::Result CustomFunctions::waitDigTrigger(const Args& args,
                                                        std::shared_ptr<Resources> scope) {
    const bool baltor = baltorEncoded(config.deviceType);
    const auto refuse = [baltor] {
        return CustomFunctionsException(ErrorMessages::format(
            baltor ? ErrorMessageT::MSG_63 : ErrorMessageT::MSG_62, "waitDigTrigger"));
    };
    if (args.size() != (baltor ? 2U : 1U) || !isCompileTime(args[0])) {
        throw refuse();
    }
    // Only the baltor encoding has a second argument, so this test must stay behind the kind check
    // and after the size check.
    if (baltor && !isCompileTime(args[1])) {
        throw refuse();
    }
    auto results = voidResult();
    CallScope call(scope, "waitDigTrigger");
    const auto input = builtin_args::truncatedWithin(args[0].value, 1, 2);
    if (!input) {
        // A formal parameter stands for an input not known yet; the code of
        // that check is dropped.
        if (isFormalParameter(args[0])) {
            return results;
        }
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_217, "waitDigTrigger",
                                  std::string(baltor ? "1 or 2" : "either 1 or 2")));
    }
    // The number becomes part of the predefined constant's name. The bare name yields a mask for
    // WTRIG, the name ending in _INDEX a bit number for the level store, so the two must not be
    // swapped.
    const std::string number = std::to_string(*input);
    // Input 1 becomes st R0, 66 and input 2 st R0, 67.
    if (!baltor) {
        levelStore(*asmCommands, call, *results, "AWG_DIG_TRIGGER" + number + "_INDEX");
        return results;
    }
    const AsmRegister mask = call.freshRegister();
    results->asmList.append(
        asmCommands->addi(mask, r0, call.predefined("AWG_DIG_TRIGGER" + number)));
    // For level 0 the zero register serves as the expected value, which saves a load:
    // waitDigTrigger(2, 0) is addi R1, R0, 8 and wtrig R1, R0.
    results->addAssembler(asmCommands->wtrig(mask, args[1].value.toBool() ? mask : r0));
    return results;
}

CustomFunctions::Result CustomFunctions::waitOnGrid(const Args& args,
                                                    std::shared_ptr<Resources> scope) {
    expectNoArguments(args, "waitOnGrid");
    auto results = voidResult();
    CallScope call(scope, "waitOnGrid");
    // This constant has no _INDEX ending, yet it too is used as a bit number: on vardel_li the
    // store goes to 96, which is 64 + 32.
    levelStore(*asmCommands, call, *results, "AWG_GRID_TRIGGER");
    return results;
}

CustomFunctions::Result CustomFunctions::waitOnSync(const Args& args, std::shared_ptr<Resources>) {
    expectNoArguments(args, "waitOnSync");
    auto results = voidResult();
    // The address is fixed, not built from a trigger bit, so no constant is looked up. The stored
    // value is the zero register.
    results->addAssembler(asmCommands->st(r0, kWaitOnSyncAddress));
    return results;
}

CustomFunctions::Result CustomFunctions::waitDIOTrigger(const Args& args,
                                                        std::shared_ptr<Resources> scope) {
    // The claim comes first, so a call later refused for its arguments still fixes the source, and
    // a following waitTelarTrigger is reported as mixing the two.
    claimTriggerSource(TriggerSource::Dio);
    expectNoArguments(args, "waitDIOTrigger");
    auto results = voidResult();
    CallScope call(scope, "waitDIOTrigger");
    // Both branches wait on the same trigger bit in different forms: baltor needs the mask 1 <<
    // 28, quensa the store to 92, which is 64 + 28.
    if (baltorEncoded(config.deviceType)) {
        waitForBits(*asmCommands, call, *results, call.predefined("AWG_MAP_TRIGGER"));
    } else {
        levelStore(*asmCommands, call, *results, "AWG_MAP_TRIGGER_INDEX");
    }
    return results;
}

CustomFunctions::Result CustomFunctions::waitTelarTrigger(const Args& args,
                                                          std::shared_ptr<Resources> scope) {
    // Claiming the Telar source conflicts with an earlier waitDIOTrigger in the same program, even
    // on kinds where both would emit the same store.
    claimTriggerSource(TriggerSource::Telar);
    expectNoArguments(args, "waitTelarTrigger");
    auto results = voidResult();
    CallScope call(scope, "waitTelarTrigger");
    // The kinds differ in which trigger bit they use: fendral masks the map trigger, these three
    // vardel kinds store to 89, and the rest fall to the default and store to 92. A newly added
    // kind would land in the default without notice.
    switch (config.deviceType) {
        case AwgDeviceType::fendral:
            waitForBits(*asmCommands, call, *results, call.predefined("AWG_MAP_TRIGGER"));
            break;
        case AwgDeviceType::vardel_qa:
        case AwgDeviceType::vardel_sg:
        case AwgDeviceType::vardel_qc_sg:
            levelStore(*asmCommands, call, *results, "AWG_TELAR_TRIGGER_INDEX");
            break;
        default:
            levelStore(*asmCommands, call, *results, "AWG_MAP_TRIGGER_INDEX");
            break;
    }
    return results;
}

CustomFunctions::Result CustomFunctions::waitCntTrigger(const Args& args,
                                                        std::shared_ptr<Resources> scope) {
    if (args.size() != 1 || !isCompileTime(args[0])) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_62, "waitCntTrigger"));
    }
    // Counters are numbered from 0, unlike the trigger inputs, which start at 1. Counter 0 becomes
    // st R0, 90 and counter 1 st R0, 91.
    const auto counter = builtin_args::truncatedWithin(args[0].value, 0, 1);
    if (!counter) {
        throw CustomFunctionsException(ErrorMessages::format(
            ErrorMessageT::MSG_217, "waitCntTrigger", std::string("either 0 or 1")));
    }
    auto results = voidResult();
    CallScope call(scope, "waitCntTrigger");
    levelStore(*asmCommands, call, *results,
               "AWG_CNT_TRIGGER" + std::to_string(*counter) + "_INDEX");
    return results;
}

CustomFunctions::Result CustomFunctions::waitPlayQueueEmpty(const Args& args,
                                                            std::shared_ptr<Resources>) {
    expectNoArguments(args, "waitPlayQueueEmpty");
    auto results = voidResult();
    // The listing shows this instruction as wprf, so a search of a listing for its method name
    // finds nothing.
    results->addAssembler(asmCommands->wwvfq());
    return results;
}

namespace {

using namespace kinds;

// The last column limits a built-in to certain kinds; elsewhere the call is refused as not
// supported, so the functions above need no such check. The three rows with std::nullopt point to
// functions that branch on the encoding themselves.
const BuiltinRow kRows[] = {
    {"wait", "wait", &CustomFunctions::wait, std::nullopt},
    {"waitWave", "waitWave", &CustomFunctions::waitWave, allBut(vardelQa)},
    {"waitTrigger", "waitTrigger", &CustomFunctions::waitTrigger, baltorFendral},
    {"waitAnaTrigger", "waitAnaTrigger", &CustomFunctions::waitAnaTrigger, baltorFendral},
    {"waitDigTrigger", "waitDigTrigger", &CustomFunctions::waitDigTrigger, std::nullopt},
    {"waitOnGrid", "waitOnGrid", &CustomFunctions::waitOnGrid, newest},
    {"waitOnSync", "waitOnSync", &CustomFunctions::waitOnSync, newest},
    {"waitDIOTrigger", "waitDIOTrigger", &CustomFunctions::waitDIOTrigger, std::nullopt},
    {"waitTelarTrigger", "waitTelarTrigger", &CustomFunctions::waitTelarTrigger, allBut(baltor)},
    {"waitCntTrigger", "waitCntTrigger", &CustomFunctions::waitCntTrigger, quensa},
    {"waitPlayQueueEmpty", "waitPlayQueueEmpty", &CustomFunctions::waitPlayQueueEmpty, quensa},
};

}  // namespace

// The span views an array of static storage duration, so it stays valid after the call.
std::span<const BuiltinRow> waitBuiltinRows() {
    return kRows;
}

}  // namespace tarvek
