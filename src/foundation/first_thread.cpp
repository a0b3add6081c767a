#include "foundation/first_thread.hpp"

#include <unistd.h>

namespace tarvek {

bool onFirstThread() noexcept {
    // The first thread's id is the process's.
    return ::gettid() == ::getpid();
}

}  // namespace tarvek
