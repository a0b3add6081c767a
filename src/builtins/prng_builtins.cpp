// The sequencer's pseudo-random number generator, driven at run time
// through four addresses: the seed (116), the lower end of the output range
// (117), the number of values in the range (118) and the output (119).
//
//   setPRNGSeed(seed)            a var, or a constant seed 1..65535
//   setPRNGRange(lower, upper)   constants 0..65534, lower <= upper
//   getPRNGValue()               the generator's next value

#include <cmath>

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
using builtin_args::isRunTime;

const AsmRegister r0(0);
constexpr std::uint32_t kSeedAddress = 116;
constexpr std::uint32_t kRangeStartAddress = 117;
constexpr std::uint32_t kRangeSizeAddress = 118;
constexpr std::uint32_t kOutputAddress = 119;
constexpr double kMaxSeed = 65535;
constexpr std::int64_t kMaxRangeEnd = 65534;

const char* const kSeedRefusal = "setPRNGSeed expects a single const or var argument";

}  // namespace

CustomFunctions::Result CustomFunctions::setPRNGSeed(const Args& args,
                                                     std::shared_ptr<Resources> scope) {
    if (args.size() != 1) {
        throw CustomFunctionsException(kSeedRefusal);
    }
    auto results = std::make_shared<EvalResults>(VarType::Void);
    const EvalResultValue& seed = args[0];
    if (isRunTime(seed)) {
        results->addAssembler(asmCommands->suser(seed.reg, kSeedAddress));
        return results;
    }
    if (!isCompileTime(seed)) {
        throw CustomFunctionsException(kSeedRefusal);
    }
    if (builtin_args::isFormalParameter(seed)) {
        // A parameter checked at the function's definition stands for the
        // values of the calls, which are checked there.
        const AsmRegister reg = CallScope(scope, "setPRNGSeed").freshRegister();
        results->asmList.append(asmCommands->addi(reg, r0, 1));
        results->addAssembler(asmCommands->suser(reg, kSeedAddress));
        return results;
    }
    const double d = seed.value.toDouble();
    // A NaN is no seed either; it fails the first check.
    if (d < 0 || std::isnan(d)) {
        throw CustomFunctionsValueException(errMsg[ErrorMessageT::MSG_203], 0);
    }
    if (d > kMaxSeed) {
        throw CustomFunctionsValueException(errMsg[ErrorMessageT::MSG_205], 0);
    }
    // The seed is the value truncated toward zero: a fraction below 1 would
    // seed with 0, which the generator does not take.
    const auto whole =
        builtin_args::truncatedWithin(seed.value, 0, static_cast<std::int64_t>(kMaxSeed));
    if (!whole || *whole == 0) {
        throw CustomFunctionsValueException(errMsg[ErrorMessageT::MSG_204], 0);
    }
    const AsmRegister reg = CallScope(scope, "setPRNGSeed").freshRegister();
    results->asmList.append(asmCommands->addi(reg, r0, *whole));
    results->addAssembler(asmCommands->suser(reg, kSeedAddress));
    return results;
}

CustomFunctions::Result CustomFunctions::setPRNGRange(const Args& args,
                                                      std::shared_ptr<Resources> scope) {
    const std::string& refusal = errMsg[ErrorMessageT::MSG_206];
    if (args.size() != 2) {
        throw CustomFunctionsException(refusal);
    }
    auto results = std::make_shared<EvalResults>(VarType::Void);
    if (isRunTime(args[0]) || isRunTime(args[1])) {
        throw CustomFunctionsException(refusal);
    }
    const auto lower = builtin_args::truncatedWithin(args[0].value, 0, kMaxRangeEnd);
    const auto upper = builtin_args::truncatedWithin(args[1].value, 0, kMaxRangeEnd);
    if (!lower || !upper) {
        throw CustomFunctionsValueException(refusal, 0);
    }
    // A range of one value (lower equal to upper) is accepted.
    if (*lower > *upper) {
        throw CustomFunctionsException(refusal);
    }
    const AsmRegister reg = CallScope(scope, "setPRNGRange").freshRegister();
    results->asmList.append(asmCommands->addi(reg, r0, *lower));
    results->addAssembler(asmCommands->suser(reg, kRangeStartAddress));
    results->asmList.append(asmCommands->addi(reg, r0, *upper - *lower + 1));
    results->addAssembler(asmCommands->suser(reg, kRangeSizeAddress));
    return results;
}

CustomFunctions::Result CustomFunctions::getPRNGValue(const Args& args,
                                                      std::shared_ptr<Resources> scope) {
    if (!args.empty()) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_66, "getPRNGValue"));
    }
    const AsmRegister reg = CallScope(scope, "getPRNGValue").freshRegister();
    auto results = std::make_shared<EvalResults>();
    results->addAssembler(asmCommands->luser(reg, kOutputAddress));
    results->setValue(VarType::Var, reg.index);
    return results;
}

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"setPRNGSeed", "setPRNGSeed", &CustomFunctions::setPRNGSeed, sgKinds},
    {"getPRNGValue", "getPRNGValue", &CustomFunctions::getPRNGValue, sgKinds},
    {"setPRNGRange", "setPRNGRange", &CustomFunctions::setPRNGRange, sgKinds},
};

}  // namespace

std::span<const BuiltinRow> prngBuiltinRows() {
    return kRows;
}

}  // namespace tarvek
