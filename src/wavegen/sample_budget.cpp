/*
 * Turns a budget's refusal of a result size into an exception that names the function and carries
 * the argument's position; without a refusal it simply returns.
 */
#include "wavegen/sample_budget.hpp"

#include "lowering/waveform_generator_exception.hpp"

namespace tarvek {

void checkSampleBudget(const SampleBudget& budget, std::uint64_t entries,
                       const std::string& function, std::uint64_t argumentIndex) {
    if (const auto refused = budget.refusal(entries)) {
        throw WaveformGeneratorValueException(
            "function '" + function + "' would generate " + *refused, argumentIndex);
    }
}

}  // namespace tarvek
