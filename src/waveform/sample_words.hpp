#pragma once

// The sequencer's 16-bit sample words and their three layouts:
//   14+2: value in bits 15-2 (scale 8191), marker bits 1 and 0 in bits 1-0
//   15+1: value in bits 15-1 (scale 16383), marker bit 0 in bit 0
//   16:   value in bits 15-0 (scale 32767), no markers
// Values are clamped to [-1, 1], scaled and rounded half away from zero. A
// NaN sample becomes the value 0 (its marker bits are kept).

#include <cstddef>
#include <cstdint>

namespace tarvek::util::wave {

namespace detail {

// round(clamp(value, -1, 1) * scale), halves away from zero. Written without
// calls or data-dependent branches so that loops over it vectorise.
inline std::int32_t scaleAndRound(double value, double scale) {
    double v = value == value ? value : 0.0;  // NaN -> 0
    v = v > 1.0 ? 1.0 : v;
    v = v < -1.0 ? -1.0 : v;
    const double scaled = v * scale;  // |scaled| <= 32767: the cast is exact
    const auto truncated = static_cast<std::int32_t>(scaled);
    const double fraction = scaled - truncated;  // exact
    return truncated + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
}

// Whether the whole-buffer forms use their SSE2 loops (the default) or the
// scalar forms alone; tests switch to cover both paths.
enum class VectorKernels { sse2, scalar };
void setVectorKernels(VectorKernels kernels);

}  // namespace detail

inline std::uint16_t double2awg(double value, unsigned marker) {
    const auto r = static_cast<std::uint32_t>(detail::scaleAndRound(value, 8191.0));
    return static_cast<std::uint16_t>(r * 4u + (marker & 3u));
}

inline std::uint16_t double2awg1m(double value, unsigned marker) {
    const auto r = static_cast<std::uint32_t>(detail::scaleAndRound(value, 16383.0));
    return static_cast<std::uint16_t>(r * 2u + (marker & 1u));
}

inline std::uint16_t double2awg16(double value) {
    return static_cast<std::uint16_t>(detail::scaleAndRound(value, 32767.0));
}

// Value of a 14+2 word: the word with its marker bits cleared, read as a signed
// 16-bit number over 32767 (full scale reads back as 32764 / 32767).
inline double awg2double(std::uint16_t word) {
    return static_cast<std::int16_t>(word & 0xFFFCu) / 32767.0;
}

inline unsigned awg2marker(std::uint16_t word) {
    return word & 3u;
}

// Value of a 16-bit sample given shifted left by 2 in a wider word.
inline double awg2double16(std::uint32_t word) {
    return static_cast<std::int16_t>((word >> 2) & 0xFFFFu) / 32767.0;
}

// Whole-buffer forms: out[k] is the word of samples[k] (and marker[k]).
void toWords14(const double* samples, const std::uint8_t* marker, std::uint16_t* out,
               std::size_t count);
void toWords15(const double* samples, const std::uint8_t* marker, std::uint16_t* out,
               std::size_t count);
void toWords16(const double* samples, std::uint16_t* out, std::size_t count);

}  // namespace tarvek::util::wave
