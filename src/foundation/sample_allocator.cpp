/*
 * Puts a header in front of each sample buffer that records the arena it was cut from, or null for
 * the heap, so that freeing finds the way back from the buffer alone.
 */
#include "foundation/sample_allocator.hpp"

namespace tarvek::detail {

namespace {

constexpr std::size_t kHeaderBytes = SampleArena::kHeaderBytes;
static_assert(sizeof(SampleArena*) <= kHeaderBytes);

}  // namespace

void* allocateSampleBuffer(std::size_t bytes) {
    SampleArena* const arena = SampleArena::current();
    void* const block = arena != nullptr ? arena->take(SampleArena::classOf(bytes))
                                         : ::operator new(bytes + kHeaderBytes);
    ::new (block) SampleArena*(arena);
    return static_cast<std::byte*>(block) + kHeaderBytes;
}

void deallocateSampleBuffer(void* buffer, std::size_t bytes) noexcept {
    if (buffer == nullptr) {
        return;
    }
    void* const block = static_cast<std::byte*>(buffer) - kHeaderBytes;
    SampleArena* const arena = *std::launder(static_cast<SampleArena**>(block));
    if (arena != nullptr) {
        // The class is worked out again from bytes, so the caller must pass the size it allocated
        // with.
        arena->giveBack(block, SampleArena::classOf(bytes));
    } else {
        ::operator delete(block);
    }
}

}  // namespace tarvek::detail
