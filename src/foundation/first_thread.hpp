#pragma once

// Whether the calling thread is the process's first one. The C library keeps
// the memory that thread frees in its heap for the next allocations; the heap
// of any other thread gives its free memory back to the system, so every
// compilation there touches its memory afresh.

namespace tarvek {

bool onFirstThread() noexcept;

}  // namespace tarvek
