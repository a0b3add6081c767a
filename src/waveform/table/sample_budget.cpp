/*
 * Tests a waveform's entry count against a limit per waveform and one for the whole program. The
 * device kind sets the first limit, in bytes. Each accepted charge shrinks what later calls may
 * take.
 */
#include "waveform/table/sample_budget.hpp"

#include <algorithm>

#include "device/awg_device_props.hpp"
#include "foundation/compiler_limits.hpp"

namespace tarvek {

namespace {

// The smallest sample word of any kind: an image of `bytes` carries at most
// this many entries.
constexpr std::uint64_t kImageEntryBytes = 2;

std::uint64_t waveformBound(AwgDeviceType kind) {
    const std::uint64_t image = largestImageBytes(kind);
    // Without this exit, an image size of 0 would give a limit of 0 entries and refuse every
    // non-empty waveform.
    if (image == 0) {
        return kMaxWaveformSampleBytes;
    }
    const std::uint64_t imageEntries = image / kImageEntryBytes;
    // Converts image entries to bytes as held here: an image of 1000 bytes carries 500 entries, so
    // the limit is 500 * kSampleEntryBytes.
    return std::min(kMaxWaveformSampleBytes, imageEntries * kSampleEntryBytes);
}

}  // namespace

SampleBudget::SampleBudget(AwgDeviceType kind)
    : SampleBudget(waveformBound(kind), kMaxProgramSampleBytes) {}

SampleBudget::SampleBudget(std::uint64_t waveformBytes, std::uint64_t programBytes)
    : waveformBytes_(waveformBytes), programBytes_(programBytes) {}

std::optional<std::string> SampleBudget::refusal(std::uint64_t entries) const {
    if (entries > waveformEntries()) {
        return std::to_string(entries) + " samples, more than the limit of " +
               std::to_string(waveformEntries()) + " samples per waveform";
    }
    if (entries > remainingEntries()) {
        return std::to_string(entries) + " samples, more than the " +
               std::to_string(remainingEntries()) + " left of the limit of " +
               std::to_string(programBytes_ / kSampleEntryBytes) +
               " samples for all waveforms of a program";
    }
    return std::nullopt;
}

std::optional<std::string> SampleBudget::charge(std::uint64_t entries) {
    auto refused = refusal(entries);
    if (!refused) {
        // Cannot overflow or pass programBytes_, since refusal capped entries at the remaining
        // bytes divided by the entry size; remainingEntries needs that for its unsigned
        // subtraction.
        usedBytes_ += entries * kSampleEntryBytes;
    }
    return refused;
}

}  // namespace tarvek
