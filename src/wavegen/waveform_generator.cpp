/*
 * Resolves a waveform function name to a member function and turns the signal it computes into a
 * registered waveform. The constructor fills the name maps; a call looks the name up there, asks
 * the shared waveform table for an equal earlier call, and runs the member only when there is
 * none. The use counts raised on the way, on a reused result and on the inputs, tell later element
 * assignments whether a waveform must be copied first. An evaluation is the same call wrapped as a
 * wave value.
 */
#include "wavegen/waveform_generator.hpp"

#include <climits>
#include <new>
#include <utility>

#include "foundation/error_messages.hpp"
#include "waveform/compilation_memory.hpp"

namespace tarvek {

// A null engine is replaced by a private one with the fixed default seed, so random waveforms stay
// reproducible from run to run.
WaveformGenerator::WaveformGenerator(std::shared_ptr<WavetableFront> wavetable_,
                                     const WarningCallback& warningCallback_,
                                     std::shared_ptr<std::mt19937_64> random_)
    : wavetable(std::move(wavetable_)),
      warningCallback(warningCallback_),
      random(random_ ? std::move(random_) : std::make_shared<std::mt19937_64>(5489)) {
    using Member = Signal (WaveformGenerator::*)(const Arguments&);
    // Built once and shared by all generators, which works because it holds member pointers and no
    // object. The language name can differ from the member's, as "sine" and sin do.
    static const std::pair<const char*, Member> table[] = {
        {"zeros", &WaveformGenerator::zeros},
        {"ones", &WaveformGenerator::ones},
        {"sine", &WaveformGenerator::sin},
        {"cosine", &WaveformGenerator::cos},
        {"sinc", &WaveformGenerator::sinc},
        {"ramp", &WaveformGenerator::ramp},
        {"sawtooth", &WaveformGenerator::sawtooth},
        {"triangle", &WaveformGenerator::triangle},
        {"gauss", &WaveformGenerator::gauss},
        {"drag", &WaveformGenerator::drag},
        {"blackman", &WaveformGenerator::blackman},
        {"hamming", &WaveformGenerator::hamming},
        {"hann", &WaveformGenerator::hann},
        {"rect", &WaveformGenerator::rect},
        {"chirp", &WaveformGenerator::chirp},
        {"rrc", &WaveformGenerator::rrc},
        {"mask", &WaveformGenerator::mask},
        {"marker", &WaveformGenerator::marker},
        {"rand", &WaveformGenerator::rand},
        {"randomGauss", &WaveformGenerator::randomGauss},
        {"randomUniform", &WaveformGenerator::randomUniform},
        {"lfsrGaloisMarker", &WaveformGenerator::lfsrGaloisMarker},
        {"vect", &WaveformGenerator::vect},
        {"placeholder", &WaveformGenerator::placeholder},
        {"join", &WaveformGenerator::join},
        {"add", &WaveformGenerator::add},
        {"interleave", &WaveformGenerator::interleave},
        {"scale", &WaveformGenerator::scale},
        {"multiply", &WaveformGenerator::multiply},
        {"cut", &WaveformGenerator::cut},
        {"flip", &WaveformGenerator::flip},
        {"filter", &WaveformGenerator::filter},
        {"circshift", &WaveformGenerator::circshift},
    };
    functions.reserve(std::size(table));
    for (const auto& [name, member] : table) {
        // The stored callable keeps a raw this pointer, which stays valid because the class cannot
        // be copied or moved. The init-capture makes an ordinary variable of the structured
        // binding, which C++17 does not let a lambda capture by name.
        functions.emplace(
            name, [this, member = member](const Arguments& args) { return (this->*member)(args); });
    }
    // These names are in the function table too; an entry here only adds the warning and the
    // suggested replacement.
    deprecatedFunctions = {{"mask", "marker"}, {"rand", "randomGauss"}};
    uncachedFunctions = {"rand", "randomGauss", "randomUniform", "placeholder"};
}

void WaveformGenerator::chargeWork(std::uint64_t operations, const std::string& function,
                                   const char* unit) {
    // Comparing with what is left, instead of adding first, cannot overflow however large the
    // count is. With 10 left, 10 operations pass and 11 throw, and a refused request leaves the
    // total unchanged.
    const std::uint64_t left = kMaxWaveformWork - workDone_;
    if (operations > left) {
        throw WaveformGeneratorValueException(
            "function '" + function + "' would take " + std::to_string(operations) + " " + unit +
                ", more than the " + std::to_string(left) + " left of the limit of " +
                std::to_string(kMaxWaveformWork) + " for the waveform functions of a program",
            0);
    }
    workDone_ += operations;
}

void WaveformGenerator::warn(const std::string& text) const {
    if (warningCallback) {
        warningCallback(text);
    }
}

bool WaveformGenerator::functionExists(const std::string& name) const {
    return functions.count(name) != 0 || deprecatedFunctions.count(name) != 0;
}

std::shared_ptr<WaveformFront> WaveformGenerator::call(const std::string& name,
                                                       const Arguments& args) {
    // The warning comes before the cache is asked, so a repeated call of a deprecated name warns
    // again.
    if (const auto deprecated = deprecatedFunctions.find(name);
        deprecated != deprecatedFunctions.end()) {
        warn(ErrorMessages::format(ErrorMessageT::MSG_55, name, deprecated->second));
    }
    const auto function = functions.find(name);
    if (function == functions.end()) {
        throw WaveformGeneratorValueException(ErrorMessages::format(ErrorMessageT::MSG_218, name),
                                              0);
    }
    const Generator generator = function->second;
    return getOrCreateWaveform(name, args, generator);
}

std::shared_ptr<EvalResults> WaveformGenerator::eval(const std::string& name,
                                                     const Arguments& args) {
    auto waveform = call(name, args);
    // One per generator call: in the compilation's memory, like the waveform.
    auto results = makeCompilationShared<EvalResults>();
    // The name has to be read before the next statement moves the pointer away.
    results->setValue(VarType::Wave, Value(waveform->name));
    results->waveform = std::move(waveform);
    return results;
}

std::shared_ptr<WaveformFront> WaveformGenerator::getOrCreateWaveform(const std::string& name,
                                                                      const Arguments& args,
                                                                      const Generator& generator) {
    std::shared_ptr<WaveformFront> result;
    if (uncachedFunctions.count(name) == 0) {
        if (auto existing = wavetable->getWaveformByFunDescr(name, args)) {
            // The count stops at the largest value, since going past it would be signed overflow.
            if (existing->useCount < INT32_MAX) {
                ++existing->useCount;
            }
            result = std::move(existing);
        }
    }
    if (!result) {
        // The signal is complete before registration starts, so a generator that throws leaves the
        // table as it was. Exceptions other than exhausted memory pass through unchanged.
        try {
            result = wavetable->newWaveform(generator(args), name, args);
        } catch (const std::bad_alloc&) {
            throw WaveformGeneratorException("out of memory while generating the waveform of '" +
                                             name + "'");
        }
    }
    // Runs for a reused result as well as for a new one.
    holdInputs(args, *result);
    return result;
}

void WaveformGenerator::holdInputs(const Arguments& args, const WaveformFront& result) {
    // The result is found again by the names of its input waveforms: an
    // input changed in place afterwards would keep its name and hand out the
    // result made of its old samples. Held once more, an input is copied
    // under a new name before an element assignment changes it.
    for (const Value& arg : args) {
        if (arg.type != Value::Type::String) {
            continue;
        }
        const auto input = wavetable->getWaveformByName(arg.toString());
        // An input named twice, as in add(w, w), is raised by two.
        if (input && input.get() != &result && input->useCount < INT32_MAX) {
            ++input->useCount;
        }
    }
}

void WaveformGenerator::createDummyWaveform(int length) {
    const auto wave = call("zeros", {Value(std::int32_t{length})});
    // The call goes through the cache, so dummies of equal length share one waveform and one mark.
    if (const auto registered = wavetable->getWaveformByName(wave->name)) {
        registered->load = true;
    }
}

}  // namespace tarvek
