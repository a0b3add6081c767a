#pragma once

// The large blocks of one compilation: the blocks of its trees and the
// buffer of its program list (any container that takes LargeBufferAllocator
// may join them). A compilation that holds little takes them as kept plain
// blocks (see kept_plain_blocks.hpp): mappings that the next small
// compilation takes again with their pages, so that compiling a small
// program again and again neither grows the process nor faults (blocks
// below kSmallestBlockBytes come from the heap). Once it holds a lot (or its program text
// says it will), the source maps memory in huge-page-sized pieces, 2 MiB
// aligned and advised for huge pages (until the compilation has its largest
// part behind it: see freshPiecesInPlainPages), and cuts blocks from them: the kernel
// then maps 2 MiB per first touch instead of 4 KiB, which is what a
// compilation of a large program spent most of its time on when every block
// it took was fresh memory (always so on a thread other than the process's
// first, whose heap the C library gives back).
//
// The source maps address space in reservations that grow with what it has
// taken (up to kLargestReservationBytes each), so that a compilation of a
// gigabyte makes a few dozen mappings, not one per 2 MiB piece: every
// mapping costs several system calls, and two compilations on two threads
// contend for the process's memory map in each of them.
//
// A piece is cut in halves, the halves in halves, down to the smallest
// class, so that every block starts at a multiple of its size within its
// piece. A request takes a free block of its class, else splits the smallest
// free larger one, and only then cuts a fresh piece; a block given back joins
// its other half when that is free too, up to the whole piece. Memory a
// buffer left behind when it grew (or a tree when it went) then serves
// requests of every class instead of waiting for its own while fresh pieces
// are mapped beside it. A 2 MiB piece all of whose blocks are back is kept
// with its memory, and cut again before any fresh memory is taken (memory
// given back and taken again is then not zeroed twice), up to
// kKeptEmptyPiecesBytes or an eighth of what is mapped; beyond that it gives
// its memory back to the system. Kept pieces
// also give their memory back before a block of its own is mapped, so that
// the memory a tree gives back while the program list grows does not stay
// with the trees: keeping them never raises the peak. A block of
// its own above the largest class does the same when it goes. The address
// range of such memory stays reserved and is the first a new piece is cut
// from. Everything mapped goes back to the system when the last owner lets go
// of the source, that is when the compilation and everything it made are
// gone; only kept plain blocks outlive it.
//
// The thread's current source (see BlockSourceScope) is where the memory of
// the compilation running on that thread comes from; code that takes blocks
// asks for it when it starts holding memory and keeps the source alive for as
// long as it holds blocks from it.
//
// Small pieces (see allocateSmall and SmallPieces) serve the objects a
// compilation makes by the thousand (sample buffers, waveform records, play
// nodes, planner records, short lists): they are cut from chunks of the
// source, so they share its huge pages instead of touching fresh heap pages
// one by one on a thread whose heap the C library gave back. Whoever holds a
// piece holds the source (a buffer may outlive its compilation); only the
// thread running the compilation, the one on which the source is current,
// puts a piece given back up for reuse: one given back on any other thread
// (or outside the compilation's operations) waits for the source to go.
//
// Not for sharing between threads: one compilation, one thread at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/compiler_limits.hpp"
#include "foundation/small_pieces.hpp"

namespace tarvek {

class BlockSource : public std::enable_shared_from_this<BlockSource> {
  public:
    // Blocks below this size come in this size (it is the block size of the
    // trees); sizes up to kLargestClassBytes are rounded up to a power of
    // two and cut from shared pieces; larger ones get a mapping of their own.
    static constexpr std::size_t kSmallestBlockBytes = std::size_t{64} << 10;
    static constexpr std::size_t kLargestClassBytes = std::size_t{1} << 20;
    // Every block starts at a multiple of this.
    static constexpr std::size_t kBlockAlignment = 64;

    BlockSource() = default;
    // Everything mapped goes back to the system.
    ~BlockSource();
    BlockSource(const BlockSource&) = delete;
    BlockSource& operator=(const BlockSource&) = delete;

    // A block of at least `bytes` bytes (non-zero), aligned to
    // kBlockAlignment. Throws std::bad_alloc when no memory is left.
    void* allocate(std::size_t bytes);
    // Gives back a block of `allocate` with the same `bytes`.
    void deallocate(void* block, std::size_t bytes) noexcept;

    // Pieces up to this size come from allocateSmall.
    static constexpr std::size_t kLargestSmallBytes = SmallPieces::kLargestPieceBytes;
    // Every small piece starts at a multiple of this.
    static constexpr std::size_t kSmallAlignment = SmallPieces::kAlignment;
    // A piece of at least `bytes` bytes (0 to kLargestSmallBytes), aligned
    // to kSmallAlignment, cut from a chunk of this source in the size classes
    // of SmallPieces. Throws std::bad_alloc when no memory is left.
    // With SmallPool::tree the piece comes from the tree's chunks.
    void* allocateSmall(std::size_t bytes, SmallPool pool = SmallPool::general);
    // Gives back a piece of `allocateSmall` with the same `bytes` and pool:
    // it waits for the next request of its class when this source is the
    // thread's current one, else for the source to go. The tree's chunks go
    // back as soon as the last of their pieces does (given back on the
    // compilation's thread).
    void deallocateSmall(void* piece, std::size_t bytes,
                         SmallPool pool = SmallPool::general) noexcept;
    // Bytes of the chunks small pieces are cut from.
    std::size_t smallChunkBytes() const noexcept {
        return small_.chunkBytes() + tree_.chunkBytes();
    }

    // From now on blocks come from huge pages, whatever is held so far (the
    // compilation knows it is a large one).
    void preferHugePages() noexcept { hugePages_ = true; }
    bool onHugePages() const noexcept { return hugePages_; }
    // From now on a fresh piece faults in plain pages, so that only what is
    // touched of it becomes resident. The compilation calls it once the
    // largest part of what it holds is behind it: the later stages' tables
    // then take the blocks given back before them, and what does not fit
    // there costs its own size, not a whole huge page on top of the peak.
    // Kept pieces and blocks of their own are as before. With `plain` false,
    // fresh pieces take huge pages again (a new compilation begins).
    void freshPiecesInPlainPages(bool plain = true) noexcept { plainPieces_ = plain; }

    // Bytes handed out and not given back.
    std::size_t heldBytes() const noexcept { return heldBytes_; }
    // Bytes of the pieces and blocks the source holds memory for now: those in
    // use and the spare piece (address space reserved and not touched, or
    // whose memory went back to the system, is not counted).
    std::size_t mappedBytes() const noexcept { return mappedBytes_; }
    // Address space reserved from the system, touched or not, and the
    // mappings it took.
    std::size_t reservedBytes() const noexcept { return reservedBytes_; }
    std::size_t reservationCount() const noexcept { return reservations_.size(); }

    // The source of the compilation running on this thread; null outside one.
    static std::shared_ptr<BlockSource> current() noexcept;
    // The same without taking a share of it.
    static BlockSource* currentSource() noexcept;

  private:
    friend class BlockSourceScope;

    static constexpr std::size_t kClassCount = 5;  // 64 KiB ... 1 MiB
    static_assert(kSmallestBlockBytes << (kClassCount - 1) == kLargestClassBytes);

    // The head of a block waiting in its class's list.
    struct FreeBlock {
        FreeBlock* previous;
        FreeBlock* next;
        std::size_t sizeClass;
    };
    // Smallest blocks in a piece: each has a bit in Mapping::freeStarts.
    static constexpr std::size_t kUnitsPerPiece = (std::size_t{2} << 20) / kSmallestBlockBytes;
    static_assert(kUnitsPerPiece <= 32);
    enum class Kind : unsigned char {
        // A 2 MiB piece that blocks are cut from.
        Piece,
        // A block of its own above the largest class.
        Own,
        // Reserved address space whose memory went back to the system (or
        // was never touched): whole pieces waiting to be cut again.
        Released,
    };
    struct Mapping {
        std::size_t bytes;
        Kind kind;
        // For a piece being cut: bit u is set when a free block starts at
        // its u-th smallest block (the block's head tells its class).
        std::uint32_t freeStarts = 0;
    };
    using Mappings = std::map<const std::byte*, Mapping>;
    struct Reservation {
        std::byte* start;
        std::size_t bytes;
    };

    void* takeClassBlock(std::size_t sizeClass);
    // Puts `block` of `sizeClass` in `piece` on its class's list, joined with
    // its free other halves; a piece that is whole again is emptied.
    void giveClassBlock(std::byte* block, std::size_t sizeClass, Mappings::iterator piece) noexcept;
    void linkFree(std::byte* block, std::size_t sizeClass, Mapping& piece) noexcept;
    void unlinkFree(FreeBlock* block, Mapping& piece) noexcept;
    // Cuts `block` of class `from` down to `to`: the upper halves go on
    // their lists, the lower one is returned.
    std::byte* split(std::byte* block, std::size_t from, std::size_t to, Mapping& piece) noexcept;
    // A piece none of whose blocks is in use: kept with its memory, or released.
    void pieceEmptied(Mappings::iterator piece) noexcept;
    // How many emptied pieces keep their memory now.
    std::size_t keptPieces() const noexcept;
    // A fresh piece to cut blocks from: released address space first, else
    // the reservation. Null when the system refuses a new reservation.
    std::byte* newPiece();
    // `piece`, fresh memory, advised for plain pages when fresh pieces take them.
    std::byte* freshPiece(std::byte* piece) noexcept;
    // A block of its own of `bytes` (a multiple of 2 MiB); null when refused.
    void* takeOwn(std::size_t bytes);
    // A kept plain block (see kept_plain_blocks.hpp) for a small
    // compilation's block of `bytes`; null when the system refuses.
    void* takePlainBlock(std::size_t bytes);
    // Gives `block` back to the kept plain blocks when it is one of them.
    bool givePlainBlock(void* block) noexcept;
    // `bytes` (a multiple of 2 MiB) of untouched reserved address space,
    // reserving more when the current reservation has too little; null when
    // the system refuses.
    std::byte* takeReserved(std::size_t bytes);
    // Gives the memory of a piece or an own block back to the system; its
    // range waits to be cut into pieces again.
    void release(Mappings::iterator mapping) noexcept;
    // Room for every mapping entry and one more to be released without
    // allocating in release(): called before an entry is made.
    void reserveReleasedRoom();
    // The mapping that holds `block`, or mappings_.end() for heap memory.
    Mappings::iterator mappingOf(const void* block) noexcept;

    bool hugePages_ = false;
    bool plainPieces_ = false;
    std::size_t heldBytes_ = 0;
    std::size_t mappedBytes_ = 0;
    // Every mapping held, by start.
    Mappings mappings_;
    // Emptied pieces whose memory is kept for the next blocks, whole:
    // kKeptEmptyPiecesBytes of them, or the kKeptEmptyPiecesShare-th part of
    // what is mapped when that is more.
    std::vector<const std::byte*> spares_;
    // Every reservation, and the untouched rest of the last one.
    std::vector<Reservation> reservations_;
    std::size_t reservedBytes_ = 0;
    std::byte* reserveFree_ = nullptr;
    std::byte* reserveEnd_ = nullptr;
    // The kept plain blocks held, with their lengths (a small compilation
    // holds a few dozen at most).
    std::vector<std::pair<const std::byte*, std::size_t>> plainBlocks_;
    // Starts of the Released mappings, the last one cut first.
    std::vector<const std::byte*> released_;
    // The source is going: blocks given back need no bookkeeping.
    bool closing_ = false;
    std::array<FreeBlock*, kClassCount> free_{};
    SmallPieces small_;
    SmallPieces tree_{kLargestTreeChunkBytes};
    // Pieces of tree_ in use.
    std::size_t treePieces_ = 0;
};

// Makes `source` the thread's current block source while it lives; the one
// current before comes back after. The caller keeps `source` owned for as
// long as the scope lives.
class BlockSourceScope {
  public:
    explicit BlockSourceScope(const std::shared_ptr<BlockSource>& source) noexcept;
    ~BlockSourceScope();
    BlockSourceScope(const BlockSourceScope&) = delete;
    BlockSourceScope& operator=(const BlockSourceScope&) = delete;

  private:
    BlockSource* previous_;
};

}  // namespace tarvek
