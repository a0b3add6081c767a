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

// A small program's nodes fit in a few heap chunks. Once an arena holds more
// than kLargeChunksAfter bytes it takes whole huge-page-sized chunks straight
// from the system, which cost one page fault each instead of 512 and are kept
// for the next arena when released.
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;
constexpr std::size_t kLargeChunkBytes = std::size_t{2} * 1024 * 1024;
constexpr std::size_t kLargeChunksAfter = std::size_t{4} * 1024 * 1024;
constexpr std::size_t kCachedLargeChunks = 256;
constexpr std::size_t kHotLargeChunks = 32;
constexpr std::size_t kMaxBlockBytes = std::size_t{1} << 40;

// Released large chunks, ready for the next arena of any thread.
class LargeChunkCache {
  public:
    static LargeChunkCache& instance() {
        // Never destroyed: arenas may be released during static destruction.
        static LargeChunkCache* cache = new LargeChunkCache();
        return *cache;
    }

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
            chunk = mapChunk();
        }
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker looks for pointers to the heap in the nodes here.
        if (chunk != nullptr) {
            __lsan_register_root_region(chunk, kLargeChunkBytes);
        }
#endif
        return chunk;
    }

    void give(void* chunk) noexcept {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_unregister_root_region(chunk, kLargeChunkBytes);
#endif
        std::size_t held;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held = chunks_.size();
            if (held < kCachedLargeChunks) {
                chunks_.push_back(chunk);
            }
        }
        if (held >= kCachedLargeChunks) {
            munmap(chunk, kLargeChunkBytes);
        } else if (held >= kHotLargeChunks) {
            // Beyond the usual working set the kernel may take the pages back
            // whenever it needs them; until then they are reused without a
            // page fault.
            madvise(chunk, kLargeChunkBytes, MADV_FREE);
        }
    }

  private:
    LargeChunkCache() {
        chunks_.reserve(kCachedLargeChunks);
    }

    // A chunk aligned to its size, so that the kernel can back it with one
    // huge page; null when the system gives none.
    static void* mapChunk() {
        const std::size_t span = 2 * kLargeChunkBytes;
        void* mapped =
            mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            return nullptr;
        }
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kLargeChunkBytes - 1) & ~(kLargeChunkBytes - 1);
        const std::size_t head = aligned - start;
        if (head != 0) {
            munmap(mapped, head);
        }
        const std::size_t tail = span - head - kLargeChunkBytes;
        if (tail != 0) {
            munmap(reinterpret_cast<void*>(aligned + kLargeChunkBytes), tail);
        }
        void* chunk = reinterpret_cast<void*>(aligned);
        madvise(chunk, kLargeChunkBytes, MADV_HUGEPAGE);
        return chunk;
    }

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
        if (chunk.large) {
            LargeChunkCache::instance().give(chunk.memory);
        } else {
            std::free(chunk.memory);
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
        std::size_t size = kLargeChunkBytes;
        const bool wantLarge = heldBytes_ >= kLargeChunksAfter && needed <= kLargeChunkBytes;
        if (wantLarge) {
            chunk = LargeChunkCache::instance().take();
        }
        const bool large = chunk != nullptr;
        if (!large) {
            size = std::max(kChunkBytes, needed);
            chunk = std::malloc(size);
            if (chunk == nullptr) {
                throw std::bad_alloc();
            }
        }
        chunks_.push_back({chunk, size, large});
        heldBytes_ += size;
        next_ = static_cast<char*>(chunk);
        end_ = next_ + size;
        block = alignedFrom(reinterpret_cast<std::uintptr_t>(next_));
    }
    if (prepaid_ == 0) {
        constexpr std::size_t kBatch = 4096;
        references_.fetch_add(kBatch, std::memory_order_relaxed);
        prepaid_ = kBatch;
    }
    --prepaid_;
    char* result = next_ + (block - reinterpret_cast<std::uintptr_t>(next_));
    next_ = result + bytes;
    return result;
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
