/*
 * Converts double samples and marker bytes into 16-bit device words, and supplies the memory that
 * holds them. The constructors size the word buffer, whose allocator ends up in allocateBytes, and
 * then let a conversion routine fill it in one pass. Where marker bytes are used, their count is
 * checked before that pass. Placeholders convert nothing and make zero bytes on request.
 */
#include "waveform/raw_wave.hpp"

#include <cstdlib>
#include <new>
#include <span>

#include <boost/throw_exception.hpp>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "foundation/exception.hpp"
#include "waveform/sample_words.hpp"

namespace tarvek {
namespace {

void requireMarkers(std::span<const double> samples, std::span<const std::uint8_t> marker) {
    if (marker.size() < samples.size()) {
        BOOST_THROW_EXCEPTION(Exception(KQ_ERROR_INVALID_ARGUMENT,
                                        "waveform has " + std::to_string(samples.size()) +
                                            " samples but only " + std::to_string(marker.size()) +
                                            " marker bytes"));
    }
}

}  // namespace

namespace detail {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* allocateBytes(std::size_t bytes) {
    void* p = nullptr;
    if (bytes >= 2 * kHugePage) {
        // aligned_alloc wants a multiple of the alignment: 5 MiB is rounded up to 6 MiB.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        p = std::aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (p != nullptr) {
            madvise(p, rounded, MADV_HUGEPAGE);  // a hint; failure changes nothing
        }
#endif
    } else {
        // malloc(0) may return null, which the check below would take for exhausted memory.
        p = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void deallocateBytes(void* p) noexcept {
    std::free(p);
}

}  // namespace detail

const std::uint8_t* RawWavePlaceHolder::ptr() const {
    // Later calls keep the size, so pointers already handed out stay valid.
    zeros_.resize(bytes_);
    return zeros_.data();
}

RawWaveQuensa16::RawWaveQuensa16(std::span<const double> samples,
                                 std::span<const std::uint8_t> marker,
                                 const MarkerBitsPerChannel& markerBits) {
    unsigned used = 0;
    for (auto bits : markerBits) {
        // Channels with bits 1 and 2 combine to 3 and get 14+2 words; bits 4 and 8 are masked to
        // 0.
        used |= bits & 3u;
    }
    words_.resize(samples.size());
    // Returning before the marker check lets callers without marker bits pass an empty marker
    // span.
    if (used == 0) {
        util::wave::toWords16(samples.data(), words_.data(), samples.size());
        return;
    }
    requireMarkers(samples, marker);
    if (used == 1) {
        util::wave::toWords15(samples.data(), marker.data(), words_.data(), samples.size());
    } else {
        util::wave::toWords14(samples.data(), marker.data(), words_.data(), samples.size());
    }
}

RawWaveBaltor::RawWaveBaltor(std::span<const double> samples,
                             std::span<const std::uint8_t> marker) {
    requireMarkers(samples, marker);
    words_.resize(samples.size());
    util::wave::toWords14(samples.data(), marker.data(), words_.data(), samples.size());
}

}  // namespace tarvek
