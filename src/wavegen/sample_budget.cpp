#include "wavegen/sample_budget.hpp"

#include "lowering/waveform_generator_exception.hpp"

namespace tarvek {

void checkSampleBudget(std::uint64_t entries, const std::string& function,
                       std::uint64_t argumentIndex) {
    if (entries > kMaxGeneratedSamples) {
        throw WaveformGeneratorValueException(
            "function '" + function + "' would generate " + std::to_string(entries) +
                " samples, more than the limit of " + std::to_string(kMaxGeneratedSamples) +
                " samples per waveform",
            argumentIndex);
    }
}

}  // namespace tarvek
