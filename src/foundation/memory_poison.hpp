#pragma once

// Marks memory that our own allocators hold but have not handed out, so that
// a build with the address sanitizer reports a use of it. Does nothing in
// other builds.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace tarvek::detail {

inline void poisonMemory(const void* start, std::size_t bytes) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(start, bytes);
#else
    (void)start;
    (void)bytes;
#endif
}

inline void unpoisonMemory(const void* start, std::size_t bytes) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace tarvek::detail
