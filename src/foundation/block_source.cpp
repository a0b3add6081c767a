#include "foundation/block_source.hpp"

#include <algorithm>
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
    small_.releaseChunks(*this);
    for (const auto& [start, mapping] : mappings_) {
        detail::unmapPages(const_cast<std::byte*>(start), mapping.bytes);
    }
}

std::shared_ptr<BlockSource> BlockSource::current() noexcept {
    return tCurrent != nullptr ? tCurrent->shared_from_this() : nullptr;
}

BlockSource* BlockSource::currentSource() noexcept {
    return tCurrent;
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
            block = mapOwn(roundUpToHugePages(bytes), false);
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
    } else if (!mapping->second.piece) {
        unmap(mapping);
    } else {
        giveClassBlock(block, classOf(bytes));
        if (--mapping->second.live == 0 && mapping->first != piece_) {
            pieceEmptied(mapping);
        }
    }
}

void* BlockSource::takeClassBlock(std::size_t sizeClass) {
    if (FreeBlock* const block = free_[sizeClass]) {
        unlinkFree(block);
        detail::unpoisonMemory(block, classBytes(sizeClass));
        const auto piece = mappingOf(block);
        if (piece->second.live++ == 0 && piece->first == spare_) {
            spare_ = nullptr;
        }
        return block;
    }
    const std::size_t bytes = classBytes(sizeClass);
    if (static_cast<std::size_t>(pieceEnd_ - pieceFree_) < bytes) {
        retireCurrentPiece();
        auto* const piece = static_cast<std::byte*>(mapOwn(detail::kHugePageBytes, true));
        if (piece == nullptr) {
            return nullptr;
        }
        detail::poisonMemory(piece, detail::kHugePageBytes);
        piece_ = pieceFree_ = piece;
        pieceEnd_ = piece + detail::kHugePageBytes;
    }
    std::byte* const block = pieceFree_;
    pieceFree_ += bytes;
    ++mappings_.find(piece_)->second.live;
    detail::unpoisonMemory(block, bytes);
    return block;
}

void BlockSource::giveClassBlock(void* block, std::size_t sizeClass) noexcept {
    detail::unpoisonMemory(block, sizeof(FreeBlock));
    auto* const free = static_cast<FreeBlock*>(block);
    free->previous = nullptr;
    free->next = free_[sizeClass];
    free->sizeClass = sizeClass;
    if (free->next != nullptr) {
        detail::unpoisonMemory(free->next, sizeof(FreeBlock));
        free->next->previous = free;
        detail::poisonMemory(free->next, sizeof(FreeBlock));
    }
    free_[sizeClass] = free;
    // A use of a block given back is caught while it waits for reuse.
    detail::poisonMemory(block, classBytes(sizeClass));
}

void BlockSource::unlinkFree(FreeBlock* block) noexcept {
    detail::unpoisonMemory(block, sizeof(FreeBlock));
    FreeBlock* const previous = block->previous;
    FreeBlock* const next = block->next;
    if (previous != nullptr) {
        detail::unpoisonMemory(previous, sizeof(FreeBlock));
        previous->next = next;
        detail::poisonMemory(previous, sizeof(FreeBlock));
    } else {
        free_[block->sizeClass] = next;
    }
    if (next != nullptr) {
        detail::unpoisonMemory(next, sizeof(FreeBlock));
        next->previous = previous;
        detail::poisonMemory(next, sizeof(FreeBlock));
    }
    detail::poisonMemory(block, sizeof(FreeBlock));
}

void BlockSource::retireCurrentPiece() noexcept {
    if (piece_ == nullptr) {
        return;
    }
    // What is left is a multiple of the smallest class: cut it into the
    // largest blocks that fit.
    for (std::size_t c = kClassCount; c-- > 0;) {
        while (static_cast<std::size_t>(pieceEnd_ - pieceFree_) >= classBytes(c)) {
            giveClassBlock(pieceFree_, c);
            pieceFree_ += classBytes(c);
        }
    }
    const auto piece = mappings_.find(piece_);
    piece_ = pieceFree_ = pieceEnd_ = nullptr;
    if (piece->second.live == 0) {
        pieceEmptied(piece);
    }
}

void BlockSource::pieceEmptied(Mappings::iterator piece) noexcept {
    if (spare_ == nullptr) {
        spare_ = piece->first;
        return;
    }
    // Every block of the piece waits in a list: walk them from its start.
    const std::byte* at = piece->first;
    const std::byte* const end = at + piece->second.bytes;
    while (at < end) {
        auto* const block = reinterpret_cast<FreeBlock*>(const_cast<std::byte*>(at));
        detail::unpoisonMemory(block, sizeof(FreeBlock));
        const std::size_t sizeClass = block->sizeClass;
        unlinkFree(block);
        at += classBytes(sizeClass);
    }
    unmap(piece);
}

void* BlockSource::mapOwn(std::size_t bytes, bool piece) {
    void* const mapping = detail::mapHugePages(bytes);
    if (mapping == nullptr) {
        return nullptr;
    }
    try {
        mappings_.emplace(static_cast<const std::byte*>(mapping), Mapping{bytes, 0, piece});
    } catch (...) {
        detail::unmapPages(mapping, bytes);
        throw;
    }
    mappedBytes_ += bytes;
    return mapping;
}

void BlockSource::unmap(Mappings::iterator mapping) noexcept {
    detail::unmapPages(const_cast<std::byte*>(mapping->first), mapping->second.bytes);
    mappedBytes_ -= mapping->second.bytes;
    mappings_.erase(mapping);
}

BlockSource::Mappings::iterator BlockSource::mappingOf(const void* block) noexcept {
    const auto* const at = static_cast<const std::byte*>(block);
    auto next = mappings_.upper_bound(at);
    if (next == mappings_.begin()) {
        return mappings_.end();
    }
    const auto mapping = std::prev(next);
    // Compared as addresses: the block may lie in no mapping at all.
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const auto start = reinterpret_cast<std::uintptr_t>(mapping->first);
    return address - start < mapping->second.bytes ? mapping : mappings_.end();
}

void* BlockSource::allocateSmall(std::size_t bytes) {
    return small_.take(bytes, *this);
}

void BlockSource::deallocateSmall(void* piece, std::size_t bytes) noexcept {
    // Another thread (or this one between the compilation's operations) only
    // lets go of the piece: the lists are the compilation's thread's alone.
    if (tCurrent == this) {
        small_.giveBack(piece, bytes);
    }
}

BlockSourceScope::BlockSourceScope(const std::shared_ptr<BlockSource>& source) noexcept
    : previous_(tCurrent) {
    tCurrent = source.get();
}

BlockSourceScope::~BlockSourceScope() {
    tCurrent = previous_;
}

}  // namespace tarvek
