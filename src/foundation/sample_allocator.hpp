#pragma once

// The allocator of sample buffers (the samples and marker bytes of
// waveforms, and the buffers their generation goes through). Inside a
// compilation a buffer below kLargeBufferBytes is a small piece of the
// compilation's block source (see SmallPieces), a larger one a block of it
// (as with LargeBufferAllocator); outside a compilation every buffer comes
// from the heap. A buffer carries where it came from in a header in front of
// it, so it goes back to the right place wherever and whenever it is freed,
// and it keeps the memory it lives in alive until then. The allocator itself
// has no state: vectors that use it copy, move and swap as with
// std::allocator.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "foundation/compiler_limits.hpp"
#include "foundation/large_buffer_allocator.hpp"

namespace tarvek {

template <class T>
class SampleAllocator {
  public:
    static_assert(alignof(T) <= detail::kLargeBufferAlignment);

    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    SampleAllocator() noexcept = default;
    template <class U>
    SampleAllocator(const SampleAllocator<U>&) noexcept {}  // NOLINT: implicit

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBufferBytes) {
            return static_cast<T*>(detail::allocatePieceBuffer(bytes));
        }
        return static_cast<T*>(detail::allocateLargeBuffer(bytes));
    }

    void deallocate(T* buffer, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBufferBytes) {
            detail::deallocateSmallBuffer(buffer, bytes);
        } else {
            detail::deallocateLargeBuffer(buffer, bytes);
        }
    }

    friend bool operator==(const SampleAllocator&, const SampleAllocator&) noexcept { return true; }
};

// A buffer of samples or marker bytes.
template <class T>
using SampleVector = std::vector<T, SampleAllocator<T>>;

// Contents compared with a plain vector (tests and callers that build their
// expectations as one).
template <class T>
bool operator==(const SampleVector<T>& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A sample buffer holding a copy of `values`.
template <class T>
SampleVector<T> toSampleVector(const std::vector<T>& values) {
    return SampleVector<T>(values.begin(), values.end());
}

}  // namespace tarvek
