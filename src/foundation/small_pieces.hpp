#pragma once

// The small pieces of one block source (see BlockSource::allocateSmall): the
// objects a compilation makes by the thousand (sample buffers of generated
// waveforms, waveform records, play nodes, planner records, short lists). They
// are cut from chunks of the source, so that ten thousand waveforms of 8 KiB
// do not take ten thousand pieces of fresh heap: on a thread other than the
// process's first the C library gives that heap back after every
// compilation, and each of its 4 KiB pages costs a fault the next time.
// Chunks grow with what the pieces hold (a program with a few short
// waveforms takes one small chunk); once they hold more than
// kSmallPiecesHugePagesFromBytes the source is asked for huge pages, which
// the kernel maps 2 MiB per fault.
//
// Sizes come in classes: 16-byte steps up to 256 bytes, then eight per
// doubling, each plus 16 bytes, so that a power of two with a 16-byte header
// in front (the sample buffer of 1,024 samples, see SampleAllocator) fits
// exactly and a piece wastes at most an eighth of its size and 16 bytes. A
// piece given back waits in its class's list for the next request of that
// class, and the unused end of a chunk is cut into pieces of the largest
// classes that fit when the next chunk is opened. A request that finds its
// class's list empty and its chunk spent opens no new chunk while a piece of
// a larger class waits: that piece is cut like a chunk, so the pieces one
// stage gives back serve the next stage's requests of other sizes. Chunks go
// back to the source with releaseChunks.
//
// Not for sharing between threads: the source decides who may give pieces
// back (only the thread running its compilation).

#include <array>
#include <bit>
#include <cstddef>
#include <vector>

#include "foundation/compiler_limits.hpp"

namespace tarvek {

class BlockSource;

// Which pieces of a block source a small piece is cut from: the general
// ones, or the play tree's, whose chunks go back to the source as soon as
// none of their pieces is in use.
enum class SmallPool : unsigned char { general, tree };

class SmallPieces {
  public:
    // Every piece starts at a multiple of this, and its size is one.
    static constexpr std::size_t kAlignment = 16;
    // Classes of 16-byte steps up to this size; above it one class of
    // kFineStepsUpTo + kAlignment, then eight per doubling plus kAlignment.
    static constexpr std::size_t kFineStepsUpTo = 256;
    static constexpr std::size_t kFirstCoarseShift = 8;  // 1 << 8 == kFineStepsUpTo
    static constexpr std::size_t kFineClassCount = kFineStepsUpTo / kAlignment;
    // The largest piece: a sample buffer just below kLargeBufferBytes with
    // its header fits.
    static constexpr std::size_t kLargestPieceBytes = (std::size_t{128} << 10) + kAlignment;
    static constexpr std::size_t kClassCount = kFineClassCount + 1 + 8 * 9;

    // The class of a piece of `bytes` (0 ... kLargestPieceBytes; 0 is served
    // as 1) and the bytes a class holds.
    static constexpr std::size_t classOf(std::size_t bytes) noexcept {
        if (bytes <= kFineStepsUpTo) {
            return bytes == 0 ? 0 : (bytes - 1) / kAlignment;
        }
        if (bytes <= kFineStepsUpTo + kAlignment) {
            return kFineClassCount;
        }
        // 2^k < payload <= 2^(k+1): eight classes of 2^k / 8 each.
        const std::size_t payload = bytes - kAlignment;
        const auto k = static_cast<std::size_t>(std::bit_width(payload - 1)) - 1;
        const std::size_t step = (std::size_t{1} << k) / 8;
        const std::size_t i = (payload - (std::size_t{1} << k) + step - 1) / step;  // 1 ... 8
        return kFineClassCount + 1 + (k - kFirstCoarseShift) * 8 + (i - 1);
    }
    static constexpr std::size_t classBytes(std::size_t sizeClass) noexcept {
        if (sizeClass < kFineClassCount) {
            return (sizeClass + 1) * kAlignment;
        }
        if (sizeClass == kFineClassCount) {
            return kFineStepsUpTo + kAlignment;
        }
        const std::size_t coarse = sizeClass - kFineClassCount - 1;
        const std::size_t base = std::size_t{1} << (kFirstCoarseShift + coarse / 8);
        return base + (coarse % 8 + 1) * (base / 8) + kAlignment;
    }

    SmallPieces() = default;
    // Chunks grow up to `largestChunkBytes` (at least kFirstSmallChunkBytes).
    explicit SmallPieces(std::size_t largestChunkBytes) noexcept
        : largestChunkBytes_(largestChunkBytes) {}
    SmallPieces(const SmallPieces&) = delete;
    SmallPieces& operator=(const SmallPieces&) = delete;

    // A piece of at least `bytes` bytes (at most kLargestPieceBytes), cut
    // from a chunk of `source`. Throws std::bad_alloc when no memory is left.
    void* take(std::size_t bytes, BlockSource& source);
    // Puts a piece of `take` (same `bytes`) on its class's list.
    void giveBack(void* piece, std::size_t bytes) noexcept;
    // Every chunk goes back to `source`; pieces still in use go with them.
    void releaseChunks(BlockSource& source) noexcept;

    // Bytes of the chunks taken from the source.
    std::size_t chunkBytes() const noexcept { return chunkBytes_; }

  private:
    struct Chunk {
        void* start;
        std::size_t bytes;
    };

    void newChunk(std::size_t atLeast, BlockSource& source);
    // Makes a waiting piece of the smallest larger class than `sizeClass`
    // the piece new ones are cut from, the rest of the current one going to
    // the lists; false when no larger piece waits.
    bool carveFromLargerPiece(std::size_t sizeClass) noexcept;
    // Cuts [free_, end_) into pieces of the largest classes that fit.
    void retireChunkRest() noexcept;

    std::vector<Chunk> chunks_;
    std::size_t chunkBytes_ = 0;
    std::size_t largestChunkBytes_ = kLargestSmallChunkBytes;
    // What is left of the chunk pieces are cut from.
    std::byte* free_ = nullptr;
    std::byte* end_ = nullptr;
    // Per class, the pieces waiting for reuse (each holds the next).
    std::array<void*, kClassCount> lists_{};
};

}  // namespace tarvek
