#pragma once

// Anonymous private mappings of whole pages, for memory that a compilation
// takes in large pieces. A mapping here may be backed by huge pages: the
// kernel then zeroes and maps 2 MiB at a time on first touch instead of
// faulting 4 KiB page by page, which on a virtual machine costs tens of
// microseconds per page. Only our own mappings are advised; no setting of
// the process changes.

#include <cstddef>

namespace tarvek::detail {

// The size and alignment at which the kernel can back a mapping by huge pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// The system's page size (4 KiB when it cannot be read).
std::size_t pageBytes() noexcept;

// `bytes` rounded up to whole pages; 0 when that does not fit.
std::size_t wholePages(std::size_t bytes) noexcept;

// A fresh plain mapping of wholePages(`bytes`) bytes; null for 0 bytes, a
// length that does not fit, or a mapping the kernel refuses. Goes back with
// unmapPages (the same rounded length).
void* mapPlainPages(std::size_t bytes) noexcept;

// A fresh mapping of `bytes` (a non-zero multiple of kHugePageBytes) that
// starts at a multiple of kHugePageBytes and is advised for huge pages.
// Null when the kernel refuses the mapping; when it refuses the advice only,
// the mapping is returned and simply faults in plain pages.
void* mapHugePages(std::size_t bytes) noexcept;

// Whole pages inside a mapping of mapHugePages fault in plain pages from
// now on (`huge` false) or in huge pages again (`huge` true): for the part
// of a block that may be touched only in part. Refused advice changes
// nothing but the pages' size.
void adviseHugePages(void* start, std::size_t bytes, bool huge) noexcept;

// Gives back a mapping of mapHugePages (the same `bytes`).
void unmapPages(void* start, std::size_t bytes) noexcept;

// Gives the memory of whole pages inside a mapping back to the system while
// the range stays mapped: the next touch faults in zeroed pages. Nothing
// else can be mapped into the range meanwhile, so the mapping can still go
// in one piece with unmapPages.
void releasePages(void* start, std::size_t bytes) noexcept;

// Readies a buffer that is about to be written from end to end (an image
// handed out by the caller's allocator, say) so that the writing does not
// fault page by page: the whole pages inside [start, start + bytes) are
// faulted in with one call, and a buffer of kPreparedHugeBytes or more has
// the huge-page-aligned part of it advised for huge pages first. The
// contents do not change. Only advice on pages of the buffer itself: a
// kernel that refuses it leaves the pages to fault on first touch.
void prepareForWriting(void* start, std::size_t bytes) noexcept;

// Buffers from this size on are worth the huge-page advice (they hold at
// least one whole aligned huge page).
inline constexpr std::size_t kPreparedHugeBytes = 2 * kHugePageBytes;

}  // namespace tarvek::detail
