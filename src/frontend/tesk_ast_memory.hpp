#pragma once

// The memory of one converted syntax tree. The converter cuts every node of
// the tree from it, one after another (in blocks of the size the parse tree
// uses, so that the blocks the parse tree gives back during the conversion
// serve again), and hands it to the tree's root: it goes back in one piece
// when the root is deleted, after the root's
// destructor has destroyed every node below. Deleting a node of the tree
// before that runs its destructor and gives nothing back. Nothing is shared
// between trees.
//
// So a node of a converted tree must not outlive the tree's root: a subtree
// that is to live longer is cloned (clones come from the heap).

#include <cstddef>

#include "frontend/node_blocks.hpp"

namespace tarvek {

class TeskAstNode;

namespace detail {

class TeskAstMemory {
  public:
    TeskAstMemory() : blocks_(NodeBlocks::Counting::off) {}
    TeskAstMemory(const TeskAstMemory&) = delete;
    TeskAstMemory& operator=(const TeskAstMemory&) = delete;

    void* allocate(std::size_t bytes, std::size_t alignment) {
        return blocks_.allocate(bytes, alignment);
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
