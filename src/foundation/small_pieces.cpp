#include "foundation/small_pieces.hpp"

#include <algorithm>
#include <new>

#include "foundation/block_source.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/memory_poison.hpp"

namespace tarvek {

namespace {

static_assert(std::size_t{1} << SmallPieces::kFirstCoarseShift == SmallPieces::kFineStepsUpTo);
static_assert(SmallPieces::classBytes(SmallPieces::kClassCount - 1) ==
              SmallPieces::kLargestPieceBytes);
static_assert(SmallPieces::classOf(SmallPieces::kLargestPieceBytes) ==
              SmallPieces::kClassCount - 1);
static_assert(SmallPieces::classOf(SmallPieces::kFineStepsUpTo + 1) == SmallPieces::kFineClassCount);
static_assert(SmallPieces::classBytes(SmallPieces::kFineClassCount + 1) ==
              SmallPieces::kFineStepsUpTo * 9 / 8 + SmallPieces::kAlignment);

}  // namespace

void* SmallPieces::take(std::size_t bytes, BlockSource& source) {
    if (bytes > kLargestPieceBytes) {
        throw std::bad_array_new_length();
    }
    const std::size_t sizeClass = classOf(bytes);
    const std::size_t pieceBytes = classBytes(sizeClass);
    if (void* const piece = lists_[sizeClass]) {
        detail::unpoisonMemory(piece, pieceBytes);
        lists_[sizeClass] = *static_cast<void**>(piece);
        return piece;
    }
    if (static_cast<std::size_t>(end_ - free_) < pieceBytes) {
        // Before a new chunk, a larger piece waiting for reuse is cut like
        // one: the pieces that one stage gives back then serve the next
        // stage's requests of other sizes.
        if (!carveFromLargerPiece(sizeClass)) {
            newChunk(pieceBytes, source);
        }
    }
    std::byte* const piece = free_;
    free_ += pieceBytes;
    detail::unpoisonMemory(piece, pieceBytes);
    return piece;
}

void SmallPieces::giveBack(void* piece, std::size_t bytes) noexcept {
    if (piece == nullptr) {
        return;
    }
    const std::size_t sizeClass = classOf(bytes);
    detail::unpoisonMemory(piece, sizeof(void*));
    *static_cast<void**>(piece) = lists_[sizeClass];
    lists_[sizeClass] = piece;
    // A use of a piece given back is caught while it waits for reuse.
    detail::poisonMemory(piece, classBytes(sizeClass));
}

bool SmallPieces::carveFromLargerPiece(std::size_t sizeClass) noexcept {
    // The tightest larger class first, so large pieces stay whole for large
    // requests as long as smaller ones serve.
    for (std::size_t larger = sizeClass + 1; larger < kClassCount; ++larger) {
        void* const piece = lists_[larger];
        if (piece == nullptr) {
            continue;
        }
        detail::unpoisonMemory(piece, sizeof(void*));
        lists_[larger] = *static_cast<void**>(piece);
        const std::size_t largerBytes = classBytes(larger);
        detail::poisonMemory(piece, largerBytes);
        retireChunkRest();
        free_ = static_cast<std::byte*>(piece);
        end_ = free_ + largerBytes;
        return true;
    }
    return false;
}

void SmallPieces::releaseChunks(BlockSource& source) noexcept {
    for (const Chunk& chunk : chunks_) {
        detail::unpoisonMemory(chunk.start, chunk.bytes);
        source.deallocate(chunk.start, chunk.bytes);
    }
    chunks_.clear();
    chunkBytes_ = 0;
    free_ = end_ = nullptr;
    lists_.fill(nullptr);
}

void SmallPieces::newChunk(std::size_t atLeast, BlockSource& source) {
    // Chunks grow with what the pieces hold, so a program with a few small
    // waveforms takes little; a piece larger than the chunk size gets a chunk
    // of its own size.
    std::size_t bytes = std::clamp(chunkBytes_, kFirstSmallChunkBytes,
                                   std::max(largestChunkBytes_, kFirstSmallChunkBytes));
    bytes = std::max(bytes, atLeast);
    if (chunkBytes_ + bytes > kSmallPiecesHugePagesFromBytes) {
        source.preferHugePages();
    }
    // Room for the record before the chunk is taken, so a failure leaks
    // nothing; the room grows by doubling (a compilation of many waveforms
    // takes tens of thousands of chunks).
    if (chunks_.size() == chunks_.capacity()) {
        chunks_.reserve(std::max<std::size_t>(16, 2 * chunks_.size()));
    }
    void* const start = source.allocate(bytes);
    retireChunkRest();
    chunks_.push_back(Chunk{start, bytes});
    chunkBytes_ += bytes;
    detail::poisonMemory(start, bytes);
    free_ = static_cast<std::byte*>(start);
    end_ = free_ + bytes;
}

void SmallPieces::retireChunkRest() noexcept {
    // What is left is a multiple of kAlignment: the largest class that fits,
    // again and again.
    while (static_cast<std::size_t>(end_ - free_) >= kAlignment) {
        const auto left = static_cast<std::size_t>(end_ - free_);
        std::size_t sizeClass = classOf(std::min(left, kLargestPieceBytes));
        if (classBytes(sizeClass) > left) {
            --sizeClass;
        }
        const std::size_t pieceBytes = classBytes(sizeClass);
        detail::unpoisonMemory(free_, sizeof(void*));
        giveBack(free_, pieceBytes);
        free_ += pieceBytes;
    }
    free_ = end_ = nullptr;
}

}  // namespace tarvek
