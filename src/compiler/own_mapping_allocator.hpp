#pragma once

// An allocator for the few large buffers a compilation hands over at its end
// (the listing's text), which live until the image is written. Up to
// kOwnMappingBytes a buffer is the compilation's memory (LargeBufferAllocator:
// a block of the block source's shared pieces, or the heap for a small one);
// a larger one is a mapping of its own in plain pages, which goes back to the
// system with the buffer. Neither stays in the C library's heap, where a
// block that size would split the room later blocks of the process could
// take, and the heap would keep that room resident between compilations. A
// buffer above the block source's largest class would be a huge-page mapping
// of its own: in plain pages, a text reserved larger than it is filled makes
// only its written pages resident.
//
// The allocator has no state: containers that use it copy, move and swap
// exactly as with std::allocator.

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

#include "foundation/large_buffer_allocator.hpp"

namespace tarvek {

namespace detail {

// A fresh mapping of at least `bytes` (non-zero). Throws std::bad_alloc
// when the system refuses it.
void* mapOwnPages(std::size_t bytes);
// Gives back a mapping of mapOwnPages with the same `bytes`.
void unmapOwnPages(void* start, std::size_t bytes) noexcept;

}  // namespace detail

template <class T>
class OwnMappingAllocator {
  public:
    // The block source's largest class.
    static constexpr std::size_t kOwnMappingBytes = std::size_t{1} << 20;

    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    template <class U>
    struct rebind {
        using other = OwnMappingAllocator<U>;
    };

    OwnMappingAllocator() noexcept = default;
    template <class U>
    OwnMappingAllocator(const OwnMappingAllocator<U>&) noexcept {}  // NOLINT: implicit

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kOwnMappingBytes) {
            return LargeBufferAllocator<T>().allocate(n);
        }
        return static_cast<T*>(detail::mapOwnPages(bytes));
    }

    void deallocate(T* buffer, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kOwnMappingBytes) {
            LargeBufferAllocator<T>().deallocate(buffer, n);
        } else {
            detail::unmapOwnPages(buffer, bytes);
        }
    }

    friend bool operator==(const OwnMappingAllocator&, const OwnMappingAllocator&) noexcept {
        return true;
    }
};

}  // namespace tarvek
