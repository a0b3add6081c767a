#include "frontend/node_arena.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace tarvek::detail {

namespace {

// Chunks are kept for the next arena when released, so that a program
// compiled after another reuses memory that is already in place instead of
// having the heap hand it back and forth to the system. A small program's
// nodes fit in a few 64 KiB chunks. Once an arena holds more than
// kLargeChunksAfter bytes, or needs a block larger than a small chunk, it
// takes whole huge-page-sized chunks straight from the system, which cost one
// page fault each instead of 512.
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;
constexpr std::size_t kLargeChunkBytes = std::size_t{2} * 1024 * 1024;
constexpr std::size_t kLargeChunksAfter = std::size_t{4} * 1024 * 1024;
constexpr std::size_t kMaxBlockBytes = std::size_t{1} << 40;

// Released chunks of one size, ready for the next arena of any thread.
class ChunkCache {
  public:
    // Small chunks come from the heap; the cache holds two full arenas of
    // them.
    static ChunkCache& small() {
        // Never destroyed: arenas may be released during static destruction.
        static ChunkCache* cache = new ChunkCache(kChunkBytes, 128, 128, false);
        return *cache;
    }
    // Large chunks are mapped from the system. Beyond the first kHot of them
    // the kernel may take the pages of a cached chunk back whenever it needs
    // them; until then they are reused without a page fault.
    static ChunkCache& large() {
        static ChunkCache* cache = new ChunkCache(kLargeChunkBytes, 256, 8, true);
        return *cache;
    }

    // A chunk; null when the system gives none.
    void* take() {
        void* chunk = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!chunks_.empty()) {
                chunk = chunks_.back();
                chunks_.pop_back();
            }
        }
        if (chunk == nullptr) {
            chunk = mapped_ ? mapChunk() : std::malloc(chunkBytes_);
        }
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker looks for pointers to the heap in the nodes here.
        if (chunk != nullptr && mapped_) {
            __lsan_register_root_region(chunk, chunkBytes_);
        }
#endif
        return chunk;
    }

    void give(void* chunk) noexcept {
#if defined(__SANITIZE_ADDRESS__)
        if (mapped_) {
            __lsan_unregister_root_region(chunk, chunkBytes_);
        }
#endif
        std::size_t held;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held = chunks_.size();
            if (held < capacity_) {
                chunks_.push_back(chunk);
            }
        }
        if (held >= capacity_) {
            if (mapped_) {
                munmap(chunk, chunkBytes_);
            } else {
                std::free(chunk);
            }
        } else if (held >= hot_) {
            madvise(chunk, chunkBytes_, MADV_FREE);
        }
    }

  private:
    ChunkCache(std::size_t chunkBytes, std::size_t capacity, std::size_t hot, bool mapped)
        : chunkBytes_(chunkBytes), capacity_(capacity), hot_(hot), mapped_(mapped) {
        chunks_.reserve(capacity_);
    }

    // A chunk aligned to its size, so that the kernel can back it with one
    // huge page; null when the system gives none.
    void* mapChunk() const {
        const std::size_t span = 2 * chunkBytes_;
        void* mapped =
            mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            return nullptr;
        }
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + chunkBytes_ - 1) & ~(chunkBytes_ - 1);
        const std::size_t head = aligned - start;
        if (head != 0) {
            munmap(mapped, head);
        }
        const std::size_t tail = span - head - chunkBytes_;
        if (tail != 0) {
            munmap(reinterpret_cast<void*>(aligned + chunkBytes_), tail);
        }
        void* chunk = reinterpret_cast<void*>(aligned);
        madvise(chunk, chunkBytes_, MADV_HUGEPAGE);
        return chunk;
    }

    const std::size_t chunkBytes_;
    const std::size_t capacity_;
    const std::size_t hot_;
    const bool mapped_;
    std::mutex mutex_;
    std::vector<void*> chunks_;
};

thread_local NodeArena* currentArena = nullptr;
thread_local NodeReleaseBatch* activeBatch = nullptr;

}  // namespace

NodeArena* NodeArena::create() {
    return new NodeArena();
}

NodeArena::~NodeArena() {
    for (const Chunk& chunk : chunks_) {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(chunk.memory, chunk.bytes);
#endif
        switch (chunk.kind) {
            case ChunkKind::small:
                ChunkCache::small().give(chunk.memory);
                break;
            case ChunkKind::large:
                ChunkCache::large().give(chunk.memory);
                break;
            case ChunkKind::dedicated:
                std::free(chunk.memory);
                break;
        }
    }
}

void* NodeArena::allocateSlow(std::size_t bytes, std::size_t alignment) {
    auto alignedFrom = [alignment](std::uintptr_t address) {
        return (address + alignment - 1) & ~(alignment - 1);
    };
    const auto next = reinterpret_cast<std::uintptr_t>(next_);
    const auto end = reinterpret_cast<std::uintptr_t>(end_);
    std::uintptr_t block = alignedFrom(next);
    if (next_ == nullptr || block > end || end - block < bytes) {
        if (chunks_.size() == chunks_.capacity()) {
            chunks_.reserve(std::max<std::size_t>(16, 2 * chunks_.capacity()));
        }
        if (bytes > kMaxBlockBytes || alignment > kMaxBlockBytes) {
            throw std::bad_alloc();
        }
        const std::size_t needed = bytes + alignment;
        void* chunk = nullptr;
        std::size_t size = 0;
        ChunkKind kind = ChunkKind::dedicated;
        // A block too large for a small chunk belongs to a large program.
        const bool largeArena = heldBytes_ >= kLargeChunksAfter || needed > kChunkBytes;
        if (largeArena && needed <= kLargeChunkBytes) {
            chunk = ChunkCache::large().take();
            size = kLargeChunkBytes;
            kind = ChunkKind::large;
        }
        if (chunk == nullptr && needed <= kChunkBytes) {
            chunk = ChunkCache::small().take();
            size = kChunkBytes;
            kind = ChunkKind::small;
        }
        if (chunk == nullptr) {
            size = needed;
            chunk = std::malloc(size);
            kind = ChunkKind::dedicated;
        }
        if (chunk == nullptr) {
            throw std::bad_alloc();
        }
        chunks_.push_back({chunk, size, kind});
        heldBytes_ += size;
        if (kind == ChunkKind::dedicated) {
            // A chunk made for this block alone; later blocks still come
            // from the current chunk.
            takeReference();
            return reinterpret_cast<void*>(alignedFrom(reinterpret_cast<std::uintptr_t>(chunk)));
        }
        next_ = static_cast<char*>(chunk);
        end_ = next_ + size;
        block = alignedFrom(reinterpret_cast<std::uintptr_t>(next_));
    }
    takeReference();
    char* result = next_ + (block - reinterpret_cast<std::uintptr_t>(next_));
    next_ = result + bytes;
    return result;
}

void NodeArena::takeReference() {
    if (prepaid_ == 0) {
        constexpr std::size_t kBatch = 4096;
        references_.fetch_add(kBatch, std::memory_order_relaxed);
        prepaid_ = kBatch;
    }
    --prepaid_;
}

void NodeArena::release(void* block, std::size_t bytes) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
    if (NodeReleaseBatch* batch = activeBatch; batch != nullptr) {
        batch->add(this);
        return;
    }
    release(1);
}

void NodeArena::release(std::size_t count) noexcept {
    if (references_.fetch_sub(count, std::memory_order_acq_rel) == count) {
        delete this;
    }
}

NodeReleaseBatch::NodeReleaseBatch() noexcept : previous_(activeBatch) {
    activeBatch = this;
}

NodeReleaseBatch::~NodeReleaseBatch() {
    switchTo(nullptr);
    activeBatch = previous_;
}

void NodeReleaseBatch::switchTo(NodeArena* arena) noexcept {
    if (count_ != 0) {
        arena_->release(count_);
        count_ = 0;
    }
    arena_ = arena;
}

namespace {

struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) BufferHeader {
    NodeArena* arena;
};

}  // namespace

void* allocateNodeBuffer(std::size_t bytes) {
    NodeArena* arena = currentArena;
    const std::size_t total = bytes + sizeof(BufferHeader);
    void* block =
        arena != nullptr ? arena->allocate(total, alignof(BufferHeader)) : ::operator new(total);
    auto* header = static_cast<BufferHeader*>(block);
    header->arena = arena;
    return header + 1;
}

void releaseNodeBuffer(void* buffer, std::size_t bytes) noexcept {
    if (buffer == nullptr) {
        return;
    }
    BufferHeader* header = static_cast<BufferHeader*>(buffer) - 1;
    if (header->arena != nullptr) {
        header->arena->release(header, bytes + sizeof(BufferHeader));
    } else {
        ::operator delete(header, bytes + sizeof(BufferHeader));
    }
}

ScopedNodeArena::ScopedNodeArena(NodeArena* arena) : previous_(currentArena) {
    currentArena = arena;
}

ScopedNodeArena::~ScopedNodeArena() {
    currentArena = previous_;
}

NodeArena* ScopedNodeArena::current() noexcept {
    return currentArena;
}

}  // namespace tarvek::detail
