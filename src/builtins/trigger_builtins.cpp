// Trigger outputs, trigger inputs and pulse counters, each through one
// sequencer address; none of these built-ins waits.
//
//   setTrigger(value)          the trigger outputs (address 34)
//   setInternalTrigger(value)  the internal trigger of the LI kinds (35)
//   getTrigger(mask)           the trigger word masked (deprecated)
//   getAnaTrigger(input)       analog trigger input 1 or 2 as 0 or 1
//   getDigTrigger(input)       digital trigger input 1 or 2 as 0 or 1
//   getCnt(counter)            pulse counter 0 or 1 of quensa (100 + n)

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

// Reads as zero, so addi from it loads a constant into a register.
const AsmRegister r0(0);

// setTrigger and setInternalTrigger differ in their store and message.
struct TriggerOutput {
    // Pointer to the member function that builds the store, strig for address 34 or sinttrig for
    // address 35. It is called on the AsmCommands object of the current compilation.
    AsmList::Asm (AsmCommands::*store)(AsmRegister) const;
    // Used for a wrong count and for a wrong type alike. The text is taken as it stands, without a
    // name to fill in, so each built-in needs its own message.
    ErrorMessageT refusal;
};

// Common body of both outputs. A run-time value is stored from the register it already occupies; a
// constant is loaded into a fresh register first. Whatever is neither, such as a string, is
// refused with the same message as a wrong count.
CustomFunctions::Result setTriggerOutput(CustomFunctions& functions, const TriggerOutput& output,
                                         const CustomFunctions::Args& args,
                                         const std::shared_ptr<Resources>& scope,
                                         const std::string& name) {
    if (args.size() != 1) {
        throw CustomFunctionsException(errMsg[output.refusal]);
    }
    const EvalResultValue& value = args[0];
    const AsmCommands& commands = *functions.asmCommands;
    auto results = std::make_shared<EvalResults>(VarType::Void);
    if (isRunTime(value)) {
        results->addAssembler((commands.*output.store)(value.reg));
    } else if (isCompileTime(value)) {
        // The scope is needed for this one register, so it lives just for this statement.
        const AsmRegister reg = CallScope(scope, name).freshRegister();
        // The constant is passed on as given; there is no range check on the trigger value here.
        results->asmList.append(commands.addi(reg, r0, value.value));
        results->addAssembler((commands.*output.store)(reg));
    } else {
        throw CustomFunctionsException(errMsg[output.refusal]);
    }
    return results;
}

// The trigger word masked into a fresh register (rR, then rM for the mask).
CustomFunctions::Result maskedTriggerWord(const AsmCommands& commands, CallScope& call,
                                          const Value& mask) {
    // The result register is taken before the mask register, so getTrigger(6) reads into R1 and
    // keeps its mask in R2. The order of these two lines decides the numbers in the listing.
    const AsmRegister result = call.freshRegister();
    const AsmRegister maskReg = call.freshRegister();
    auto results = std::make_shared<EvalResults>();
    results->asmList.append(commands.addi(maskReg, r0, mask));
    results->addAssembler(commands.ltrig(result));
    // Overwrites the result register with the masked word: a trigger word of 12 under mask 6
    // leaves 4.
    results->addAssembler(commands.andr(result, maskReg));
    // Publishes the register as a run-time variable. getTriggerInput relies on this being the last
    // value of the result when it looks up the register to normalise.
    results->setValue(VarType::Var, result.index);
    return results;
}

// getAnaTrigger and getDigTrigger: the input's bit of the trigger word as 0
// or 1.
struct TriggerInput {
    // Appears in the error messages and also names the call scope.
    const char* name;
    // Start of the label that ends the sequence. A number is added for each use, giving dtzero0
    // and then dtzero1, so two calls in one program do not share a jump target.
    const char* labelPrefix;
    // Names of predefined constants, not masks themselves; the value is looked up when the call is
    // lowered.
    const char* firstMask;
    const char* secondMask;
};

// The two inputs differ in nothing but their texts and constants. The tests expect bits 1 and 2
// for the analog inputs, 4 and 8 for the digital ones.
const TriggerInput kAnalogInput{"getAnaTrigger", "atzero", "AWG_ANA_TRIGGER1", "AWG_ANA_TRIGGER2"};
const TriggerInput kDigitalInput{"getDigTrigger", "dtzero", "AWG_DIG_TRIGGER1", "AWG_DIG_TRIGGER2"};

// Marked noreturn because the callers go on as if the mask had been set; each branch that reaches
// it leaves getTriggerInput.
[[noreturn]] void refuseInput(const TriggerInput& input, const char* accepted) {
    throw CustomFunctionsException(
        ErrorMessages::format(ErrorMessageT::MSG_217, input.name, std::string(accepted)));
}

// Picks the mask for the input while compiling, has maskedTriggerWord read and mask the word, then
// turns any non-zero remainder into 1.
CustomFunctions::Result getTriggerInput(CustomFunctions& functions, const TriggerInput& input,
                                        const CustomFunctions::Args& args,
                                        const std::shared_ptr<Resources>& scope) {
    // The index has to be known now, since it selects a mask constant and no code is generated to
    // choose between masks at run time.
    if (args.size() != 1 || !isCompileTime(args[0])) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, input.name));
    }
    CallScope call(scope, input.name);
    // The mask stays 0 for a formal parameter, whose code is dropped.
    std::int32_t mask = 0;
    // Skipping the check here lets a user function pass its own parameter as the input; the value
    // is checked when that function is called.
    if (!isFormalParameter(args[0])) {
        // Fractions are cut off before the comparison, so 1.9 selects input 1, while 3e9 is out of
        // range and yields no index.
        const auto index = builtin_args::truncatedWithin(args[0].value, 1, 2);
        if (index) {
            mask = call.predefined(*index == 1 ? input.firstMask : input.secondMask);
        } else if (functions.config.deviceType == AwgDeviceType::quensa) {
            // Inputs 3 to 8 exist on quensa, but which bits they read is
            // not known: they are refused rather than read as a constant 0.
            const bool onTheKind = builtin_args::truncatedWithin(args[0].value, 1, 8).has_value();
            // The text depends on the index: on quensa 3 is told "1 or 2", whereas 9, which no
            // input has, is told "between 1 and 8".
            refuseInput(input, onTheKind ? "1 or 2" : "between 1 and 8");
        } else {
            refuseInput(input, "1 or 2");
        }
    }
    const AsmCommands& commands = *functions.asmCommands;
    auto results = maskedTriggerWord(commands, call, Value(mask));
    const AsmRegister result = results->values.back().reg;
    const std::string label = call.newLabel(input.labelPrefix);
    // Jumps over the next instruction when the masked word is zero, so the register keeps its 0;
    // otherwise it is set to 1. With mask 4 a word of 12 gives 4 and then 1, a word of 8 gives 0
    // and stays 0.
    results->addAssembler(commands.brz(result, label, false));
    results->addAssembler(commands.asmOne(result));
    results->addAssembler(commands.asmLabel(label));
    return results;
}

}  // namespace

CustomFunctions::Result CustomFunctions::setTrigger(const Args& args,
                                                    std::shared_ptr<Resources> scope) {
    return setTriggerOutput(*this, {&AsmCommands::strig, ErrorMessageT::MSG_207}, args, scope,
                            "setTrigger");
}

CustomFunctions::Result CustomFunctions::setInternalTrigger(const Args& args,
                                                            std::shared_ptr<Resources> scope) {
    return setTriggerOutput(*this, {&AsmCommands::sinttrig, ErrorMessageT::MSG_208}, args, scope,
                            "setInternalTrigger");
}

CustomFunctions::Result CustomFunctions::getTrigger(const Args& args,
                                                    std::shared_ptr<Resources> scope) {
    // The mask must be a constant but may have any value. Unlike the two input functions, the
    // result is the masked bits, not 0 or 1.
    if (args.size() != 1 || !isCompileTime(args[0])) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, "getTrigger"));
    }
    CallScope call(scope, "getTrigger");
    return maskedTriggerWord(*asmCommands, call, args[0].value);
}

CustomFunctions::Result CustomFunctions::getAnaTrigger(const Args& args,
                                                       std::shared_ptr<Resources> scope) {
    return getTriggerInput(*this, kAnalogInput, args, scope);
}

CustomFunctions::Result CustomFunctions::getDigTrigger(const Args& args,
                                                       std::shared_ptr<Resources> scope) {
    return getTriggerInput(*this, kDigitalInput, args, scope);
}

CustomFunctions::Result CustomFunctions::getCnt(const Args& args,
                                                std::shared_ptr<Resources> scope) {
    if (args.size() != 1) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_67, "getCnt"));
    }
    const EvalResultValue& counter = args[0];
    // The counter number becomes part of the load address, 100 + 1 = 101 for counter 1, so a
    // run-time variable cannot be used.
    if (!isCompileTime(counter)) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, "getCnt"));
    }
    std::int32_t n = 0;
    // The number of a formal parameter is not held against the counter count, so the definition of
    // a user function passes; a parameter carrying 5 loads from 105.
    if (isFormalParameter(counter)) {
        n = builtin_args::saturatedInt(counter.value);
    } else {
        // The check works on the full value before it is narrowed: 4294967297 is refused, although
        // its low 32 bits are 1. A value of 0.5 is cut to 0 and accepted.
        const auto checked =
            builtin_args::truncatedWithin(counter.value, 0, deviceConstants().counterCount - 1);
        if (!checked) {
            throw CustomFunctionsValueException(errMsg[ErrorMessageT::MSG_107], 0);
        }
        n = *checked;
    }
    const AsmRegister result = CallScope(scope, "getCnt").freshRegister();
    auto results = std::make_shared<EvalResults>();
    results->addAssembler(asmCommands->lcnt(result, n));
    results->setValue(VarType::Var, result.index);
    return results;
}

namespace {

using namespace kinds;

// setTrigger and setInternalTrigger split the kinds between them, so a program has one of the two
// on a given device. A row with nullopt has no kind restriction. The list in the getTrigger row
// names its replacements and produces the deprecation warning, which is reported even if the call
// is then refused.
const BuiltinRow kRows[] = {
    {"setTrigger", "setTrigger", &CustomFunctions::setTrigger, allBut(newest)},
    {"getTrigger",
     "getTrigger",
     &CustomFunctions::getTrigger,
     std::nullopt,
     {"getDigTrigger", "getAnaTrigger"}},
    {"setInternalTrigger", "setInternalTrigger", &CustomFunctions::setInternalTrigger, newest},
    {"getAnaTrigger", "getAnaTrigger", &CustomFunctions::getAnaTrigger, baltorFendral},
    {"getDigTrigger", "getDigTrigger", &CustomFunctions::getDigTrigger, std::nullopt},
    {"getCnt", "getCnt", &CustomFunctions::getCnt, quensa},
};

}  // namespace

// The table has static storage, so the returned view does not expire.
std::span<const BuiltinRow> triggerBuiltinRows() {
    return kRows;
}

}  // namespace tarvek
