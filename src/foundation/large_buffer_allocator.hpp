#pragma once

// An allocator for containers that may grow large (a program list, a sample
// buffer): a buffer of kLargeBufferBytes or more comes from the block source
// of the compilation running on the thread (see BlockSource); a smaller one
// is a small piece of that source once the source takes huge pages (a large
// compilation has thousands of short lists), and comes from the heap
// otherwise; any buffer outside a compilation comes from the heap. Every
// buffer knows its source (a small buffer in a small header in front of it,
// a large one in a table by address, so that a buffer of a power of two
// takes a block of its own size), so it goes back to the right place
// wherever it is freed, and keeps that source alive until it is. The allocator itself has no state: containers that use it
// copy, move and swap exactly as with std::allocator.

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "foundation/compiler_limits.hpp"

namespace tarvek {

namespace detail {

// The alignment every buffer has.
inline constexpr std::size_t kLargeBufferAlignment = 16;

// `bytes` (at least kLargeBufferBytes) from the thread's current block
// source, or the heap outside a compilation.
void* allocateLargeBuffer(std::size_t bytes);
// Gives back a buffer of allocateLargeBuffer with the same `bytes`.
void deallocateLargeBuffer(void* buffer, std::size_t bytes) noexcept;
// `bytes` (below kLargeBufferBytes): a small piece of the thread's current
// block source when it takes huge pages, else from the heap.
void* allocateSmallBuffer(std::size_t bytes);
// Gives back a buffer of allocateSmallBuffer or allocatePieceBuffer with the
// same `bytes`.
void deallocateSmallBuffer(void* buffer, std::size_t bytes) noexcept;
// `bytes` (below kLargeBufferBytes): a small piece of the thread's current
// block source whatever pages it takes (sample buffers, which a compilation
// makes by the thousand from its first line), or from the heap outside a
// compilation. Goes back through deallocateSmallBuffer.
void* allocatePieceBuffer(std::size_t bytes);

}  // namespace detail

// Where a buffer below kLargeBufferBytes comes from inside a compilation.
enum class SmallBufferSource {
    // A small piece of the block source once the source takes huge pages,
    // the heap before (allocateSmallBuffer).
    PiecesOnHugePages,
    // A small piece of the block source whatever pages it takes
    // (allocatePieceBuffer).
    AlwaysPieces,
};

template <class T, SmallBufferSource Small>
class BufferAllocator {
  public:
    static_assert(alignof(T) <= detail::kLargeBufferAlignment);

    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    template <class U>
    struct rebind {
        using other = BufferAllocator<U, Small>;
    };

    BufferAllocator() noexcept = default;
    template <class U>
    BufferAllocator(const BufferAllocator<U, Small>&) noexcept {}  // NOLINT: implicit

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBufferBytes) {
            return static_cast<T*>(detail::allocateLargeBuffer(bytes));
        }
        if constexpr (Small == SmallBufferSource::AlwaysPieces) {
            return static_cast<T*>(detail::allocatePieceBuffer(bytes));
        } else {
            return static_cast<T*>(detail::allocateSmallBuffer(bytes));
        }
    }

    void deallocate(T* buffer, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBufferBytes) {
            detail::deallocateSmallBuffer(buffer, bytes);
        } else {
            detail::deallocateLargeBuffer(buffer, bytes);
        }
    }

    friend bool operator==(const BufferAllocator&, const BufferAllocator&) noexcept { return true; }
};

// The allocator of containers that may grow large (see above).
template <class T>
using LargeBufferAllocator = BufferAllocator<T, SmallBufferSource::PiecesOnHugePages>;

// A vector whose buffer is a compilation's memory (see above): for the
// tables of a pass that grow with the program.
template <class T>
using LargeBufferVector = std::vector<T, LargeBufferAllocator<T>>;

}  // namespace tarvek
