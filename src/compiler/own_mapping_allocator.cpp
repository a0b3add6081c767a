/*
 * Wraps the page mapping calls for an allocator: failure becomes std::bad_alloc, and a null start
 * is ignored on release.
 */
#include "compiler/own_mapping_allocator.hpp"

#include <sys/mman.h>

#include <new>

#include "foundation/page_mapping.hpp"

namespace tarvek::detail {

void* mapOwnPages(std::size_t bytes) {
    void* const start = mapPlainPages(bytes);
    if (start == nullptr) {
        throw std::bad_alloc();
    }
    return start;
}

void unmapOwnPages(void* start, std::size_t bytes) noexcept {
    if (start != nullptr) {
        ::munmap(start, wholePages(bytes));
    }
}

}  // namespace tarvek::detail
