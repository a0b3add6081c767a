#include "waveform/sample_words.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The loops below convert eight samples per step with SSE2 (part of every
// x86-64 processor) and finish the tail with the scalar forms of the header,
// which compute the same words: clamp with NaN as 0, scale, truncate, then add
// or subtract one where the dropped fraction is at least one half.

namespace tarvek::util::wave {
namespace {

#if defined(__SSE2__)

// Two samples rounded as in detail::scaleAndRound, as two int32 in the low
// half of the result.
inline __m128i roundPair(const double* p, __m128d scale) {
    __m128d x = _mm_loadu_pd(p);
    x = _mm_and_pd(x, _mm_cmpord_pd(x, x));  // NaN -> 0
    x = _mm_min_pd(x, _mm_set1_pd(1.0));
    x = _mm_max_pd(x, _mm_set1_pd(-1.0));
    const __m128d scaled = _mm_mul_pd(x, scale);
    const __m128i truncated = _mm_cvttpd_epi32(scaled);
    const __m128d fraction = _mm_sub_pd(scaled, _mm_cvtepi32_pd(truncated));
    // 64-bit all-ones masks; keep their low 32-bit halves in lanes 0 and 1.
    const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(fraction, _mm_set1_pd(0.5))),
                                         _MM_SHUFFLE(3, 3, 2, 0));
    const __m128i down = _mm_shuffle_epi32(
        _mm_castpd_si128(_mm_cmple_pd(fraction, _mm_set1_pd(-0.5))), _MM_SHUFFLE(3, 3, 2, 0));
    return _mm_add_epi32(_mm_sub_epi32(truncated, up), down);  // mask -1: +1 / -1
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

void toWords14(const double* samples, const std::uint8_t* marker, std::uint16_t* out,
               std::size_t count) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd(8191.0);
    for (; k + 8 <= count; k += 8) {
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
    for (; k + 8 <= count; k += 8) {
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
    for (; k + 8 <= count; k += 8) {
        store(out + k, roundEight(samples + k, scale));
    }
#endif
    for (; k < count; ++k) {
        out[k] = double2awg16(samples[k]);
    }
}

}  // namespace tarvek::util::wave
