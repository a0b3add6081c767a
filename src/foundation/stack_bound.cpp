#include "foundation/stack_bound.hpp"

#include <pthread.h>

#include <limits>

namespace tarvek {

namespace {

// The lowest address of the calling thread's stack and its size, as the
// thread library reports them (for the main thread the size follows
// RLIMIT_STACK); false when they cannot be read.
bool readStack(std::uintptr_t& lowest, std::size_t& size) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return false;
    }
    void* address = nullptr;
    const bool read = pthread_attr_getstack(&attr, &address, &size) == 0;
    pthread_attr_destroy(&attr);
    lowest = reinterpret_cast<std::uintptr_t>(address);
    return read && address != nullptr && size > 0;
}

}  // namespace

StackBound StackBound::ofCurrentThread(std::size_t margin) {
    std::uintptr_t lowest = 0;
    std::size_t size = 0;
    if (!readStack(lowest, size)) {
        // Unknown limits (the main thread's are read from /proc, which a
        // chroot may lack): the level bounds alone hold, as on a thread whose
        // stack is large enough for them.
        return StackBound();
    }
    return at(lowest, margin);
}

StackBound StackBound::at(std::uintptr_t lowest, std::size_t margin) {
    std::uintptr_t limit = 0;
    if (__builtin_add_overflow(lowest, margin, &limit)) {
        limit = std::numeric_limits<std::uintptr_t>::max();
    }
    return StackBound(limit);
}

}  // namespace tarvek
