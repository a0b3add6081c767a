#pragma once

// The processor time the calling thread has used. Time bounds in tests
// measure this rather than wall-clock time, so that a loaded machine does not
// fail them.

#include <time.h>

#include <chrono>

namespace tarvek {

inline std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace tarvek
