/*
 * Hands out sample blocks by class: take first reuses a block from the class's list, then cuts one
 * from the current chunk, and calls newChunk only when the rest is too short. The thread-local
 * pointer that SampleArenaScope sets and restores names the current arena; giveBack compares
 * against it, which keeps the unlocked lists to one thread. Blocks waiting in a list are poisoned
 * until take returns them.
 */
#include "foundation/sample_arena.hpp"

#include <algorithm>
#include <bit>
#include <new>

#include "foundation/block_source.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/memory_poison.hpp"

namespace tarvek {

namespace {

thread_local SampleArena* tCurrent = nullptr;

static_assert(std::size_t{1} << SampleArena::kFirstCoarseShift == SampleArena::kFineStepsUpTo);
static_assert(SampleArena::classPayload(SampleArena::kClassCount - 1) ==
              SampleArena::kLargestPayloadBytes);
static_assert(SampleArena::classOf(SampleArena::kLargestPayloadBytes) ==
              SampleArena::kClassCount - 1);

constexpr std::size_t blockBytes(std::size_t sizeClass) {
    return SampleArena::classPayload(sizeClass) + SampleArena::kHeaderBytes;
}

}  // namespace

SampleArena::SampleArena(std::shared_ptr<BlockSource> source) : source_(std::move(source)) {}

SampleArena::~SampleArena() {
    for (const Chunk& chunk : chunks_) {
        // Listed blocks and the uncut rest may still be poisoned, so the whole chunk is cleared
        // before the source gets it back.
        detail::unpoisonMemory(chunk.start, chunk.bytes);
        source_->deallocate(chunk.start, chunk.bytes);
    }
}

SampleArena* SampleArena::current() noexcept {
    return tCurrent;
}

void* SampleArena::take(std::size_t sizeClass) {
    const std::size_t bytes = blockBytes(sizeClass);
    if (FreeBlock* const block = lists_[sizeClass]) {
        // The link to the next block lies inside the poisoned block, so unpoisoning has to come
        // before reading it.
        detail::unpoisonMemory(block, bytes);
        lists_[sizeClass] = block->next;
        addHolder();
        return block;
    }
    // Before the first chunk both pointers are null and the difference is 0, so the first take
    // ends up in newChunk.
    if (static_cast<std::size_t>(end_ - free_) < bytes) {
        newChunk(bytes);
    }
    std::byte* const block = free_;
    free_ += bytes;
    detail::unpoisonMemory(block, bytes);
    addHolder();
    return block;
}

void SampleArena::giveBack(void* block, std::size_t sizeClass) noexcept {
    if (tCurrent == this) {
        auto* const free = static_cast<FreeBlock*>(block);
        free->next = lists_[sizeClass];
        lists_[sizeClass] = free;
        // A use of a buffer given back is caught while it waits for reuse.
        detail::poisonMemory(block, blockBytes(sizeClass));
    }
    // This must stay last: dropping the last holder deletes the arena.
    dropHolder();
}

void SampleArena::newChunk(std::size_t atLeast) {
    // Chunks grow with what the arena holds, so a program with a few small
    // waveforms takes little; the rest of a full chunk is left unused.
    std::size_t bytes = std::clamp(chunkBytes_, kFirstSampleChunkBytes, kLargestSampleChunkBytes);
    bytes = std::max(bytes, atLeast);
    if (chunkBytes_ + bytes > kSampleHugePagesFromBytes) {
        source_->preferHugePages();
    }
    // With room reserved first, push_back cannot throw after the allocation and lose the chunk.
    chunks_.reserve(chunks_.size() + 1);
    void* const start = source_->allocate(bytes);
    chunks_.push_back(Chunk{start, bytes});
    chunkBytes_ += bytes;
    detail::poisonMemory(start, bytes);
    free_ = static_cast<std::byte*>(start);
    end_ = free_ + bytes;
}

SampleArenaRef SampleArenaRef::make(std::shared_ptr<BlockSource> source) {
    return SampleArenaRef(new SampleArena(std::move(source)));
}

SampleArenaScope::SampleArenaScope(const SampleArenaRef& arena) noexcept : previous_(tCurrent) {
    tCurrent = arena.get();
}

SampleArenaScope::~SampleArenaScope() {
    tCurrent = previous_;
}

}  // namespace tarvek
