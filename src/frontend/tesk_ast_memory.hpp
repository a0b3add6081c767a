#pragma once

// The memory of one converted syntax tree. The converter cuts every node of
// the tree from it, one after another (in blocks of the size the parse tree
// uses, so that the blocks the parse tree gives back during the conversion
// serve again), and hands it to the tree's root: what is left of it goes back
// in one piece when the root is deleted, after the root's destructor has
// destroyed every node below. A node of the tree deleted before that gives
// its piece back, and a block goes back to the heap as soon as every node cut
// from it is gone: lowering releases a program's statements one by one once
// they are evaluated, so the tree shrinks while the program list grows.
// Nothing is shared between trees.
//
// So a node of a converted tree must not outlive the tree's root: a subtree
// that is to live longer is cloned (clones come from the heap, or in a large
// compilation from the compilation's memory: see TeskAstNode::operator new).

#include <cstddef>

#include "frontend/node_blocks.hpp"

namespace tarvek {

class TeskAstNode;

namespace detail {

class TeskAstMemory {
  public:
    TeskAstMemory() : blocks_(NodeBlocks::Counting::on) { blocks_.setHolder(this); }
    TeskAstMemory(const TeskAstMemory&) = delete;
    TeskAstMemory& operator=(const TeskAstMemory&) = delete;

    void* allocate(std::size_t bytes, std::size_t alignment) {
        return blocks_.allocate(bytes, alignment);
    }
    // Gives back a piece of `allocate`; its block goes when it held the last.
    void deallocate(void* piece, std::size_t bytes, std::size_t alignment) noexcept {
        blocks_.deallocate(piece, bytes, alignment);
    }
    // Blocks held now (for tests and measurements).
    std::size_t blockCount() const noexcept { return blocks_.blockCount(); }

    // The memory a piece of `allocate` was cut from (the word in front of
    // the piece names it).
    static TeskAstMemory& ofPiece(const void* piece) noexcept {
        return *static_cast<TeskAstMemory*>(NodeBlocks::ofPiece(piece).holder());
    }

    // The node whose deletion releases this memory.
    void setOwner(const TeskAstNode* root) noexcept { owner_ = root; }
    bool ownedBy(const TeskAstNode* node) const noexcept { return owner_ == node; }

  private:
    NodeBlocks blocks_;
    const TeskAstNode* owner_ = nullptr;
};

}  // namespace detail
}  // namespace tarvek
