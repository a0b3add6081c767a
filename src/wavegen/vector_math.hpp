#pragma once

// Sine, cosine and exponential over blocks of doubles. Where the processor has
// AVX2 the C library's vector forms of these functions compute four values at
// once (each result within a few units in the last place of the scalar
// function's, and the same for the same input wherever it stands in a block);
// elsewhere the scalar functions run. Either way a result depends only on its
// input, so a waveform's samples never depend on its length.

#include <cstddef>

namespace tarvek::wavegen {

enum class MathFunction { sin, cos, exp };

// values[i] = f(values[i]) for i < count.
void applyInPlace(MathFunction f, double* values, std::size_t count);

}  // namespace tarvek::wavegen
