#pragma once

// How deep the calling thread's stack may still grow. A compilation reads
// its thread's stack limits once and hands the bound to its recursive walks,
// which compare the address of their current frame against it at every
// level: a program nested deeper than the thread's stack allows becomes a
// compiler error instead of a crash of the host process, whatever stack the
// host gave the thread (Python worker threads and embedded interpreters run
// with 256 KiB to 1 MiB).

#include <cstddef>
#include <cstdint>

#include "foundation/compiler_limits.hpp"

namespace tarvek {

class StackBound {
  public:
    // No bound: never exhausted.
    StackBound() = default;

    // The bound of the calling thread: `margin` bytes above the lowest
    // address of its stack (the stack grows down); a stack smaller than the
    // margin is exhausted from the start. Unbounded when the limits cannot
    // be read.
    static StackBound ofCurrentThread(std::size_t margin = kStackMargin);

    // A bound at `lowest` + `margin`, for tests.
    static StackBound at(std::uintptr_t lowest, std::size_t margin);

    // True when the caller's frame lies below the bound, that is when less
    // than the margin is left of the stack. Costs one comparison.
    [[gnu::always_inline]] bool exhausted() const noexcept {
        // The frame address, not a local's: under the address sanitizer
        // locals may live on a stack of its own on the heap.
        return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < limit_;
    }

    // The lowest frame address still within the bound; 0 when unbounded.
    std::uintptr_t limit() const { return limit_; }

  private:
    explicit StackBound(std::uintptr_t limit) : limit_(limit) {}

    std::uintptr_t limit_ = 0;
};

}  // namespace tarvek
