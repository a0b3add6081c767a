#include "wavegen/vector_math.hpp"

#include <cmath>

#if defined(__x86_64__) && defined(__linux__)
#include <immintrin.h>
#define TARVEK_VECTOR_MATH 1
#endif

namespace tarvek::wavegen {
namespace {

void applyScalar(MathFunction f, double* values, std::size_t count) {
    switch (f) {
        case MathFunction::sin:
            for (std::size_t i = 0; i < count; ++i) {
                values[i] = std::sin(values[i]);
            }
            break;
        case MathFunction::cos:
            for (std::size_t i = 0; i < count; ++i) {
                values[i] = std::cos(values[i]);
            }
            break;
        case MathFunction::exp:
            for (std::size_t i = 0; i < count; ++i) {
                values[i] = std::exp(values[i]);
            }
            break;
    }
}

}  // namespace
}  // namespace tarvek::wavegen

#ifdef TARVEK_VECTOR_MATH

// The AVX2 forms of the C library's vector math (libmvec).
extern "C" {
__attribute__((target("avx2"))) __m256d _ZGVdN4v_sin(__m256d);
__attribute__((target("avx2"))) __m256d _ZGVdN4v_cos(__m256d);
__attribute__((target("avx2"))) __m256d _ZGVdN4v_exp(__m256d);
}

namespace tarvek::wavegen {
namespace {

// exp of anything below this is +0 in double precision (it is below half
// the smallest subnormal number). The vector exp takes a slow path for
// every lane that underflows, which the tails of a narrow Gaussian hit by
// the million: such lanes are 0 without it.
constexpr double kExpIsZeroBelow = -746.0;

__attribute__((target("avx2"))) __m256d expFour(__m256d x) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d underflows = _mm256_cmp_pd(x, _mm256_set1_pd(kExpIsZeroBelow), _CMP_LT_OQ);
    const int lanes = _mm256_movemask_pd(underflows);
    if (lanes == 0) {
        return _ZGVdN4v_exp(x);
    }
    if (lanes == 0xF) {
        return zero;
    }
    return _mm256_blendv_pd(_ZGVdN4v_exp(_mm256_blendv_pd(x, zero, underflows)), zero, underflows);
}

__attribute__((target("avx2"))) __m256d applyFour(MathFunction f, __m256d x) {
    switch (f) {
        case MathFunction::sin:
            return _ZGVdN4v_sin(x);
        case MathFunction::cos:
            return _ZGVdN4v_cos(x);
        case MathFunction::exp:
            break;
    }
    return expFour(x);
}

__attribute__((target("avx2"))) void applyAvx2(MathFunction f, double* values, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        _mm256_storeu_pd(values + i, applyFour(f, _mm256_loadu_pd(values + i)));
    }
    if (i < count) {
        // The last one to three values go through the same vector form.
        double tail[4] = {0.0, 0.0, 0.0, 0.0};
        const std::size_t rest = count - i;
        for (std::size_t k = 0; k < rest; ++k) {
            tail[k] = values[i + k];
        }
        _mm256_storeu_pd(tail, applyFour(f, _mm256_loadu_pd(tail)));
        for (std::size_t k = 0; k < rest; ++k) {
            values[i + k] = tail[k];
        }
    }
}

bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

}  // namespace

void applyInPlace(MathFunction f, double* values, std::size_t count) {
    if (hasAvx2()) {
        applyAvx2(f, values, count);
    } else {
        applyScalar(f, values, count);
    }
}

}  // namespace tarvek::wavegen

#else

namespace tarvek::wavegen {

void applyInPlace(MathFunction f, double* values, std::size_t count) {
    applyScalar(f, values, count);
}

}  // namespace tarvek::wavegen

#endif
