#pragma once

// The small sample buffers of one compilation (the samples and marker bytes
// of a generated waveform of a few thousand samples, and the buffers its
// generation goes through). They are cut from chunks the compilation's block
// source hands out, so that ten thousand waveforms of 8 KiB do not take ten
// thousand pieces of fresh heap: on a thread other than the process's first
// the C library gives that heap back after every compilation, and each of its
// 4 KiB pages costs a fault the next time. Once the arena holds more than
// kSampleHugePagesFromBytes it asks the source for huge pages, which the
// kernel maps 2 MiB per fault.
//
// Sizes come in classes (16-byte steps up to 256 bytes, then eight per
// doubling), each class a block of that payload plus one header (see
// SampleAllocator); a block given back waits in its class's list for the
// next buffer of that class. Chunks go back to the source when the arena
// goes.
//
// The arena lives as long as its last holder: the compilation (through
// SampleArenaRef) and every buffer cut from it. A buffer that outlives the
// compilation (a waveform handed to the caller) keeps the arena, and so its
// chunks and its source, alive until it is freed. Only the thread that runs
// the compilation (the one on which the arena is current) puts blocks back
// into the lists; a buffer freed on any other thread only lets go of its
// reference, and its block waits for the arena to go.

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tarvek {

class BlockSource;

class SampleArena {
  public:
    // Bytes in front of every buffer (the arena it came from); also the
    // alignment of every buffer.
    static constexpr std::size_t kHeaderBytes = 16;
    // Payloads up to this size come in classes; larger ones are not the
    // arena's (SampleAllocator takes them from the block source directly).
    static constexpr std::size_t kLargestPayloadBytes = std::size_t{64} << 10;
    // Classes of 16-byte steps up to this payload; eight per doubling above.
    static constexpr std::size_t kFineStepsUpTo = 256;
    static constexpr std::size_t kClassCount = 16 + 8 * 8;
    static constexpr std::size_t kFirstCoarseShift = 8;  // 1 << 8 == kFineStepsUpTo

    // The class of a payload of `bytes` (1 ... kLargestPayloadBytes) and the
    // payload a class holds.
    static constexpr std::size_t classOf(std::size_t bytes) noexcept {
        if (bytes <= kFineStepsUpTo) {
            return bytes == 0 ? 0 : (bytes - 1) / 16;
        }
        // 2^k < bytes <= 2^(k+1): eight classes of 2^k / 8 each.
        const auto k = static_cast<std::size_t>(std::bit_width(bytes - 1)) - 1;
        const std::size_t step = (std::size_t{1} << k) / 8;
        const std::size_t i = (bytes - (std::size_t{1} << k) + step - 1) / step;  // 1 ... 8
        return kFineStepsUpTo / 16 + (k - kFirstCoarseShift) * 8 + (i - 1);
    }
    static constexpr std::size_t classPayload(std::size_t sizeClass) noexcept {
        if (sizeClass < kFineStepsUpTo / 16) {
            return (sizeClass + 1) * 16;
        }
        const std::size_t coarse = sizeClass - kFineStepsUpTo / 16;
        const std::size_t base = std::size_t{1} << (kFirstCoarseShift + coarse / 8);
        return base + (coarse % 8 + 1) * (base / 8);
    }

    // An arena that takes its chunks from `source` (kept alive until the
    // arena goes).
    explicit SampleArena(std::shared_ptr<BlockSource> source);
    SampleArena(const SampleArena&) = delete;
    SampleArena& operator=(const SampleArena&) = delete;

    // The arena of the compilation running on this thread; null outside one.
    static SampleArena* current() noexcept;

    // A block of class `sizeClass` (header and payload), aligned to
    // kHeaderBytes; the arena counts one more holder. Throws std::bad_alloc.
    void* take(std::size_t sizeClass);
    // Gives back a block of `take`; the arena counts one holder less and
    // goes with its last.
    void giveBack(void* block, std::size_t sizeClass) noexcept;

    void addHolder() noexcept { holders_.fetch_add(1, std::memory_order_relaxed); }
    void dropHolder() noexcept {
        if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

    // Bytes of the chunks taken from the source.
    std::size_t chunkBytes() const noexcept { return chunkBytes_; }

  private:
    friend class SampleArenaScope;

    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        void* start;
        std::size_t bytes;
    };

    ~SampleArena();
    void newChunk(std::size_t atLeast);

    std::atomic<std::size_t> holders_{0};
    std::shared_ptr<BlockSource> source_;
    std::vector<Chunk> chunks_;
    std::size_t chunkBytes_ = 0;
    std::byte* free_ = nullptr;
    std::byte* end_ = nullptr;
    std::array<FreeBlock*, kClassCount> lists_{};
};

// The compilation's hold on its arena.
class SampleArenaRef {
  public:
    SampleArenaRef() noexcept = default;
    explicit SampleArenaRef(SampleArena* arena) noexcept : arena_(arena) {
        if (arena_ != nullptr) {
            arena_->addHolder();
        }
    }
    SampleArenaRef(const SampleArenaRef& other) noexcept : SampleArenaRef(other.arena_) {}
    SampleArenaRef(SampleArenaRef&& other) noexcept : arena_(std::exchange(other.arena_, nullptr)) {}
    SampleArenaRef& operator=(SampleArenaRef other) noexcept {
        std::swap(arena_, other.arena_);
        return *this;
    }
    ~SampleArenaRef() {
        if (arena_ != nullptr) {
            arena_->dropHolder();
        }
    }
    SampleArena* get() const noexcept { return arena_; }

    // A new arena on `source`.
    static SampleArenaRef make(std::shared_ptr<BlockSource> source);

  private:
    SampleArena* arena_ = nullptr;
};

// Makes `arena` the thread's current sample arena while it lives; the one
// current before comes back after. The caller keeps the arena held for as
// long as the scope lives.
class SampleArenaScope {
  public:
    explicit SampleArenaScope(const SampleArenaRef& arena) noexcept;
    ~SampleArenaScope();
    SampleArenaScope(const SampleArenaScope&) = delete;
    SampleArenaScope& operator=(const SampleArenaScope&) = delete;

  private:
    SampleArena* previous_;
};

}  // namespace tarvek
