#pragma once

// Memory for the nodes of one tree: cut one after another from blocks of one
// fixed size, so that a tree costs a few large allocations instead of one per
// node.
//
// With counting on, every piece carries the block it was cut from, and a
// block goes back to the heap as soon as the last piece cut from it is
// given back (the parse tree, released subtree by subtree while the syntax
// tree is built from it). Without counting, giving a piece back does nothing
// and the blocks go when the memory goes (the syntax tree). Both use blocks
// of kBlockBytes, so the heap can hand the blocks one tree gives back
// straight to the other, and a program's two trees never need their whole
// size at once.
//
// The blocks come from the block source of the compilation running when the
// memory is made (huge pages for a large program), or from the heap outside
// a compilation; the memory keeps that source alive while it holds blocks.
//
// Not for sharing between threads: one tree, one thread at a time.

#include <cstddef>
#include <memory>
#include <memory_resource>

#include "foundation/block_source.hpp"

namespace tarvek::detail {

class NodeBlocks final : public std::pmr::memory_resource {
  public:
    static constexpr std::size_t kBlockBytes = BlockSource::kSmallestBlockBytes;

    enum class Counting { off, on };
    explicit NodeBlocks(Counting counting)
        : counting_(counting), source_(BlockSource::current()) {}
    // Every block still held goes back, whatever was not given back.
    ~NodeBlocks() override;
    NodeBlocks(const NodeBlocks&) = delete;
    NodeBlocks& operator=(const NodeBlocks&) = delete;

    // Blocks held now (for tests and measurements).
    std::size_t blockCount() const noexcept { return blockCount_; }

    // The object these blocks serve (none unless set), found again from any
    // piece cut from them with counting on.
    void setHolder(void* holder) noexcept { holder_ = holder; }
    void* holder() const noexcept { return holder_; }
    // The memory a piece of `allocate` with counting on was cut from: the
    // word in front of every such piece names its block, which names this.
    static NodeBlocks& ofPiece(const void* piece) noexcept;

  private:
    struct Block;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    // A new block of at least `payload` usable bytes, linked in.
    Block* newBlock(std::size_t payload);
    void releaseBlock(Block* block) noexcept;
    // `bytes` at `alignment` from `block`'s free part (with the owner word in
    // front when counting); null when they do not fit.
    void* cut(Block* block, std::size_t bytes, std::size_t alignment) noexcept;

    Counting counting_;
    std::shared_ptr<BlockSource> source_;  // null: the heap
    Block* current_ = nullptr;  // the block pieces are cut from
    Block* blocks_ = nullptr;   // every block held, newest first
    std::size_t blockCount_ = 0;
    void* holder_ = nullptr;
};

}  // namespace tarvek::detail
