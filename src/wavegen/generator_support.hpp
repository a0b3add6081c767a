#pragma once

// Small pieces the waveform functions share: argument labels, the
// argument-count messages and the one-pass filling of a one-channel result.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/error_messages.hpp"
#include "waveform/signal.hpp"
#include "wavegen/sample_buffer.hpp"
#include "wavegen/vector_math.hpp"
#include "lowering/waveform_generator_exception.hpp"

namespace tarvek::wavegen {

// "<position> (<name>)", the label of an argument in messages.
inline std::string label(std::size_t position, const char* name) {
    return std::to_string(position) + " (" + name + ")";
}

// Message 91: the function expects `expected` arguments.
template <typename Expected>
[[noreturn]] void refuseCount(const std::string& function, const Expected& expected,
                              std::size_t given) {
    throw WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::MSG_91, function, expected, given));
}

// Message 61: the function expects at least `least` arguments.
[[noreturn]] inline void refuseTooFew(const std::string& function, int least, std::size_t given) {
    throw WaveformGeneratorException(
        ErrorMessages::format(ErrorMessageT::MSG_61, function, least, given));
}

// Samples computed a block at a time, so that the mathematical function runs
// over many values at once while the block stays in the cache.
inline constexpr std::size_t kBlock = 512;

namespace detail {

inline Signal oneChannelOf(SampleVector<double> samples, std::uint64_t total) {
    samples.resize(total, 0.0);
    SampleVector<std::uint8_t> marker = filledMarkers(total, 0);
    return Signal(std::move(samples), std::move(marker), MarkerBitsPerChannel{0}, 1, false,
                  total);
}

}  // namespace detail

// One channel of `count` samples equal to `value`, each with marker byte
// `marker`, which is also the channel's marker bits.
inline Signal constantChannel(std::uint64_t count, double value, std::uint8_t marker) {
    return Signal(filledSamples(count, value), filledMarkers(count, marker),
                  MarkerBitsPerChannel{marker}, 1, false, count);
}

// One channel of `length` samples sample(0) ... sample(length - 1), then zeros
// up to `total` samples; every marker byte 0. The buffers are sized once and
// filled in one pass.
template <typename Sample>
Signal oneChannel(std::uint64_t length, std::uint64_t total, Sample&& sample) {
    SampleVector<double> samples = sampleBuffer(total);
    for (std::uint64_t i = 0; i < length; ++i) {
        samples.push_back(sample(i));
    }
    return detail::oneChannelOf(std::move(samples), total);
}

template <typename Sample>
Signal oneChannel(std::uint64_t length, Sample&& sample) {
    return oneChannel(length, length, std::forward<Sample>(sample));
}

// One channel of `length` samples finish(f(argument(i)), i), then zeros up to
// `total`; every marker byte 0.
template <typename Argument, typename Finish>
Signal mappedChannel(std::uint64_t length, std::uint64_t total, MathFunction f, Argument&& argument,
                     Finish&& finish) {
    SampleVector<double> samples = sampleBuffer(total);
    double block[kBlock];
    for (std::uint64_t start = 0; start < length; start += kBlock) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length - start));
        for (std::size_t j = 0; j < n; ++j) {
            block[j] = argument(start + j);
        }
        applyInPlace(f, block, n);
        for (std::size_t j = 0; j < n; ++j) {
            block[j] = finish(block[j], start + j);
        }
        samples.insert(samples.end(), block, block + n);
    }
    return detail::oneChannelOf(std::move(samples), total);
}

template <typename Argument, typename Finish>
Signal mappedChannel(std::uint64_t length, MathFunction f, Argument&& argument, Finish&& finish) {
    return mappedChannel(length, length, f, std::forward<Argument>(argument),
                         std::forward<Finish>(finish));
}

// As mappedChannel with two functions of two arguments per sample:
// finish(f(first(i)), g(second(i)), i).
template <typename First, typename Second, typename Finish>
Signal mappedChannel(std::uint64_t length, MathFunction f, First&& first, MathFunction g,
                     Second&& second, Finish&& finish) {
    SampleVector<double> samples = sampleBuffer(length);
    double a[kBlock];
    double b[kBlock];
    for (std::uint64_t start = 0; start < length; start += kBlock) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length - start));
        for (std::size_t j = 0; j < n; ++j) {
            a[j] = first(start + j);
            b[j] = second(start + j);
        }
        applyInPlace(f, a, n);
        applyInPlace(g, b, n);
        for (std::size_t j = 0; j < n; ++j) {
            a[j] = finish(a[j], b[j], start + j);
        }
        samples.insert(samples.end(), a, a + n);
    }
    return detail::oneChannelOf(std::move(samples), length);
}

}  // namespace tarvek::wavegen
