/*
 * Creates the buffers for samples and markers, reserving the full capacity first and hinting at
 * huge pages before any element is written, because memory is usually backed by pages on first
 * touch. One variant returns the reserved buffer empty for appending, the filled ones resize
 * within the reservation and so don't reallocate.
 */
#include "wavegen/sample_buffer.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvek::wavegen {
namespace {

constexpr std::size_t kHugePage = std::size_t{1} << 21;
constexpr std::size_t kAdviseFrom = std::size_t{4} << 20;

// Advises huge pages for the whole 2 MiB pages inside [data, data + bytes).
// Only a hint: where the kernel declines, nothing changes.
void adviseHugePages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kAdviseFrom) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down, so memory outside the buffer is never advised. A 4
    // MiB buffer starting at 3 MiB ends at 7 MiB and gets only the page from 4 to 6 MiB.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    const std::uintptr_t last = (begin + bytes) & ~std::uintptr_t{kHugePage - 1};
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

template <typename T>
SampleVector<T> reserved(std::size_t count) {
    SampleVector<T> buffer;
    buffer.reserve(count);
    adviseHugePages(buffer.data(), count * sizeof(T));
    return buffer;
}

}  // namespace

SampleVector<double> sampleBuffer(std::size_t count) {
    return reserved<double>(count);
}

SampleVector<double> filledSamples(std::size_t count, double value) {
    SampleVector<double> buffer = reserved<double>(count);
    buffer.resize(count, value);
    return buffer;
}

SampleVector<std::uint8_t> filledMarkers(std::size_t count, std::uint8_t value) {
    SampleVector<std::uint8_t> buffer = reserved<std::uint8_t>(count);
    buffer.resize(count, value);
    return buffer;
}

}  // namespace tarvek::wavegen
