#pragma once

// Buffers for the samples and marker bytes of generated waveforms. A large
// buffer asks the kernel for huge pages before it is first written, which
// makes filling it several times cheaper than faulting in 4 KiB pages one by
// one.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/sample_allocator.hpp"

namespace tarvek::wavegen {

// Empty, with room for `count` entries.
SampleVector<double> sampleBuffer(std::size_t count);
// `count` entries of `value`.
SampleVector<double> filledSamples(std::size_t count, double value);
SampleVector<std::uint8_t> filledMarkers(std::size_t count, std::uint8_t value);

}  // namespace tarvek::wavegen
