#include "frontend/node_blocks.hpp"

#include <cstdint>
#include <limits>
#include <new>

#include "foundation/memory_poison.hpp"

namespace tarvek::detail {

struct NodeBlocks::Block {
    NodeBlocks* holder;  // the memory holding the block
    Block* previous;
    Block* next;
    std::byte* free;  // start of the part not cut yet
    std::byte* end;
    std::size_t live;  // pieces cut and not given back (counting only)
};

namespace {

constexpr std::size_t kHeaderBytes =
    (sizeof(void*) * 6 + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
    alignof(std::max_align_t);

std::uintptr_t alignUp(std::uintptr_t value, std::size_t alignment) {
    return (value + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
}

}  // namespace

NodeBlocks::~NodeBlocks() {
    while (blocks_ != nullptr) {
        releaseBlock(blocks_);
    }
}

NodeBlocks::Block* NodeBlocks::newBlock(std::size_t payload) {
    const std::size_t bytes =
        payload <= kBlockBytes - kHeaderBytes ? kBlockBytes : kHeaderBytes + payload;
    void* memory = source_ ? source_->allocate(bytes) : ::operator new(bytes);
    auto* block = static_cast<Block*>(memory);
    block->holder = this;
    block->previous = nullptr;
    block->next = blocks_;
    block->free = static_cast<std::byte*>(memory) + kHeaderBytes;
    block->end = static_cast<std::byte*>(memory) + bytes;
    block->live = 0;
    if (blocks_ != nullptr) {
        blocks_->previous = block;
    }
    blocks_ = block;
    ++blockCount_;
    return block;
}

void NodeBlocks::releaseBlock(Block* block) noexcept {
    if (block->previous != nullptr) {
        block->previous->next = block->next;
    } else {
        blocks_ = block->next;
    }
    if (block->next != nullptr) {
        block->next->previous = block->previous;
    }
    if (block == current_) {
        current_ = nullptr;
    }
    --blockCount_;
    if (source_) {
        const auto bytes =
            static_cast<std::size_t>(block->end - reinterpret_cast<std::byte*>(block));
        // Pieces given back were poisoned; the block may serve someone else.
        unpoisonMemory(block, bytes);
        source_->deallocate(block, bytes);
    } else {
        ::operator delete(block);
    }
}

void* NodeBlocks::cut(Block* block, std::size_t bytes, std::size_t alignment) noexcept {
    const std::size_t owner = counting_ == Counting::on ? sizeof(Block*) : 0;
    const auto start = reinterpret_cast<std::uintptr_t>(block->free);
    const std::uintptr_t piece = alignUp(start + owner, alignment);
    const auto end = reinterpret_cast<std::uintptr_t>(block->end);
    if (piece > end || end - piece < bytes) {
        return nullptr;
    }
    if (owner != 0) {
        // The owner word sits right in front of the piece.
        *reinterpret_cast<Block**>(piece - owner) = block;
        ++block->live;
    }
    block->free = reinterpret_cast<std::byte*>(piece + bytes);
    return reinterpret_cast<void*>(piece);
}

void* NodeBlocks::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (alignment < alignof(Block*)) {
        alignment = alignof(Block*);
    }
    if (current_ != nullptr) {
        if (void* piece = cut(current_, bytes, alignment)) {
            return piece;
        }
    }
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() / 4;
    if (bytes > kMax || alignment > kMax) {
        throw std::bad_alloc();
    }
    // Room for the owner word and the alignment in any case.
    const std::size_t payload = bytes + alignment + sizeof(Block*);
    Block* const block = newBlock(payload);
    if (payload > kBlockBytes - kHeaderBytes) {
        // A piece larger than a block gets a block of its own; the block
        // being cut stays as it is.
        return cut(block, bytes, alignment);
    }
    Block* const previous = current_;
    current_ = block;
    if (previous != nullptr && counting_ == Counting::on && previous->live == 0) {
        releaseBlock(previous);
    }
    return cut(block, bytes, alignment);
}

NodeBlocks& NodeBlocks::ofPiece(const void* piece) noexcept {
    const Block* const block =
        *reinterpret_cast<Block* const*>(static_cast<const std::byte*>(piece) - sizeof(Block*));
    return *block->holder;
}

void NodeBlocks::do_deallocate(void* pointer, std::size_t bytes, std::size_t) {
    if (counting_ == Counting::off || pointer == nullptr) {
        return;
    }
    Block* const block =
        *reinterpret_cast<Block**>(static_cast<std::byte*>(pointer) - sizeof(Block*));
    if (--block->live != 0) {
        // In a sanitized build a use of the piece given back is caught while
        // its block lives on.
        poisonMemory(pointer, bytes);
        return;
    }
    if (block == current_) {
        // Nothing of it is in use: cut again from its start.
        block->free = reinterpret_cast<std::byte*>(block) + kHeaderBytes;
        unpoisonMemory(block->free, static_cast<std::size_t>(block->end - block->free));
    } else {
        releaseBlock(block);
    }
}

}  // namespace tarvek::detail
