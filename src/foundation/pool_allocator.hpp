#pragma once

// An allocator for the objects a compilation makes by the thousand (play
// nodes through std::allocate_shared, the planner's records): requests below
// BlockSource::kSmallestBlockBytes are small pieces of the block source of
// the compilation the allocator was made in, larger ones are that source's
// blocks. An
// allocator made outside a compilation, or in one that still takes its
// blocks from the heap (a small program, whose objects the heap recycles
// well), or given no source, takes everything from the heap.
//
// The allocator holds its source, so memory it handed out can be given back
// after the compilation's scope has ended; the source goes with the last
// allocator (and the last container or control block holding one).
//
// With SmallPool::tree the small pieces come from chunks of their own, which
// go back to the source as soon as the last of those pieces does: the play
// tree, megabytes in a large program, is let go of as a whole once it is
// planned, and its memory then serves the blocks of the later stages.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "foundation/block_source.hpp"

namespace tarvek {

template <class T, SmallPool Pool = SmallPool::general>
class PoolAllocator {
  public:
    static_assert(alignof(T) <= BlockSource::kSmallAlignment);

    using value_type = T;
    template <class U>
    struct rebind {
        using other = PoolAllocator<U, Pool>;
    };
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    // The source of the compilation running on this thread once it takes
    // huge pages; none before, and none outside a compilation.
    PoolAllocator() noexcept {
        if (BlockSource* const current = BlockSource::currentSource();
            current != nullptr && current->onHugePages()) {
            source_ = current->shared_from_this();
        }
    }
    explicit PoolAllocator(std::shared_ptr<BlockSource> source) noexcept
        : source_(std::move(source)) {}
    // A move copies: a container moved from keeps taking its memory from
    // the same source.
    PoolAllocator(const PoolAllocator&) noexcept = default;
    PoolAllocator& operator=(const PoolAllocator&) noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U, Pool>& other) noexcept  // NOLINT: implicit
        : source_(other.source()) {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        const std::size_t bytes = n * sizeof(T);
        // A block as large as the source's smallest is one of its blocks,
        // exactly its class (a table of 2^k bytes takes 2^k bytes).
        if (source_ && bytes >= BlockSource::kSmallestBlockBytes) {
            return static_cast<T*>(source_->allocate(bytes));
        }
        if (source_) {
            return static_cast<T*>(source_->allocateSmall(bytes, Pool));
        }
        return static_cast<T*>(::operator new(bytes));
    }

    void deallocate(T* memory, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (source_ && bytes >= BlockSource::kSmallestBlockBytes) {
            source_->deallocate(memory, bytes);
        } else if (source_) {
            source_->deallocateSmall(memory, bytes, Pool);
        } else {
            ::operator delete(memory);
        }
    }

    const std::shared_ptr<BlockSource>& source() const noexcept { return source_; }

    template <class U>
    friend bool operator==(const PoolAllocator& a, const PoolAllocator<U, Pool>& b) noexcept {
        return a.source_ == b.source();
    }

  private:
    std::shared_ptr<BlockSource> source_;
};

// A vector of a compilation's memory without a header in front of its
// buffer (unlike LargeBufferVector): for the power-of-two tables of a pass,
// whose buffers then fill their blocks exactly. The buffer stays with the
// source the vector was made in.
template <class T>
using PoolVector = std::vector<T, PoolAllocator<T>>;

}  // namespace tarvek
