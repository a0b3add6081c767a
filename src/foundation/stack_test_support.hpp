#pragma once

// Test support: running a function on a thread with a stack of a given size,
// as a host's worker thread may give a compilation.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace tarvek::testing {

// Runs `body` on a new thread whose stack the thread library makes with
// `bytes` (and its guard page), and waits for it.
inline void runWithStack(std::size_t bytes, const std::function<void()>& body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        throw std::runtime_error("no thread attributes");
    }
    pthread_t thread;
    const bool made = pthread_attr_setstacksize(&attr, bytes) == 0 &&
                      pthread_create(
                          &thread, &attr,
                          [](void* argument) -> void* {
                              (*static_cast<const std::function<void()>*>(argument))();
                              return nullptr;
                          },
                          const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attr);
    if (!made) {
        throw std::runtime_error("no thread with that stack");
    }
    pthread_join(thread, nullptr);
}

}  // namespace tarvek::testing
