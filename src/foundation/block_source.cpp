#include "foundation/block_source.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <new>

#include "foundation/compiler_limits.hpp"
#include "foundation/kept_plain_blocks.hpp"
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

// Where `block` lies within its piece (pieces start at a multiple of their size).
std::size_t offsetInPiece(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) & (detail::kHugePageBytes - 1);
}

std::size_t roundUpToHugePages(std::size_t bytes) {
    return (bytes + detail::kHugePageBytes - 1) / detail::kHugePageBytes * detail::kHugePageBytes;
}

// A block of its own larger than a piece faults in huge pages up to the
// last whole huge page of what was asked, and in plain pages beyond: a
// buffer reserved for a guessed length (the program list) then costs no
// more than it writes, not up to 2 MiB more, and one written to its end
// adds at most a huge page's worth of plain faults. Taken back in release().
void plainTail(std::byte* block, std::size_t bytes) noexcept {
    const std::size_t huge = bytes / detail::kHugePageBytes * detail::kHugePageBytes;
    const std::size_t mapped = roundUpToHugePages(bytes);
    if (huge != 0 && huge != mapped) {
        detail::adviseHugePages(block + huge, mapped - huge, false);
    }
}

}  // namespace

BlockSource::~BlockSource() {
    closing_ = true;
    small_.releaseChunks(*this);
    tree_.releaseChunks(*this);
    for (const auto& [start, bytes] : plainBlocks_) {
        detail::givePlainBlock(detail::PlainBlock{const_cast<std::byte*>(start), bytes});
    }
    // Every piece and own block lies in a reservation: they all go at once.
    for (const Reservation& reservation : reservations_) {
        detail::unmapPages(reservation.start, reservation.bytes);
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
            block = takeOwn(roundUpToHugePages(bytes));
            if (block != nullptr) {
                plainTail(static_cast<std::byte*>(block), bytes);
            }
        }
    }
    if (block == nullptr && !hugePages_ && bytes >= kSmallestBlockBytes) {
        block = takePlainBlock(bytes);
    }
    if (block == nullptr) {
        // A small block of a small compilation, or the system refused a mapping.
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
        if (bytes >= kSmallestBlockBytes && givePlainBlock(block)) {
            return;
        }
        ::operator delete(block, kHeapAlignment);
    } else if (closing_) {
        // Everything mapped goes with the source.
    } else if (mapping->second.kind == Kind::Own) {
        if (mapping->second.bytes == detail::kHugePageBytes && spares_.size() < keptPieces()) {
            // A block of one piece's size is kept as an empty piece.
            mapping->second = Mapping{detail::kHugePageBytes, Kind::Piece};
            spares_.push_back(mapping->first);
        } else {
            release(mapping);
        }
    } else {
        giveClassBlock(static_cast<std::byte*>(block), classOf(bytes), mapping);
    }
}

void* BlockSource::takeClassBlock(std::size_t sizeClass) {
    for (std::size_t c = sizeClass; c < kClassCount; ++c) {
        if (FreeBlock* const free = free_[c]) {
            Mapping& piece = mappingOf(free)->second;
            unlinkFree(free, piece);
            std::byte* const block = split(reinterpret_cast<std::byte*>(free), c, sizeClass, piece);
            detail::unpoisonMemory(block, classBytes(sizeClass));
            return block;
        }
    }
    std::byte* const start = newPiece();
    if (start == nullptr) {
        return nullptr;
    }
    detail::poisonMemory(start, detail::kHugePageBytes);
    Mapping& piece = mappings_.find(start)->second;
    piece.freeStarts = 0;
    // The piece is one block of the class above the largest: its upper
    // half goes on the largest class's list first.
    linkFree(start + kLargestClassBytes, kClassCount - 1, piece);
    std::byte* const block = split(start, kClassCount - 1, sizeClass, piece);
    detail::unpoisonMemory(block, classBytes(sizeClass));
    return block;
}

std::byte* BlockSource::split(std::byte* block, std::size_t from, std::size_t to,
                              Mapping& piece) noexcept {
    for (std::size_t c = from; c-- > to;) {
        linkFree(block + classBytes(c), c, piece);
    }
    return block;
}

void BlockSource::giveClassBlock(std::byte* block, std::size_t sizeClass,
                                 Mappings::iterator piece) noexcept {
    const auto* const start = piece->first;
    Mapping& mapping = piece->second;
    auto offset = static_cast<std::size_t>(block - start);
    // Joined with its other half while that is a free block of the same class.
    for (; sizeClass < kClassCount; ++sizeClass) {
        const std::size_t other = offset ^ classBytes(sizeClass);
        if ((mapping.freeStarts & (std::uint32_t{1} << (other / kSmallestBlockBytes))) == 0) {
            break;
        }
        auto* const half = reinterpret_cast<FreeBlock*>(const_cast<std::byte*>(start) + other);
        detail::unpoisonMemory(half, sizeof(FreeBlock));
        const std::size_t halfClass = half->sizeClass;
        detail::poisonMemory(half, sizeof(FreeBlock));
        if (halfClass != sizeClass) {
            // The other half is cut smaller: some of it is in use.
            break;
        }
        unlinkFree(half, mapping);
        offset = std::min(offset, other);
    }
    if (sizeClass == kClassCount) {
        pieceEmptied(piece);
        return;
    }
    linkFree(const_cast<std::byte*>(start) + offset, sizeClass, mapping);
}

void BlockSource::linkFree(std::byte* block, std::size_t sizeClass, Mapping& piece) noexcept {
    detail::unpoisonMemory(block, sizeof(FreeBlock));
    auto* const free = reinterpret_cast<FreeBlock*>(block);
    free->previous = nullptr;
    free->next = free_[sizeClass];
    free->sizeClass = sizeClass;
    if (free->next != nullptr) {
        detail::unpoisonMemory(free->next, sizeof(FreeBlock));
        free->next->previous = free;
        detail::poisonMemory(free->next, sizeof(FreeBlock));
    }
    free_[sizeClass] = free;
    piece.freeStarts |= std::uint32_t{1} << (offsetInPiece(block) / kSmallestBlockBytes);
    // A use of a block given back is caught while it waits for reuse.
    detail::poisonMemory(block, classBytes(sizeClass));
}

void BlockSource::unlinkFree(FreeBlock* block, Mapping& piece) noexcept {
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
    piece.freeStarts &= ~(std::uint32_t{1} << (offsetInPiece(block) / kSmallestBlockBytes));
}

void BlockSource::pieceEmptied(Mappings::iterator piece) noexcept {
    piece->second.freeStarts = 0;
    if (spares_.size() < keptPieces()) {
        // Room was made when the piece was entered.
        spares_.push_back(piece->first);
        return;
    }
    release(piece);
}

std::size_t BlockSource::keptPieces() const noexcept {
    return std::max(kKeptEmptyPiecesBytes, mappedBytes_ / kKeptEmptyPiecesShare) /
           detail::kHugePageBytes;
}

std::byte* BlockSource::newPiece() {
    if (!spares_.empty()) {
        // An emptied piece, its memory still there: cut whole again.
        const std::byte* const start = spares_.back();
        spares_.pop_back();
        return const_cast<std::byte*>(start);
    }
    if (!released_.empty()) {
        const std::byte* const start = released_.back();
        const auto run = mappings_.find(start);
        if (run->second.bytes > detail::kHugePageBytes) {
            // The rest of the run waits as a run of its own.
            const std::byte* const rest = start + detail::kHugePageBytes;
            reserveReleasedRoom();
            mappings_.emplace(rest, Mapping{run->second.bytes - detail::kHugePageBytes, Kind::Released});
            released_.back() = rest;
        } else {
            released_.pop_back();
        }
        run->second = Mapping{detail::kHugePageBytes, Kind::Piece};
        mappedBytes_ += detail::kHugePageBytes;
        return freshPiece(const_cast<std::byte*>(start));
    }
    std::byte* const piece = takeReserved(detail::kHugePageBytes);
    if (piece == nullptr) {
        return nullptr;
    }
    reserveReleasedRoom();
    mappings_.emplace(piece, Mapping{detail::kHugePageBytes, Kind::Piece});
    mappedBytes_ += detail::kHugePageBytes;
    return freshPiece(piece);
}

std::byte* BlockSource::freshPiece(std::byte* piece) noexcept {
    if (plainPieces_) {
        // Refused advice leaves huge pages: more resident, nothing wrong.
        detail::adviseHugePages(piece, detail::kHugePageBytes, false);
    }
    return piece;
}

void* BlockSource::takeOwn(std::size_t bytes) {
    if (bytes == detail::kHugePageBytes && !spares_.empty()) {
        // A kept piece, whole.
        const std::byte* const start = spares_.back();
        spares_.pop_back();
        mappings_.find(start)->second = Mapping{bytes, Kind::Own};
        return const_cast<std::byte*>(start);
    }
    // A larger block cannot be cut from the kept pieces: their memory goes
    // first, so that keeping it never adds to what the compilation holds at
    // its peak.
    while (!spares_.empty()) {
        const std::byte* const start = spares_.back();
        spares_.pop_back();
        release(mappings_.find(start));
    }
    std::byte* const block = takeReserved(bytes);
    if (block == nullptr) {
        return nullptr;
    }
    reserveReleasedRoom();
    mappings_.emplace(block, Mapping{bytes, Kind::Own});
    mappedBytes_ += bytes;
    return block;
}

void* BlockSource::takePlainBlock(std::size_t bytes) {
    if (plainBlocks_.size() == plainBlocks_.capacity()) {
        plainBlocks_.reserve(std::max<std::size_t>(2 * plainBlocks_.capacity(), 8));
    }
    const detail::PlainBlock block = detail::takePlainBlock(bytes);
    if (block.start != nullptr) {
        // Room was made above.
        plainBlocks_.emplace_back(static_cast<const std::byte*>(block.start), block.bytes);
        // The rest of the last page is not the caller's.
        detail::poisonMemory(static_cast<std::byte*>(block.start) + bytes, block.bytes - bytes);
    }
    return block.start;
}

bool BlockSource::givePlainBlock(void* block) noexcept {
    const auto found = std::find_if(
        plainBlocks_.begin(), plainBlocks_.end(),
        [block](const auto& entry) { return entry.first == static_cast<const std::byte*>(block); });
    if (found == plainBlocks_.end()) {
        return false;
    }
    detail::givePlainBlock(detail::PlainBlock{block, found->second});
    *found = plainBlocks_.back();
    plainBlocks_.pop_back();
    return true;
}

std::byte* BlockSource::takeReserved(std::size_t bytes) {
    if (static_cast<std::size_t>(reserveEnd_ - reserveFree_) < bytes) {
        const std::size_t grown =
            std::clamp(reservedBytes_, kFirstReservationBytes, kLargestReservationBytes);
        const std::size_t reserve = std::max(roundUpToHugePages(grown), bytes);
        reservations_.reserve(reservations_.size() + 1);
        auto* const start = static_cast<std::byte*>(detail::mapHugePages(reserve));
        if (start == nullptr) {
            return nullptr;
        }
        reservations_.push_back(Reservation{start, reserve});
        reservedBytes_ += reserve;
        if (reserveFree_ != reserveEnd_) {
            // The untouched rest of the last reservation is cut into pieces
            // before the new one.
            const auto rest = static_cast<std::size_t>(reserveEnd_ - reserveFree_);
            reserveReleasedRoom();
            mappings_.emplace(reserveFree_, Mapping{rest, Kind::Released});
            released_.push_back(reserveFree_);
        }
        reserveFree_ = start;
        reserveEnd_ = start + reserve;
    }
    std::byte* const taken = reserveFree_;
    reserveFree_ += bytes;
    return taken;
}

void BlockSource::release(Mappings::iterator mapping) noexcept {
    auto* const start = const_cast<std::byte*>(mapping->first);
    detail::releasePages(start, mapping->second.bytes);
    if (mapping->second.kind == Kind::Own && mapping->second.bytes > detail::kHugePageBytes) {
        // Cut into pieces again, its range takes huge pages everywhere.
        detail::adviseHugePages(start, mapping->second.bytes, true);
    }
    mappedBytes_ -= mapping->second.bytes;
    mapping->second.kind = Kind::Released;
    mapping->second.freeStarts = 0;
    // Room was made when the mapping was entered.
    released_.push_back(mapping->first);
}

void BlockSource::reserveReleasedRoom() {
    // Every entry, and the one about to be entered, may be released at once.
    if (released_.capacity() < mappings_.size() + 1) {
        released_.reserve(std::max(2 * released_.capacity(), mappings_.size() + 1));
    }
    if (spares_.capacity() < mappings_.size() + 1) {
        spares_.reserve(std::max(2 * spares_.capacity(), mappings_.size() + 1));
    }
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

void* BlockSource::allocateSmall(std::size_t bytes, SmallPool pool) {
    if (pool == SmallPool::general) {
        return small_.take(bytes, *this);
    }
    void* const piece = tree_.take(bytes, *this);
    ++treePieces_;
    return piece;
}

void BlockSource::deallocateSmall(void* piece, std::size_t bytes, SmallPool pool) noexcept {
    // Another thread (or this one between the compilation's operations) only
    // lets go of the piece: the lists are the compilation's thread's alone.
    // A tree piece given back there stays counted, so its chunks stay too.
    if (tCurrent != this || piece == nullptr) {
        return;
    }
    if (pool == SmallPool::general) {
        small_.giveBack(piece, bytes);
        return;
    }
    tree_.giveBack(piece, bytes);
    if (--treePieces_ == 0 && !closing_) {
        tree_.releaseChunks(*this);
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
