#pragma once

// The bytes of samples the waveforms of one compilation may hold: every
// waveform a program generates, copies or reads stays in the front-end table
// until the compilation ends, so without a bound a few lines could take all
// the memory of the process that compiles. One waveform may hold no more than
// the largest image of the target kind carries, nor more than
// kMaxWaveformSampleBytes; all of them together no more than
// kMaxProgramSampleBytes. Bytes count as the compiler holds the samples
// (kSampleEntryBytes per entry); the image bound counts two bytes, the
// smallest sample word of any kind, per entry.
//
// The waveform functions ask before they allocate (entriesAllowed); the
// table charges what it registers.

#include <cstdint>
#include <optional>
#include <string>

#include "device/awg_device_type.hpp"
#include "foundation/compiler_limits.hpp"

namespace tarvek {

class SampleBudget {
  public:
    // The bounds of `kind`: the compiler's own, and the largest image of the
    // kind for one waveform.
    explicit SampleBudget(AwgDeviceType kind);
    // Explicit bounds in bytes as the compiler holds samples.
    SampleBudget(std::uint64_t waveformBytes, std::uint64_t programBytes);

    // Entries one waveform may hold.
    std::uint64_t waveformEntries() const { return waveformBytes_ / kSampleEntryBytes; }
    // Entries the program may still add.
    std::uint64_t remainingEntries() const {
        return (programBytes_ - usedBytes_) / kSampleEntryBytes;
    }
    std::uint64_t usedBytes() const { return usedBytes_; }
    std::uint64_t programBytes() const { return programBytes_; }

    // Empty when a waveform of `entries` entries fits both bounds; else why
    // not, for a message that begins with what asked for them ("function
    // 'ones' would generate").
    std::optional<std::string> refusal(std::uint64_t entries) const;
    // Records a waveform of `entries` entries the table now holds; the
    // refusal, and nothing recorded, when it does not fit.
    std::optional<std::string> charge(std::uint64_t entries);

  private:
    std::uint64_t waveformBytes_;
    std::uint64_t programBytes_;
    std::uint64_t usedBytes_ = 0;
};

}  // namespace tarvek
