#pragma once

// Memory for the many small nodes of one parse tree or one syntax tree:
// blocks are cut from chunks (64 KiB from the heap; 2 MiB huge-page chunks
// once an arena is large) and the chunks go back at once when the last block
// made from them is released, into caches of bounded size for the next
// arena. Each block holds a reference to its arena, so an arena
// lives exactly as long as its nodes, whichever thread releases them last.
// Under AddressSanitizer a released block is poisoned, so a use after release
// is still caught.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace tarvek::detail {

class NodeArena {
  public:
    // A new arena with one reference, held by the caller.
    static NodeArena* create();

    // A block for one node; the block holds a reference to the arena. Only
    // the holder of the creating reference allocates, on one thread.
    void* allocate(std::size_t bytes, std::size_t alignment) {
        const auto next = reinterpret_cast<std::uintptr_t>(next_);
        const std::uintptr_t block = (next + alignment - 1) & ~(alignment - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(end_);
        if (prepaid_ == 0 || next_ == nullptr || block > end || end - block < bytes) {
            return allocateSlow(bytes, alignment);
        }
        --prepaid_;
        char* result = next_ + (block - next);
        next_ = result + bytes;
        return result;
    }
    // Gives back the block of `bytes` at `block`, dropping its reference;
    // the last reference frees the arena and its chunks.
    void release(void* block, std::size_t bytes) noexcept;
    // Drops the creating reference.
    void releaseCreator() noexcept { release(1 + prepaid_); }

  private:
    friend class NodeReleaseBatch;
    NodeArena() = default;
    ~NodeArena();
    void* allocateSlow(std::size_t bytes, std::size_t alignment);
    // Counts one more block handed out.
    void takeReference();
    void release(std::size_t count) noexcept;

    std::atomic<std::size_t> references_{1};
    // References taken in advance for blocks still to be handed out, so that
    // most allocations touch no atomic.
    std::size_t prepaid_ = 0;
    // Where a chunk came from and goes back to: the cache of small or of
    // large chunks, or the heap for one made to fit a large block.
    enum class ChunkKind : unsigned char { small, large, dedicated };
    struct Chunk {
        void* memory;
        std::size_t bytes;
        ChunkKind kind;
    };
    std::vector<Chunk> chunks_;
    std::size_t heldBytes_ = 0;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// While it exists, blocks released on this thread are counted and given back
// to their arena in one update per run of blocks from the same arena, when the
// batch ends, instead of one atomic update each. For the loops that release a
// whole tree; the arenas live on until the batch ends.
class NodeReleaseBatch {
  public:
    NodeReleaseBatch() noexcept;
    ~NodeReleaseBatch();
    NodeReleaseBatch(const NodeReleaseBatch&) = delete;
    NodeReleaseBatch& operator=(const NodeReleaseBatch&) = delete;

    // Counts one block of `arena` as released; its memory is not poisoned.
    void add(NodeArena* arena) noexcept {
        if (arena != arena_) {
            switchTo(arena);
        }
        ++count_;
    }

  private:
    void switchTo(NodeArena* arena) noexcept;

    NodeReleaseBatch* previous_;
    NodeArena* arena_ = nullptr;
    std::size_t count_ = 0;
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

// Element buffers of the containers inside nodes (lists of children): from
// the arena of the thread's ScopedNodeArena when there is one, else from the
// heap. A header before each buffer names where it came from.
void* allocateNodeBuffer(std::size_t bytes);
void releaseNodeBuffer(void* buffer, std::size_t bytes) noexcept;

template <typename T>
class NodeBufferAllocator {
  public:
    using value_type = T;

    NodeBufferAllocator() noexcept = default;
    template <typename U>
    NodeBufferAllocator(const NodeBufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (n > std::size_t{1} << 40) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(allocateNodeBuffer(n * sizeof(T)));
    }
    void deallocate(T* pointer, std::size_t n) noexcept {
        releaseNodeBuffer(pointer, n * sizeof(T));
    }

    template <typename U>
    bool operator==(const NodeBufferAllocator<U>&) const noexcept {
        return true;
    }
};

// While it exists, syntax-tree nodes and node buffers made on this thread
// come from `arena`.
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
