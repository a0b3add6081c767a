#pragma once

// Memory for the many small nodes of one parse tree or one syntax tree:
// blocks are cut from 64 KiB chunks and the chunks go back to the heap at
// once when the last block made from them is released. Each block holds a
// reference to its arena, so an arena lives exactly as long as its nodes,
// whichever thread releases them last. Under AddressSanitizer a released
// block is poisoned, so a use after release is still caught.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace tarvek::detail {

class NodeArena {
  public:
    // A new arena with one reference, held by the caller.
    static NodeArena* create();

    // A block for one node; the block holds a reference to the arena. Only
    // the holder of the creating reference allocates, on one thread.
    void* allocate(std::size_t bytes, std::size_t alignment);
    // Gives back the block of `bytes` at `block`, dropping its reference;
    // the last reference frees the arena and its chunks.
    void release(void* block, std::size_t bytes) noexcept;
    // Drops the creating reference.
    void releaseCreator() noexcept { release(1 + prepaid_); }

  private:
    NodeArena() = default;
    ~NodeArena();
    void release(std::size_t count) noexcept;

    std::atomic<std::size_t> references_{1};
    // References taken in advance for blocks still to be handed out, so that
    // most allocations touch no atomic.
    std::size_t prepaid_ = 0;
    struct Chunk {
        void* memory;
        std::size_t bytes;
    };
    std::vector<Chunk> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// Holds one reference to an arena.
class NodeArenaHandle {
  public:
    NodeArenaHandle() : arena_(NodeArena::create()) {}
    ~NodeArenaHandle() {
        if (arena_ != nullptr) {
            arena_->releaseCreator();
        }
    }
    NodeArenaHandle(const NodeArenaHandle&) = delete;
    NodeArenaHandle& operator=(const NodeArenaHandle&) = delete;

    NodeArena* get() const { return arena_; }

  private:
    NodeArena* arena_;
};

// Allocator of shared parse nodes: from the arena when there is one, else
// from the heap.
template <typename T>
class NodeArenaAllocator {
  public:
    using value_type = T;

    explicit NodeArenaAllocator(NodeArena* arena) : arena_(arena) {}
    template <typename U>
    NodeArenaAllocator(const NodeArenaAllocator<U>& other) : arena_(other.arena()) {}

    T* allocate(std::size_t n) {
        if (arena_ == nullptr) {
            return std::allocator<T>().allocate(n);
        }
        return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* pointer, std::size_t n) noexcept {
        if (arena_ == nullptr) {
            std::allocator<T>().deallocate(pointer, n);
        } else {
            arena_->release(pointer, n * sizeof(T));
        }
    }

    NodeArena* arena() const { return arena_; }
    template <typename U>
    bool operator==(const NodeArenaAllocator<U>& other) const {
        return arena_ == other.arena();
    }

  private:
    NodeArena* arena_;
};

// While it exists, syntax-tree nodes made on this thread come from `arena`.
class ScopedNodeArena {
  public:
    explicit ScopedNodeArena(NodeArena* arena);
    ~ScopedNodeArena();
    ScopedNodeArena(const ScopedNodeArena&) = delete;
    ScopedNodeArena& operator=(const ScopedNodeArena&) = delete;

    static NodeArena* current() noexcept;

  private:
    NodeArena* previous_;
};

}  // namespace tarvek::detail
