// Readout and feedback configuration.
//
//   startQA([gen,] [mask[, monitor[, address[, trigger]]]])   fendral and
//                            vardel_qa (which takes the generator mask
//                            first): starts integration and monitoring
//   startQAResult([mask[, trigger]]), startQAMonitor([trigger])   fendral,
//                            deprecated for startQA
//   waitQAResultTrigger(), getQAResult()   fendral: the readout result
//   configureFeedbackProcessing(dataType, a, b, c)   the signal-generator
//                            kinds: one FB instruction
//
// The words written to the instrument are built in unsigned 32 bits, so that
// a large mask wraps as the hardware word does instead of overflowing.

#include <string>

#include "asm/asm_commands.hpp"
#include "builtins/builtin_arguments.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"
#include "builtins/feedback_data_type.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/expression.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/resources.hpp"

namespace tarvek {

namespace args = builtin_args;

namespace {

using namespace kinds;

// Base operand for loading constants: addi(reg, r0, value) leaves value in reg, which relies on R0
// reading as zero.
const AsmRegister r0(0);

// Sequencer addresses of the readout.
constexpr std::uint32_t kKeloreStartAddress = 120;
// Takes the vardel_qa word with the monitor flag in bit 31, the integration flag in bit 30, the
// address from bit 22 and the mask at the bottom. The trigger and the generator mask go to the
// start address instead.
constexpr std::uint32_t kKeloreConfigAddress = 121;
constexpr std::uint32_t kResultAddress = 97;

// Bits of the trigger-output word on fendral.
constexpr std::uint32_t kIntegrationBit = 16;
// Like kIntegrationBit this is a bit value, not a shift count: 16 is bit 4 and 32 is bit 5. Both
// lie below the mask, which begins at bit 16.
constexpr std::uint32_t kMonitorBit = 32;

// The fourth column is the set of kinds that have the function. startQA serves two readout kinds
// under one name, so it has to tell them apart by config.deviceType. The two deprecated starts
// also name their replacement.
const BuiltinRow kRows[] = {
    {"waitQAResultTrigger", "waitQAResultTrigger", &CustomFunctions::waitQAResultTrigger, fendral},
    {"getQAResult", "getQAResult", &CustomFunctions::getQAResult, fendral},
    {"startQAResult",
     "startQAResult",
     &CustomFunctions::startQAResult,
     fendral,
     {"startQA", nullptr}},
    {"startQAMonitor",
     "startQAMonitor",
     &CustomFunctions::startQAMonitor,
     fendral,
     {"startQA", nullptr}},
    {"startQA", "startQA", &CustomFunctions::startQA, fendral | vardelQa},
    {"configureFeedbackProcessing", "configureFeedbackProcessing",
     &CustomFunctions::configureFeedbackProcessing, sgKinds},
};

// A missing scope is a mistake of the calling code and not of the user's program, hence
// std::invalid_argument instead of a CustomFunctionsException. The reference is good only while
// the caller's shared_ptr keeps the Resources alive.
Resources& callScope(const std::shared_ptr<Resources>& scope, const std::string& name) {
    if (!scope) {
        throw std::invalid_argument(name + " needs the scope of the call");
    }
    return *scope;
}

// The masks and the trigger come from named constants of the call's scope, so their values are not
// repeated in this file.
std::int32_t predefined(Resources& scope, const char* constant) {
    return scope.readConst(constant, EDirection::eOUT).value.toInt();
}

// Keeps all 32 bits and changes only how they are read: 0xFFFF0010 becomes -65520.
std::int32_t asImmediate(std::uint32_t word) {
    return static_cast<std::int32_t>(word);
}

// Argument `position` (1-based) of a readout start as a 32-bit word, read
// like Value::toInt (a formal parameter reads as 0); a value beyond 32 bits
// is refused with 110.
std::int32_t startArgument(const CustomFunctions::Args& args, std::size_t position,
                           const std::string& name) {
    const EvalResultValue& arg = args[position - 1];
    // This test has to come before the value is read, as a parameter has none yet. The 0 passes
    // each later mask and range check, so a definition is not refused for values that only its
    // calls will bring.
    if (args::isFormalParameter(arg)) {
        return 0;
    }
    const auto word = args::wordValue(arg.value);
    if (!word) {
        // The message counts arguments from 1 and the exception's index from 0: a bad second
        // argument is 2 in the text and 1 in the index.
        throw CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_110, position, name), position - 1);
    }
    return *word;
}

// The deprecated starts take const or cvar arguments only (62).
void requireCompileTime(const CustomFunctions::Args& args, const std::string& name) {
    // startQA relies on this check too. The starts fold their arguments into immediates while
    // compiling, so a value that exists only in a register at run time cannot be used. An empty
    // list passes.
    for (const auto& arg : args) {
        if (!args::isCompileTime(arg)) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, name));
        }
    }
}

}  // namespace

std::span<const BuiltinRow> readoutBuiltinRows() {
    // The span views a table with static lifetime, so callers may keep it without a copy.
    return kRows;
}

// ---- Result of the readout (fendral)

CustomFunctions::Result CustomFunctions::waitQAResultTrigger(const Args& args,
                                                             std::shared_ptr<Resources> scope) {
    const std::string name = "waitQAResultTrigger";
    if (!args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_66, name));
    }
    Resources& resources = callScope(scope, name);
    auto results = std::make_shared<EvalResults>(VarType::Void);
    const std::int32_t trigger = predefined(resources, "AWG_DEMOD_TRIGGER2");
    const AsmRegister reg(resources.getRegisterNumber());
    results->asmList.append(asmCommands->addi(reg, r0, Immediate(trigger)));
    // One register serves as both operands of wtrig, so it must be loaded first and no second one
    // is taken.
    results->addAssembler(asmCommands->wtrig(reg, reg));
    return results;
}

// Loads the readout result into a fresh register and makes that register the value of the call.
CustomFunctions::Result CustomFunctions::getQAResult(const Args& args,
                                                     std::shared_ptr<Resources> scope) {
    const std::string name = "getQAResult";
    if (!args.empty()) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_66, name));
    }
    auto results = std::make_shared<EvalResults>();
    const int reg = callScope(scope, name).getRegisterNumber();
    results->addAssembler(asmCommands->ld(AsmRegister(reg), kResultAddress));
    // The value carries the register's number, not the result itself, which is known only when the
    // program runs.
    results->setValue(VarType::Var, reg);
    return results;
}

// ---- Starting the readout

CustomFunctions::Result CustomFunctions::startQAResult(const Args& args,
                                                       std::shared_ptr<Resources> scope) {
    const std::string name = "startQAResult";
    if (args.size() > 2) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_69, name, 2, args.size()));
    }
    requireCompileTime(args, name);
    Resources& resources = callScope(scope, name);
    // Any integer is taken; the mask keeps its low 16 bits in the word, and
    // the trigger value is added, not merged.
    std::uint32_t mask = static_cast<std::uint32_t>(predefined(resources, "QA_INT_ALL"));
    std::uint32_t trigger = 0;
    if (args.size() >= 1) {
        // A given mask replaces the QA_INT_ALL default entirely and, unlike in startQA, is not
        // compared with it.
        mask = static_cast<std::uint32_t>(startArgument(args, 1, name));
    }
    if (args.size() >= 2) {
        trigger = static_cast<std::uint32_t>(startArgument(args, 2, name));
    }
    auto results = std::make_shared<EvalResults>();
    const AsmRegister reg(resources.getRegisterNumber());
    // Mask 3 and trigger 5 give (3 << 16) + 5 + 16 = 0x30015. The integration bit is set even when
    // the mask is 0, which differs from startQA.
    results->asmList.append(asmCommands->addi(
        reg, r0, Immediate(asImmediate((mask << 16) + trigger + kIntegrationBit))));
    results->addAssembler(asmCommands->strig(reg));
    // The second write puts out the trigger value alone, so the mask and the integration bit stand
    // only between the two writes. The register is reused, so it may be reloaded only after the
    // first strig.
    results->asmList.append(asmCommands->addi(reg, r0, Immediate(asImmediate(trigger))));
    results->addAssembler(asmCommands->strig(reg));
    return results;
}

// Works like startQAResult without a mask: one word with the monitor bit, then the trigger value
// alone.
CustomFunctions::Result CustomFunctions::startQAMonitor(const Args& args,
                                                        std::shared_ptr<Resources> scope) {
    const std::string name = "startQAMonitor";
    if (args.size() > 1) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_69, name, 1, args.size()));
    }
    requireCompileTime(args, name);
    Resources& resources = callScope(scope, name);
    const std::uint32_t trigger =
        args.empty() ? 0 : static_cast<std::uint32_t>(startArgument(args, 1, name));
    auto results = std::make_shared<EvalResults>();
    const AsmRegister reg(resources.getRegisterNumber());
    // Trigger 7 writes 39 and then 7; without an argument the two words are 32 and 0.
    results->asmList.append(
        asmCommands->addi(reg, r0, Immediate(asImmediate(trigger + kMonitorBit))));
    results->addAssembler(asmCommands->strig(reg));
    results->asmList.append(asmCommands->addi(reg, r0, Immediate(asImmediate(trigger))));
    results->addAssembler(asmCommands->strig(reg));
    return results;
}

// Reads and checks all arguments before it takes a register or adds an instruction, then emits one
// of two forms. vardel_qa stores two packed words at fixed addresses; fendral sends the address by
// sid and then writes the trigger output twice.
CustomFunctions::Result CustomFunctions::startQA(const Args& args,
                                                 std::shared_ptr<Resources> scope) {
    const std::string name = "startQA";
    const bool kelore = config.deviceType == AwgDeviceType::vardel_qa;
    // Number of leading arguments before the mask. It shifts all later positions, so the mask is
    // argument 2 on vardel_qa and argument 1 on fendral.
    const std::size_t first = kelore ? 1 : 0;
    const std::size_t count = args.size();
    // Allows 1 to 5 arguments on vardel_qa, where the generator mask is required, and 0 to 4 on
    // fendral.
    if ((kelore && args.empty()) || count > first + 4) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_93, name, first, first + 4, count));
    }
    requireCompileTime(args, name);
    Resources& resources = callScope(scope, name);
    auto results = std::make_shared<EvalResults>(VarType::Void);

    // Each value is checked as the signed integer it is; a value with a bit
    // outside the kind's masks, or a negative address or trigger, would
    // spill into the neighbouring fields of the words.
    const auto refuse = [&](std::size_t position) {
        return CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_110, position, name), position - 1);
    };
    std::int32_t generators = 0;
    if (kelore) {
        generators = startArgument(args, 1, name);
        // The expression keeps just the bits that the permitted mask lacks. If the mask were 15, a
        // value of 16 would leave 16 and be refused, while 5 would leave 0 and pass.
        if ((generators & ~predefined(resources, "QA_GEN_ALL")) != 0) {
            throw refuse(1);
        }
    }
    // Without a mask argument integration covers everything in QA_INT_ALL. The other values
    // default to off or 0.
    std::int32_t mask = predefined(resources, "QA_INT_ALL");
    bool monitor = false;
    std::int32_t address = 0;
    std::int32_t trigger = 0;
    std::size_t position = first + 1;
    if (count >= position) {
        mask = startArgument(args, position, name);
        if ((mask & ~predefined(resources, "QA_INT_ALL")) != 0) {
            throw refuse(position);
        }
    }
    // The increment takes place whether or not the argument is given, so position moves on to
    // monitor, address and trigger in turn. Arguments can be left out only from the end.
    if (count >= ++position) {
        // Any nonzero value turns monitoring on, negative ones included.
        monitor = startArgument(args, position, name) != 0;
    }
    if (count >= ++position) {
        address = startArgument(args, position, name);
        // The limit of 32 keeps the address within five bits, 22 to 26 of the vardel_qa
        // configuration word, clear of the flags in bits 30 and 31.
        if (address < 0 || address >= 32) {
            throw refuse(position);
        }
    }
    if (count >= ++position) {
        trigger = startArgument(args, position, name);
        // The limit of 256 keeps the trigger within eight bits, which is the top byte of the
        // vardel_qa start word.
        if (trigger < 0 || trigger >= 256) {
            throw refuse(position);
        }
    }

    const auto umask = static_cast<std::uint32_t>(mask);
    const auto uaddress = static_cast<std::uint32_t>(address);
    const auto utrigger = static_cast<std::uint32_t>(trigger);
    const AsmRegister reg(resources.getRegisterNumber());
    if (kelore) {
        // Trigger 2 with generator mask 3 gives 0x02000003.
        const std::uint32_t start = (utrigger << 24) | static_cast<std::uint32_t>(generators);
        results->asmList.append(asmCommands->addi(reg, r0, Immediate(asImmediate(start))));
        results->addAssembler(asmCommands->st(reg, kKeloreStartAddress));
        // With monitoring on, address 1 and mask 5 the word is 0xC0400005. A mask of 0 leaves bit
        // 30 clear, so a call can ask for monitoring without integration.
        const std::uint32_t word =
            (monitor ? 1u << 31 : 0u) | (umask != 0 ? 1u << 30 : 0u) | (uaddress << 22) | umask;
        const AsmRegister second(resources.getRegisterNumber());
        results->asmList.append(asmCommands->addi(second, r0, Immediate(asImmediate(word))));
        results->addAssembler(asmCommands->st(second, kKeloreConfigAddress));
        return results;
    }
    // On fendral the address is not part of the trigger word. It goes out first by its own sid,
    // after which the same register is reloaded for both trigger writes.
    results->asmList.append(asmCommands->addi(reg, r0, Immediate(address)));
    results->addAssembler(asmCommands->sid(reg, false));
    // Mask 3 with monitoring and trigger 5 gives 0x30000 + 16 + 32 + 5 = 0x30035. With mask 0 and
    // no monitoring only the trigger value remains.
    const std::uint32_t word =
        ((umask << 16) | (umask != 0 ? kIntegrationBit : 0u) | (monitor ? kMonitorBit : 0u)) +
        utrigger;
    results->asmList.append(asmCommands->addi32(reg, r0, Immediate(asImmediate(word))));
    results->addAssembler(asmCommands->strig(reg));
    // As in the deprecated starts, the second write keeps the trigger value and drops the mask and
    // the flags.
    results->asmList.append(asmCommands->addi(reg, r0, Immediate(trigger)));
    results->addAssembler(asmCommands->strig(reg));
    return results;
}

// ---- Feedback processing

CustomFunctions::Result CustomFunctions::configureFeedbackProcessing(const Args& args,
                                                                     std::shared_ptr<Resources>) {
    const std::string name = "configureFeedbackProcessing";
    if (args.size() != 4) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_68, name, 4, args.size()));
    }
    auto results = std::make_shared<EvalResults>(VarType::Void);
    // The loop starts at 1 because the data type, argument 0, is judged further down by its value.
    for (std::size_t k = 1; k < 4; ++k) {
        if (!args::isCompileTime(args[k])) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_65, name));
        }
    }
    // This comes after the count and type checks, so those apply at a function's definition too.
    // One parameter among the four is enough to put off all the value checks.
    for (const auto& arg : args) {
        if (args::isFormalParameter(arg)) {
            return results;  // checked at the definition: the calls bring the values
        }
    }
    // Argument numbers count from 0 here.
    const auto refuse = [&](std::size_t index) {
        // The exception's own index stays 0 for each argument; only the text says which one was
        // refused.
        return CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_110, index, name), 0);
    };
    const auto within = [&](std::size_t index, std::int64_t lowest, std::int64_t highest) {
        const auto value = args::truncated(args[index].value);
        // Both bounds are inclusive and apply to the number left after truncation. A value that
        // gives no whole number is refused in the same way.
        if (!value || *value < lowest || *value > highest) {
            throw refuse(index);
        }
        // The callers' lower bounds are 0 or 1, so the value is never negative here and the cast
        // keeps it unchanged.
        return static_cast<std::uint32_t>(*value);
    };

    // The accepted data types and their codes: processed Telar data A and B,
    // and processed readout data where the kind has a readout.
    const std::int64_t base = dataTypeBase(deviceConstants());
    // The type constants do not match the codes: base + 1, + 2 and + 4 become 0, 1 and 2. base + 3
    // is refused on every kind, and base + 4 on all but vardel_qc_sg.
    std::uint32_t code = 0;
    const auto dataType = args::truncated(args[0].value);
    if (dataType && *dataType == base + 1) {
        code = 0;
    } else if (dataType && *dataType == base + 2) {
        code = 1;
    } else if (dataType && *dataType == base + 4 &&
               config.deviceType == AwgDeviceType::vardel_qc_sg) {
        code = 2;
    } else {
        throw refuse(0);
    }
    const std::uint32_t a = within(1, 0, 31);
    // The range 1 to 16 is stored less one so that it fits four bits: 16 goes in as 15. A 0 would
    // wrap around, so the lower bound matters.
    const std::uint32_t b = within(2, 1, 16);
    const std::uint32_t c = within(3, 0, 4095);
    // The fields do not overlap: c fills bits 0 to 11, b - 1 bits 12 to 15, a bits 16 to 20, and
    // the code starts at bit 21. Code 1 with a = 3, b = 16 and c = 4095 gives 0x23FFFF.
    results->addAssembler(
        asmCommands->fb(asImmediate((code << 21) | (a << 16) | ((b - 1) << 12) | c)));
    return results;
}

}  // namespace tarvek
