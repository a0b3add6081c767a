#pragma once

#include <cstdint>

namespace tarvek {

// Format of the waveform words in the image. Only quensa selects the Quensa
// words; every other value gives Baltor words.
enum class SampleFormat : std::uint32_t {
    baltor = 0,     // baltor and fendral
    quensa = 1,     // quensa and the signal-generator, lock-in and later kinds
    vardel_qa = 2,  // vardel_qa: Baltor words
};

}  // namespace tarvek
