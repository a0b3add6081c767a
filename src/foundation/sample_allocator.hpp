#pragma once

// The allocator of sample buffers (the samples and marker bytes of
// waveforms, and the buffers their generation goes through). Inside a
// compilation a buffer below kLargeBufferBytes is a small piece of the
// compilation's block source (see SmallPieces), a larger one a block of it
// (as with LargeBufferAllocator); outside a compilation every buffer comes
// from the heap. A buffer knows where it came from (see BufferAllocator), so
// it goes back to the right place wherever and whenever it is freed, and it
// keeps the memory it lives in alive until then. The allocator itself
// has no state: vectors that use it copy, move and swap as with
// std::allocator.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "foundation/compiler_limits.hpp"
#include "foundation/large_buffer_allocator.hpp"

namespace tarvek {

template <class T>
using SampleAllocator = BufferAllocator<T, SmallBufferSource::AlwaysPieces>;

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
