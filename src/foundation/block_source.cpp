#include "foundation/block_source.hpp"

#include <bit>
#include <cstdint>
#include <iterator>
#include <new>

#include "foundation/compiler_limits.hpp"
#include "foundation/memory_poison.hpp"
#include "foundation/page_mapping.hpp"

namespace tarvek {

namespace {

thread_local BlockSource* tCurrent = nullptr;

constexpr std::align_val_t kHeapAlignment{BlockSource::kBlockAlignment};

constexpr std::size_t classBytes(std::size_t sizeClass) {
    return BlockSource::kSmallestBlockBytes << sizeClass;
}

// The smallest class that holds `bytes` (at most kLargestClassBytes).
std::size_t classOf(std::size_t bytes) {
    if (bytes <= BlockSource::kSmallestBlockBytes) {
        return 0;
    }
    return static_cast<std::size_t>(std::bit_width(bytes - 1)) -
           static_cast<std::size_t>(std::bit_width(BlockSource::kSmallestBlockBytes - 1));
}

std::size_t roundUpToHugePages(std::size_t bytes) {
    return (bytes + detail::kHugePageBytes - 1) / detail::kHugePageBytes * detail::kHugePageBytes;
}

}  // namespace

BlockSource::~BlockSource() {
    for (const auto& [start, bytes] : mappings_) {
        detail::unmapPages(const_cast<std::byte*>(start), bytes);
    }
}

std::shared_ptr<BlockSource> BlockSource::current() noexcept {
    return tCurrent != nullptr ? tCurrent->shared_from_this() : nullptr;
}

void* BlockSource::allocate(std::size_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    if (!hugePages_ && heldBytes_ + bytes >= kHugePagesFromHeldBytes) {
        hugePages_ = true;
    }
    void* block = nullptr;
    if (hugePages_) {
        if (bytes <= kLargestClassBytes) {
            block = takeClassBlock(classOf(bytes));
        } else if (bytes <= SIZE_MAX - detail::kHugePageBytes) {
            block = mapOwn(roundUpToHugePages(bytes));
        }
    }
    if (block == nullptr) {
        // A small compilation, or the system refused a mapping.
        block = ::operator new(bytes, kHeapAlignment);
    }
    heldBytes_ += bytes;
    return block;
}

void BlockSource::deallocate(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (bytes == 0) {
        bytes = 1;
    }
    heldBytes_ -= bytes;
    const auto mapping = mappingOf(block);
    if (mapping == mappings_.end()) {
        ::operator delete(block, kHeapAlignment);
    } else if (bytes > kLargestClassBytes) {
        // A mapping of its own.
        detail::unmapPages(block, mapping->second);
        mappedBytes_ -= mapping->second;
        mappings_.erase(mapping);
    } else {
        giveClassBlock(block, classOf(bytes));
    }
}

void* BlockSource::takeClassBlock(std::size_t sizeClass) {
    if (FreeBlock* const block = free_[sizeClass]) {
        detail::unpoisonMemory(block, classBytes(sizeClass));
        free_[sizeClass] = block->next;
        return block;
    }
    const std::size_t bytes = classBytes(sizeClass);
    if (static_cast<std::size_t>(pieceEnd_ - pieceFree_) < bytes) {
        retireCurrentPiece();
        auto* const piece = static_cast<std::byte*>(mapOwn(detail::kHugePageBytes));
        if (piece == nullptr) {
            return nullptr;
        }
        detail::poisonMemory(piece, detail::kHugePageBytes);
        pieceFree_ = piece;
        pieceEnd_ = piece + detail::kHugePageBytes;
    }
    std::byte* const block = pieceFree_;
    pieceFree_ += bytes;
    detail::unpoisonMemory(block, bytes);
    return block;
}

void BlockSource::giveClassBlock(void* block, std::size_t sizeClass) noexcept {
    detail::unpoisonMemory(block, sizeof(FreeBlock));
    auto* const free = static_cast<FreeBlock*>(block);
    free->next = free_[sizeClass];
    free_[sizeClass] = free;
    // A use of a block given back is caught while it waits for reuse.
    detail::poisonMemory(static_cast<std::byte*>(block) + sizeof(FreeBlock),
                         classBytes(sizeClass) - sizeof(FreeBlock));
}

void BlockSource::retireCurrentPiece() noexcept {
    // What is left is a multiple of the smallest class: cut it into the
    // largest blocks that fit.
    for (std::size_t c = kClassCount; c-- > 0;) {
        while (static_cast<std::size_t>(pieceEnd_ - pieceFree_) >= classBytes(c)) {
            giveClassBlock(pieceFree_, c);
            pieceFree_ += classBytes(c);
        }
    }
    pieceFree_ = pieceEnd_ = nullptr;
}

void* BlockSource::mapOwn(std::size_t bytes) {
    void* const mapping = detail::mapHugePages(bytes);
    if (mapping == nullptr) {
        return nullptr;
    }
    try {
        mappings_.emplace(static_cast<const std::byte*>(mapping), bytes);
    } catch (...) {
        detail::unmapPages(mapping, bytes);
        throw;
    }
    mappedBytes_ += bytes;
    return mapping;
}

std::map<const std::byte*, std::size_t>::iterator BlockSource::mappingOf(
    const void* block) noexcept {
    const auto* const at = static_cast<const std::byte*>(block);
    auto next = mappings_.upper_bound(at);
    if (next == mappings_.begin()) {
        return mappings_.end();
    }
    const auto mapping = std::prev(next);
    // Compared as addresses: the block may lie in no mapping at all.
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const auto start = reinterpret_cast<std::uintptr_t>(mapping->first);
    return address - start < mapping->second ? mapping : mappings_.end();
}

BlockSourceScope::BlockSourceScope(const std::shared_ptr<BlockSource>& source) noexcept
    : previous_(tCurrent) {
    tCurrent = source.get();
}

BlockSourceScope::~BlockSourceScope() {
    tCurrent = previous_;
}

}  // namespace tarvek
