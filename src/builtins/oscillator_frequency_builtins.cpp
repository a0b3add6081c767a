// Oscillator frequencies and frequency sweeps of the Kelo, Jarnka and
// Pirelka kinds. The built-ins hand their values to the instrument through
// a mailbox of user registers, store the oscillator number last, wait 10
// cycles for the instrument to take them, and record the oscillator's
// frequency node as custom.
//
//   140      oscillator number (stored last)
//   141      sweep step number (setOscFreq stores 0)
//   142/143  start frequency word, low and high half
//   144/145  frequency step word, low and high half

#include <cmath>

#include "asm/asm_commands.hpp"
#include "builtins/custom_functions.hpp"
#include "builtins/node_value_words.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/resources.hpp"
#include "nodes/node_map.hpp"

namespace tarvek {

namespace {

const AsmRegister r0(0);

constexpr std::uint32_t kOscillator = 140;
constexpr std::uint32_t kSweepStep = 141;
constexpr int kStartLow = 142;
constexpr int kStartHigh = 143;
constexpr int kStepLow = 144;
constexpr int kStepHigh = 145;
// The cycles the instrument needs to take the mailbox.
constexpr int kMailboxWaitCycles = 10;
// The largest start or step frequency of a sweep, in Hz.
constexpr double kMaxSweepFrequency = 1e9;

CustomFunctionsValueException invalidArgument(const std::string& name, int argument) {
    // The index names the oscillator argument whatever the message says.
    return CustomFunctionsValueException(
        ErrorMessages::format(ErrorMessageT::MSG_110, argument, name), 0);
}

// Steps common to the three built-ins: the argument count (68), that the
// compile-time arguments are compile-time values (`wrongKinds`), and the
// oscillator number within the core's oscillators (110 naming argument 0).
// Returns the oscillator number.
std::int32_t checkOscillatorCall(const CustomFunctions& functions, const std::string& name,
                                 const CustomFunctions::Args& args, std::size_t count,
                                 ErrorMessageT wrongKinds, std::size_t compileTimeArguments) {
    if (args.size() != count) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_68, name, count, args.size()));
    }
    for (std::size_t i = 0; i < compileTimeArguments; ++i) {
        if (!isCompileTime(args[i])) {
            throw CustomFunctionsException(ErrorMessages::format(wrongKinds, name));
        }
    }
    const double oscillator = args[0].value.toDouble();
    const double last = functions.deviceConstants().oscillatorCount - 1;
    // A fraction within the range is truncated; NaN is refused.
    if (!(oscillator >= 0 && oscillator <= last)) {
        throw invalidArgument(name, 0);
    }
    return static_cast<std::int32_t>(oscillator);
}

// The frequency word of argument `argument` at the sample clock.
std::uint64_t frequencyWord(const CustomFunctions& functions, const std::string& name,
                            const CustomFunctions::Args& args, int argument) {
    try {
        return static_cast<std::uint64_t>(
            NodeMap::toFrequency(args[argument].value.toDouble(), functions.getSampleClock()));
    } catch (const NodeValueException& e) {
        throw CustomFunctionsValueException(
            ErrorMessages::format(ErrorMessageT::MSG_110, argument, name) + ": " + e.what(),
            argument);
    }
}

}  // namespace

CustomFunctions::Result CustomFunctions::writeLS64bit(unsigned long long value, int lowAddress,
                                                      int highAddress, Result results,
                                                      std::shared_ptr<Resources> scope) {
    const AsmRegister reg(scope->getRegisterNumber());
    results->asmList.append(asmCommands->addi(reg, r0, lowHalf(value)));
    results->addAssembler(asmCommands->suser(reg, static_cast<std::uint32_t>(lowAddress)));
    results->asmList.append(asmCommands->addi(reg, r0, highHalf(value)));
    results->addAssembler(asmCommands->suser(reg, static_cast<std::uint32_t>(highAddress)));
    return results;
}

namespace {

// The oscillator number goes last, then the wait; then the oscillator's
// frequency node is recorded. Returns the register holding the number.
AsmRegister finishOscillatorCall(CustomFunctions& functions, std::int32_t oscillator,
                                 const CustomFunctions::Result& results,
                                 const std::shared_ptr<Resources>& scope) {
    const AsmRegister reg(scope->getRegisterNumber());
    results->asmList.append(functions.asmCommands->addi(reg, r0, oscillator));
    results->addAssembler(functions.asmCommands->suser(reg, kOscillator));
    functions.addWaitCycles(kMailboxWaitCycles, results, scope);

    const AWGCompilerConfig& config = functions.config;
    const std::string channel = std::to_string(config.awgIndex);
    const std::string number = std::to_string(oscillator);
    std::string path;
    switch (config.deviceType) {
        case AwgDeviceType::vardel_qa:
            path = "qachannels/" + channel + "/oscs/" + number + "/freq";
            break;
        case AwgDeviceType::vardel_sg:
        case AwgDeviceType::vardel_qc_sg:
            path = "sgchannels/" + channel + "/oscs/" + number + "/freq";
            break;
        default:
            path = "oscs/" + number + "/freq";
            break;
    }
    functions.addNodeAccess(functions.lookupNode(path), AccessMode::Custom);
    return reg;
}

}  // namespace

CustomFunctions::Result CustomFunctions::setOscFreq(const Args& args,
                                                    std::shared_ptr<Resources> scope) {
    const std::string name = "setOscFreq";
    const std::int32_t oscillator =
        checkOscillatorCall(*this, name, args, 2, ErrorMessageT::MSG_63, 2);
    const std::uint64_t word = frequencyWord(*this, name, args, 1);

    auto results = std::make_shared<EvalResults>(VarType::Void);
    const AsmRegister step(scope->getRegisterNumber());
    results->asmList.append(asmCommands->addi(step, r0, 0));
    results->addAssembler(asmCommands->suser(step, kSweepStep));
    writeLS64bit(word, kStartLow, kStartHigh, results, scope);
    finishOscillatorCall(*this, oscillator, results, scope);
    return results;
}

CustomFunctions::Result CustomFunctions::configFreqSweep(const Args& args,
                                                         std::shared_ptr<Resources> scope) {
    const std::string name = "configFreqSweep";
    const std::int32_t oscillator =
        checkOscillatorCall(*this, name, args, 3, ErrorMessageT::MSG_65, 3);
    // Also true for NaN, which the frequency word refuses.
    const auto withinSweep = [](double hertz) { return !(std::fabs(hertz) > kMaxSweepFrequency); };
    if (!withinSweep(args[1].value.toDouble())) {
        throw invalidArgument(name, 1);
    }
    if (!withinSweep(args[2].value.toDouble())) {
        throw invalidArgument(name, 2);
    }
    const std::uint64_t start = frequencyWord(*this, name, args, 1);
    const std::uint64_t step = frequencyWord(*this, name, args, 2);

    auto results = std::make_shared<EvalResults>(VarType::Void);
    writeLS64bit(start, kStartLow, kStartHigh, results, scope);
    writeLS64bit(step, kStepLow, kStepHigh, results, scope);
    finishOscillatorCall(*this, oscillator, results, scope);
    return results;
}

CustomFunctions::Result CustomFunctions::setSweepStep(const Args& args,
                                                      std::shared_ptr<Resources> scope) {
    const std::string name = "setSweepStep";
    const std::int32_t oscillator =
        checkOscillatorCall(*this, name, args, 2, ErrorMessageT::MSG_64, 1);
    const EvalResultValue& step = args[1];

    auto results = std::make_shared<EvalResults>(VarType::Void);
    if (step.type == VarType::Var) {
        results->addAssembler(asmCommands->suser(step.reg, kSweepStep));
    } else if (isCompileTime(step)) {
        // A step number is a count from 0; one that has no 32-bit value
        // (NaN, 2^31 and more) is refused like a negative one.
        const double number = step.value.toDouble();
        if (!(number >= 0 && number < 2147483648.0)) {
            throw invalidArgument(name, 1);
        }
        const AsmRegister reg(scope->getRegisterNumber());
        results->asmList.append(asmCommands->addi(reg, r0, static_cast<std::int32_t>(number)));
        results->addAssembler(asmCommands->suser(reg, kSweepStep));
    } else {
        // A text or a waveform is no step number; storing nothing would
        // leave the previous step in the mailbox.
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_64, name));
    }
    const AsmRegister oscillatorReg = finishOscillatorCall(*this, oscillator, results, scope);
    results->setValue(VarType::Var, oscillatorReg.index);
    return results;
}

}  // namespace tarvek
