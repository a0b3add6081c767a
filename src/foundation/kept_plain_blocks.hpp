#pragma once

// Plain mappings for the large blocks of small compilations (trees, the
// program list's room), kept with their memory from one compilation to the
// next, for the whole process. On the heap such blocks wandered: a block
// given back left a hole that the next compilation's small objects touched,
// and its own blocks went further up, so that a process compiling the same
// small program again and again grew by a megabyte or more. A fresh mapping
// per block instead would fault its pages in again on every compilation
// (a quarter of a small compilation's time on a virtual machine). A kept
// block is taken again by a request of about its size, and the pages it
// had touched are still there: resident memory stays what one compilation
// touches, and reused pages cost no faults.
//
// At most kKeptPlainBlockBytes are kept in all; beyond that the oldest kept
// block goes back to the system. Safe to use from any thread.

#include <cstddef>

namespace tarvek::detail {

struct PlainBlock {
    void* start = nullptr;
    // The mapping's length: at least what was asked, a multiple of the page.
    std::size_t bytes = 0;
};

// A plain mapping of at least `bytes` (non-zero) bytes: a kept one no more
// than twice that long when there is one (the shortest), else a fresh one.
// Its contents are whatever its last user left. {} when the system refuses.
PlainBlock takePlainBlock(std::size_t bytes) noexcept;

// Gives back a block of takePlainBlock, the whole of it: kept with its
// memory, or unmapped.
void givePlainBlock(PlainBlock block) noexcept;

// Bytes and number of the blocks kept now.
std::size_t keptPlainBlockBytes() noexcept;
std::size_t keptPlainBlockCount() noexcept;

// Unmaps every kept block (for tests).
void dropKeptPlainBlocks() noexcept;

}  // namespace tarvek::detail
