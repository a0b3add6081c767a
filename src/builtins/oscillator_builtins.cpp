// Oscillator phase resets, sine generator phases and the output gain of the
// lock-in kinds; the rows of the frequency built-ins are here as well (their
// handlers are in oscillator_frequency_builtins.cpp).
//
// A Tavik core resets its oscillators through the fast write of the node
// "oscs/phasereset" and may only name the oscillators of its channel
// grouping; Dorvre has one reset strobe; the later kinds write an
// oscillator mask. Sine phases and gains go to addresses of their own and
// record the node they drive as custom.

#include <algorithm>
#include <string>

#include "asm/asm_commands.hpp"
#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"
#include "builtins/node_value_words.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/logging.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/resources.hpp"
#include "nodes/node_map.hpp"
#include "nodes/oscillator_grouping.hpp"

namespace tarvek {

namespace {

// Serves as the zero operand: adding an immediate to it loads that constant, and storing it
// directly writes 0, as the second half of the fendral strobe does.
const AsmRegister r0(0);

// Sequencer addresses.
constexpr std::uint32_t kFendralPhaseReset = 95;
constexpr std::uint32_t kWaitCycles = 105;
// The meaning of 112 to 115 depends on the device kind. On quensa, 112 and 113 take the phases of
// generators 0 and 1, and 114 and 115 their increments. On the lock-in kinds 112 takes the
// generator index, 113 the phase and 114 the increment. The remaining kinds use 112 for the phase
// and 114 for the increment.
constexpr std::uint32_t kSinePhase = 112;
constexpr std::uint32_t kSinePhaseSecond = 113;
constexpr std::uint32_t kSinePhaseIncrement = 114;
constexpr std::uint32_t kSinePhaseIncrementSecond = 115;
// Shares address 115 with the second quensa increment. The two uses stay apart because that
// increment is written in the quensa branch of sinePhase alone, while the gain rows are limited to
// the newest kinds.
constexpr std::uint32_t kWaveGain = 115;
constexpr std::uint32_t kWaveGainIncrement = 116;
constexpr std::uint32_t kOscillatorReset = 120;
constexpr std::uint32_t kOscillatorResetQa = 122;

// These kinds name one of eight generators in the sine built-ins and write its index to the
// sequencer, where quensa picks a separate address for each of its two generators.
bool isLockIn(AwgDeviceType kind) {
    return kind == AwgDeviceType::vardel_li || kind == AwgDeviceType::palmevo ||
           kind == AwgDeviceType::duvrik;
}

// Being noreturn, it lets callers go on to read the argument's value after the check without an
// else branch.
[[noreturn]] void expectsConst(const std::string& name) {
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_62, name));
}

// A phase or gain argument converted to its word; a value without one is
// refused naming the argument and the value.
template <typename Convert>
auto convertedArgument(const std::string& name, std::uint64_t argument, Convert&& convert) {
    // Just the conversion's own NodeValueException is translated; other exceptions pass through
    // unchanged. The argument number counts from 0, and it goes both into the text and into the
    // exception, so a bad phase on quensa is reported as argument 1 and on vardel_sg as argument
    // 0.
    try {
        return convert();
    } catch (const NodeValueException& e) {
        throw CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_110, argument, name) + ": " + e.what(),
            argument);
    }
}

}  // namespace

// ---- Oscillator masks

bool CustomFunctions::oscMaskCheckQuensa(unsigned mask) {
    // Asking for the option also marks it as used when it is installed, whether or not the mask is
    // then accepted.
    const bool multiFrequency = optionAvailable("MF");
    const auto own = tavikCoreOscillators(config.deviceCount, config.awgIndex, multiFrequency);
    // Logging does not refuse anything; the refusal comes from the returned check below. Device
    // counts other than 1 and 2 get no log entry.
    if (!own && (config.deviceCount == 1 || config.deviceCount == 2)) {
        logging::detail::LogRecord(logging::Severity::debug)
            << "Unexpected groupIndex " << config.awgIndex << ".";
    }
    return tavikOscillatorMaskAllowed(mask, config.deviceCount, config.awgIndex, multiFrequency);
}

// Gives the mask used when resetOscPhase has no argument. With one device, core 2 gets 0x4, or
// 0xF00 with the MF option. A core without oscillators would get 0, which cannot be told from an
// empty mask, so the caller has to rule that case out first.
std::uint32_t CustomFunctions::oscMaskSetAllQuensa() {
    const bool multiFrequency = optionAvailable("MF");
    return tavikCoreOscillators(config.deviceCount, config.awgIndex, multiFrequency).value_or(0);
}

bool CustomFunctions::oscMaskCheckVardel(unsigned mask) const {
    const auto count = static_cast<std::uint32_t>(deviceConstants().oscillatorCount);
    // The bits left after shifting out the existing oscillators must be zero: with six oscillators
    // 0x3F passes and 0x40 leaves 1. The first test also guards the shift, since shifting a 32-bit
    // value by 32 or more is undefined. An empty mask passes.
    return count >= 32 || (mask >> count) == 0;
}

std::uint32_t CustomFunctions::oscMaskSetAllVardel() const {
    const auto count = static_cast<std::uint32_t>(deviceConstants().oscillatorCount);
    // With six oscillators the shift gives 0xFFFFFFC0 and its complement 0x3F. The bound of 32
    // avoids the same undefined shift as in oscMaskCheckVardel.
    return count >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu << count);
}

// ---- Phase reset

CustomFunctions::Result CustomFunctions::resetOscPhase(const Args& args,
                                                       std::shared_ptr<Resources> scope) {
    const std::string name = "resetOscPhase";
    // Appends the wait to the reset's own instruction list, so it must be called after the reset
    // has been emitted. The cycle count comes from the device constants; where it is not positive
    // nothing is added, and a vardel_qa reset ends with the mask write.
    const auto wait = [&](Result results) {
        const std::int32_t cycles = deviceConstants().oscPhaseResetWaitCycles;
        if (cycles > 0) {
            const AsmRegister reg(scope->getRegisterNumber());
            results->asmList.append(asmCommands->addi(reg, r0, cycles));
            results->addAssembler(asmCommands->suser(reg, kWaitCycles));
        }
        return results;
    };
    // The mask argument as an unsigned 32-bit number; none when it has no
    // such value (which no mask check accepts).
    const auto maskArgument = [&]() -> std::optional<std::uint32_t> {
        // Callers make sure that there is at least one argument, as args[0] is read below. The
        // count is tested before the constness, so two arguments always give the count message.
        if (args.size() > 1) {
            throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_202]);
        }
        if (!isCompileTime(args[0])) {
            expectsConst(name);
        }
        const auto mask = wholeNumber(args[0].value);
        // The range is tested before the cast because the cast would wrap: 4294967297 would turn
        // into mask 1 and be accepted. NaN has no whole number and ends here too.
        if (!mask || *mask < 0 || *mask > 0xFFFFFFFFll) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(*mask);
    };

    switch (config.deviceType) {
        case AwgDeviceType::quensa: {
            EvalResultValue mask;
            if (args.empty()) {
                // A core outside the channel grouping has no oscillators.
                if (!tavikCoreOscillators(config.deviceCount, config.awgIndex, false)) {
                    throw CustomFunctionsException(
                        "resetOscPhase: AWG core " + std::to_string(config.awgIndex) +
                        " has no oscillators of its own in this channel grouping");
                }
                mask = {VarType::Const, VarSubType::None,
                        Value(static_cast<std::int32_t>(oscMaskSetAllQuensa())), AsmRegister(-1)};
            } else {
                const auto bits = maskArgument();
                if (!bits || !oscMaskCheckQuensa(*bits)) {
                    throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_201]);
                }
                // The converted bits serve the check alone; the original argument is handed on.
                // For 2.5 the check sees 2, and writeToNode truncates to the same 2 and warns
                // about the lost precision.
                mask = args[0];
            }
            const EvalResultValue node{VarType::String, VarSubType::None, Value("oscs/phasereset"),
                                       AsmRegister(-1)};
            const EvalResultValue third{VarType::Const, VarSubType::None, Value(1.0),
                                        AsmRegister(-1)};
            return wait(writeToNode(node, mask, third, scope));
        }
        case AwgDeviceType::fendral: {
            if (!args.empty()) {
                throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_66, name));
            }
            auto results = std::make_shared<EvalResults>();
            const AsmRegister reg(scope->getRegisterNumber());
            // The strobe is raised with 1 and then returned to 0, so the order of the two stores
            // matters. No wait follows on this kind.
            results->asmList.append(asmCommands->addi(reg, r0, 1));
            results->addAssembler(asmCommands->st(reg, kFendralPhaseReset));
            results->addAssembler(asmCommands->st(r0, kFendralPhaseReset));
            return results;
        }
        case AwgDeviceType::vardel_qa:
        case AwgDeviceType::vardel_sg:
        case AwgDeviceType::vardel_qc_sg:
        case AwgDeviceType::vardel_li:
        case AwgDeviceType::palmevo:
        case AwgDeviceType::duvrik: {
            // Starts from all oscillators of the device, and a given mask replaces this default
            // instead of being combined with it. An explicit 0 is accepted and still emits the
            // write and any wait.
            std::uint32_t mask = oscMaskSetAllVardel();
            if (!args.empty()) {
                const auto bits = maskArgument();
                if (!bits || !oscMaskCheckVardel(*bits)) {
                    throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_201]);
                }
                mask = *bits;
            }
            auto results = std::make_shared<EvalResults>();
            const AsmRegister reg(scope->getRegisterNumber());
            results->asmList.append(asmCommands->addi(reg, r0, static_cast<std::int32_t>(mask)));
            const bool qa = config.deviceType == AwgDeviceType::vardel_qa;
            results->addAssembler(asmCommands->st(reg, qa ? kOscillatorResetQa : kOscillatorReset));
            return wait(results);
        }
        default:
            throw CustomFunctionsException(ErrorMessages::format(
                ErrorMessageT::MSG_73, name,
                AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType)));
    }
}

// ---- Sine generator phases

namespace {

// setSinePhase and incrementSinePhase differ only in their name and where
// the phase goes.
CustomFunctions::Result sinePhase(CustomFunctions& functions, const std::string& name,
                                  bool increment, const CustomFunctions::Args& args,
                                  const std::shared_ptr<Resources>& scope) {
    const AWGCompilerConfig& config = functions.config;
    const AwgDeviceType kind = config.deviceType;
    // Decides both the argument count and, further down, how the phase is addressed. The count is
    // checked first, which makes the later indexing of args valid.
    const bool generatorArgument = kind == AwgDeviceType::quensa || isLockIn(kind);
    if (generatorArgument && args.size() != 2) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_209, name));
    }
    if (!generatorArgument && args.size() != 1) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_210, name));
    }
    for (const EvalResultValue& arg : args) {
        if (!isCompileTime(arg)) {
            expectsConst(name);
        }
    }
    // The generator index, where the kind takes one.
    std::int64_t generator = 0;
    if (kind == AwgDeviceType::quensa || isLockIn(kind)) {
        const std::int64_t last = kind == AwgDeviceType::quensa ? 1 : 7;
        const auto index = wholeNumber(args[0].value);
        if (!index || *index < 0 || *index > last) {
            throw CustomFunctionsException(ErrorMessages::format(
                kind == AwgDeviceType::quensa ? ErrorMessageT::MSG_211 : ErrorMessageT::MSG_212,
                name));
        }
        generator = *index;
    }
    // The phase is the last argument: index 0 where it stands alone, index 1 after a generator
    // index. The same number is reported when the phase is refused.
    const std::uint64_t phaseArgument = args.size() - 1;
    // Narrowing to single precision happens inside the guarded call, so NaN or 1e300, which
    // toSingle refuses, is reported with the argument number just like a phase the word cannot
    // hold.
    const auto phaseWord = [&](std::uint32_t (*convert)(float)) {
        return convertedArgument(name, phaseArgument, [&] {
            return convert(NodeMap::toSingle(args[phaseArgument].value.toDouble()));
        });
    };

    auto results = std::make_shared<EvalResults>(VarType::Void);
    const auto load = [&](std::uint32_t address, Immediate word) {
        const AsmRegister reg(scope->getRegisterNumber());
        results->asmList.append(functions.asmCommands->addi(reg, r0, word));
        results->addAssembler(functions.asmCommands->suser(reg, address));
    };
    std::string path;
    if (kind == AwgDeviceType::quensa) {
        // A full turn is 0x800000 here: 90 degrees give 0x200000 and -90 degrees 0xFFE00000.
        const std::uint32_t word = phaseWord(&NodeMap::toPhase);
        if (increment) {
            load(generator == 0 ? kSinePhaseIncrement : kSinePhaseIncrementSecond, Immediate(word));
        } else {
            load(generator == 0 ? kSinePhase : kSinePhaseSecond,
                 Immediate(static_cast<std::int32_t>(word)));
        }
        path = "sines/" +
               std::to_string(tavikSineGenerator(generator, config.deviceIndex, config.deviceCount,
                                                 config.awgIndex)) +
               "/phaseshift";
    } else if (isLockIn(kind)) {
        // A full turn is 0x8000000 for these kinds and negative phases wrap into the positive
        // range: 90 degrees give 0x2000000, -90 degrees 0x6000000.
        const std::uint32_t word = phaseWord(&NodeMap::toPhaseUnsignedLi);
        // The index goes out before the phase, which has one address for all eight generators.
        load(kSinePhase, Immediate(static_cast<std::int32_t>(generator)));
        load(increment ? kSinePhaseIncrement : kSinePhaseSecond,
             Immediate(static_cast<std::int32_t>(word)));
        path = "generators/" + std::to_string(generator) + "/phaseshift";
    } else {
        load(increment ? kSinePhaseIncrement : kSinePhase, Immediate(phaseWord(&NodeMap::toPhase)));
        path = "sgchannels/" + std::to_string(config.awgIndex) + "/sines/0/phaseshift";
    }
    // The lookup throws when the path names no node, for example sgchannels/8, so an out-of-range
    // core is refused here even though its arguments were valid.
    functions.addNodeAccess(functions.lookupNode(path), AccessMode::Custom);
    return results;
}

// setWaveGain and incrementWaveGain differ only in their name and address.
CustomFunctions::Result waveGain(CustomFunctions& functions, const std::string& name,
                                 std::uint32_t address, const CustomFunctions::Args& args,
                                 const std::shared_ptr<Resources>& scope) {
    if (args.size() != 1) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_213, name));
    }
    if (!isCompileTime(args[0])) {
        expectsConst(name);
    }
    // The word is signed and saturates: 0.5 gives 0x10000, 1.0 gives 0x1FFFF instead of 0x20000,
    // and -2.0 gives -0x20000. Increments go through the same conversion and limits.
    const std::int32_t word = convertedArgument(
        name, 0, [&] { return NodeMap::toGainLi(NodeMap::toSingle(args[0].value.toDouble())); });
    auto results = std::make_shared<EvalResults>(VarType::Void);
    const AsmRegister reg(scope->getRegisterNumber());
    results->asmList.append(functions.asmCommands->addi(reg, r0, word));
    results->addAssembler(functions.asmCommands->suser(reg, address));
    functions.addNodeAccess(functions.lookupNode("awg/gain"), AccessMode::Custom);
    return results;
}

}  // namespace

CustomFunctions::Result CustomFunctions::setSinePhase(const Args& args,
                                                      std::shared_ptr<Resources> scope) {
    return sinePhase(*this, "setSinePhase", false, args, scope);
}

CustomFunctions::Result CustomFunctions::incrementSinePhase(const Args& args,
                                                            std::shared_ptr<Resources> scope) {
    return sinePhase(*this, "incrementSinePhase", true, args, scope);
}

CustomFunctions::Result CustomFunctions::setWaveGain(const Args& args,
                                                     std::shared_ptr<Resources> scope) {
    return waveGain(*this, "setWaveGain", kWaveGain, args, scope);
}

CustomFunctions::Result CustomFunctions::incrementWaveGain(const Args& args,
                                                           std::shared_ptr<Resources> scope) {
    return waveGain(*this, "incrementWaveGain", kWaveGainIncrement, args, scope);
}

namespace {

using namespace kinds;

constexpr AwgDeviceMask kFrequencyKinds = allBut(baltor | quensa | fendral);

// The last column selects the device kinds of each built-in and has to agree with the handler. A
// kind added for resetOscPhase needs a case in its switch, and one added to the sine rows would
// fall into the sgchannels branch of sinePhase unless it is handled there.
const BuiltinRow kRows[] = {
    {"resetOscPhase", "resetOscPhase", &CustomFunctions::resetOscPhase, allBut(baltor)},
    {"setSinePhase", "setSinePhase", &CustomFunctions::setSinePhase, sgKinds},
    {"incrementSinePhase", "incrementSinePhase", &CustomFunctions::incrementSinePhase, sgKinds},
    {"setWaveGain", "setWaveGain", &CustomFunctions::setWaveGain, newest},
    {"incrementWaveGain", "incrementWaveGain", &CustomFunctions::incrementWaveGain, newest},
    {"configFreqSweep", "configFreqSweep", &CustomFunctions::configFreqSweep, kFrequencyKinds},
    {"setSweepStep", "setSweepStep", &CustomFunctions::setSweepStep, kFrequencyKinds},
    {"setOscFreq", "setOscFreq", &CustomFunctions::setOscFreq, kFrequencyKinds},
};

}  // namespace

// The span refers to the static table above, so it stays valid for the whole run.
std::span<const BuiltinRow> oscillatorBuiltinRows() {
    return kRows;
}

}  // namespace tarvek
