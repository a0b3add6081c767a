#include "waveform/sample_words.hpp"

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops below convert eight samples per step with SSE2 (part of every
// x86-64 processor) and finish the tail with the scalar forms of the header,
// which compute the same words (the tests compare the two on every rounding
// boundary).

namespace tarvek::util::wave {
namespace {

std::atomic<detail::VectorKernels> allowedKernels{detail::VectorKernels::sse2};

bool allowed(detail::VectorKernels level) {
    return allowedKernels.load(std::memory_order_relaxed) == level;
}

#if defined(__SSE2__)

// Two samples rounded as in detail::scaleAndRound, as two int32 in the low
// half of the result. Adding the largest double below one half, with the
// sign of the value, and truncating rounds halves away from zero and nothing
// else (adding 0.5 itself would carry 0.49999999999999994 up to 1).
inline __m128i roundPair(const double* p, __m128d scale) {
    const __m128d signBit = _mm_set1_pd(-0.0);
    const __m128d almostHalf = _mm_set1_pd(0.49999999999999994);
    __m128d x = _mm_loadu_pd(p);
    x = _mm_and_pd(x, _mm_cmpord_pd(x, x));  // NaN -> 0
    x = _mm_min_pd(x, _mm_set1_pd(1.0));
    x = _mm_max_pd(x, _mm_set1_pd(-1.0));
    const __m128d scaled = _mm_mul_pd(x, scale);
    const __m128d bias = _mm_or_pd(almostHalf, _mm_and_pd(scaled, signBit));
    return _mm_cvttpd_epi32(_mm_add_pd(scaled, bias));
}

// Eight rounded samples as eight int16 lanes (|value| <= 32767, so the
// saturating pack is exact).
inline __m128i roundEight(const double* p, __m128d scale) {
    const __m128i a = _mm_unpacklo_epi64(roundPair(p, scale), roundPair(p + 2, scale));
    const __m128i b = _mm_unpacklo_epi64(roundPair(p + 4, scale), roundPair(p + 6, scale));
    return _mm_packs_epi32(a, b);
}

inline __m128i loadMarkers(const std::uint8_t* m, int mask) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m));
    return _mm_and_si128(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_set1_epi16(mask));
}

inline void store(std::uint16_t* out, __m128i words) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
}

#endif

}  // namespace

void detail::setVectorKernels(VectorKernels kernels) {
    allowedKernels.store(kernels, std::memory_order_relaxed);
}

void toWords14(const double* samples, const std::uint8_t* marker, std::uint16_t* out,
               std::size_t count) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd(8191.0);
    for (const bool on = allowed(detail::VectorKernels::sse2); on && k + 8 <= count; k += 8) {
        const __m128i value = _mm_slli_epi16(roundEight(samples + k, scale), 2);
        store(out + k, _mm_or_si128(value, loadMarkers(marker + k, 3)));
    }
#endif
    for (; k < count; ++k) {
        out[k] = double2awg(samples[k], marker[k]);
    }
}

void toWords15(const double* samples, const std::uint8_t* marker, std::uint16_t* out,
               std::size_t count) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd(16383.0);
    for (const bool on = allowed(detail::VectorKernels::sse2); on && k + 8 <= count; k += 8) {
        const __m128i value = _mm_slli_epi16(roundEight(samples + k, scale), 1);
        store(out + k, _mm_or_si128(value, loadMarkers(marker + k, 1)));
    }
#endif
    for (; k < count; ++k) {
        out[k] = double2awg1m(samples[k], marker[k]);
    }
}

void toWords16(const double* samples, std::uint16_t* out, std::size_t count) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd(32767.0);
    for (const bool on = allowed(detail::VectorKernels::sse2); on && k + 8 <= count; k += 8) {
        store(out + k, roundEight(samples + k, scale));
    }
#endif
    for (; k < count; ++k) {
        out[k] = double2awg16(samples[k]);
    }
}

}  // namespace tarvek::util::wave
