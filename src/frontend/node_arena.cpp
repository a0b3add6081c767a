#include "frontend/node_arena.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace tarvek::detail {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

thread_local NodeArena* currentArena = nullptr;

}  // namespace

NodeArena* NodeArena::create() {
    return new NodeArena();
}

NodeArena::~NodeArena() {
    for (const Chunk& chunk : chunks_) {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(chunk.memory, chunk.bytes);
#endif
        std::free(chunk.memory);
    }
}

void* NodeArena::allocate(std::size_t bytes, std::size_t alignment) {
    auto alignedFrom = [alignment](std::uintptr_t address) {
        return (address + alignment - 1) & ~(alignment - 1);
    };
    const auto next = reinterpret_cast<std::uintptr_t>(next_);
    const auto end = reinterpret_cast<std::uintptr_t>(end_);
    std::uintptr_t block = alignedFrom(next);
    if (next_ == nullptr || block > end || end - block < bytes) {
        const std::size_t size = std::max(kChunkBytes, bytes + alignment);
        void* chunk = std::malloc(size);
        if (chunk == nullptr) {
            throw std::bad_alloc();
        }
        try {
            chunks_.push_back({chunk, size});
        } catch (...) {
            std::free(chunk);
            throw;
        }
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
    release(1);
}

void NodeArena::release(std::size_t count) noexcept {
    if (references_.fetch_sub(count, std::memory_order_acq_rel) == count) {
        delete this;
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
