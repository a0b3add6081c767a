// Built-ins around the waveform functions:
//
//   generate(function, arguments...)  every kind: runs the waveform function
//       named by the string `function` with compile-time arguments and gives
//       the waveform as a wave value. Calls of names that no other built-in
//       serves end here too.
//   randomSeed()  all but vardel_qa: reseeds the compilation's random engine,
//       from which the random waveform functions draw, from the operating
//       system's random source.

#include <algorithm>
#include <stdexcept>

#include "builtins/custom_functions.hpp"
#include "builtins/random_seed.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/global_resources.hpp"
#include "lowering/resources.hpp"
#include "wavegen/waveform_generator.hpp"
#include "lowering/waveform_generator_exception.hpp"

namespace tarvek {

namespace {

// The value of a waveform function called with a parameter of a user
// function whose body is checked at its definition: a wave of subtype arg
// without a name; no waveform is made.
CustomFunctions::Result parameterWave() {
    auto results = std::make_shared<EvalResults>();
    results->setValue(VarType::Wave, VarSubType::Arg, Value(std::string()));
    return results;
}

}  // namespace

CustomFunctions::Result CustomFunctions::generate(const Args& args, std::shared_ptr<Resources>) {
    if (args.empty() || args[0].type != VarType::String) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_102]);
    }
    if (args[0].subType == VarSubType::Arg) {
        return parameterWave();
    }
    const std::string function = args[0].value.toString();
    if (args.size() == 1) {
        throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_97, function));
    }
    std::vector<Value> values;
    values.reserve(args.size() - 1);
    for (auto arg = args.begin() + 1; arg != args.end(); ++arg) {
        if (arg->type == VarType::Var) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_103, function));
        }
        if (arg->subType == VarSubType::Arg) {
            return parameterWave();
        }
        // The result of a call without value (a play, a void function) has
        // nothing for the waveform function to read.
        if (arg->value.type == Value::Type::Unspecified) {
            throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::MSG_74, function));
        }
        values.push_back(arg->value);
    }
    try {
        return waveformGenerator->eval(function, values);
    } catch (const WaveformGeneratorValueException& e) {
        // The waveform functions count their arguments from 1, which is the
        // position among these arguments, the function name being 0.
        throw CustomFunctionsValueException(
            e.what(), std::min<std::uint64_t>(e.argumentIndex, args.size() - 1));
    } catch (const WaveformGeneratorException& e) {
        throw CustomFunctionsException(e.what());
    }
}

CustomFunctions::Result CustomFunctions::randomSeed(const Args& args,
                                                    std::shared_ptr<Resources> scope) {
    if (!args.empty()) {
        throw CustomFunctionsException(
            ErrorMessages::format(ErrorMessageT::MSG_169, "randomSeed", 0, args.size()));
    }
    if (!scope) {
        throw std::invalid_argument("randomSeed needs the scope of the call");
    }
    seedRandom(scope->globalResources().random);
    return std::make_shared<EvalResults>();
}

}  // namespace tarvek
