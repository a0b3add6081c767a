/*
 * Keeps returned mappings in one process-wide list and serves later requests from it by best fit.
 * Taking removes a block from the list and giving appends it, both under one mutex, while mapping
 * and unmapping happen outside it. A block is either in the list or with its user, never both.
 */
#include "foundation/kept_plain_blocks.hpp"

#include <array>
#include <cstdint>
#include <mutex>

#include "foundation/compiler_limits.hpp"
#include "foundation/memory_poison.hpp"
#include "foundation/page_mapping.hpp"

namespace tarvek::detail {

namespace {

// Kept blocks are at least 64 KiB long: the bound on their bytes bounds their
// number too.
constexpr std::size_t kMostKeptBlocks = 64;

// The lock guards the other members. The first count entries are in use, and bytes is the sum of
// their lengths.
struct Kept {
    std::mutex lock;
    // Oldest first.
    std::array<PlainBlock, kMostKeptBlocks> blocks{};
    std::size_t count = 0;
    std::size_t bytes = 0;

    // Needs i < count and the lock held. Later entries move down one place, which keeps the order
    // of age.
    void removeAt(std::size_t i) noexcept {
        bytes -= blocks[i].bytes;
        for (; i + 1 < count; ++i) {
            blocks[i] = blocks[i + 1];
        }
        --count;
    }
};

Kept& kept() noexcept {
    // Never destroyed: a compilation may give a block back while the
    // process exits.
    static Kept* const instance = new Kept;
    return *instance;
}

}  // namespace

PlainBlock takePlainBlock(std::size_t bytes) noexcept {
    const std::size_t rounded = wholePages(bytes);
    // A kept block up to twice the length must not overflow.
    if (rounded == 0 || rounded > SIZE_MAX / 2) {
        return {};
    }
    {
        Kept& k = kept();
        const std::lock_guard<std::mutex> guard(k.lock);
        // The value count stands for "none found yet".
        std::size_t best = k.count;
        for (std::size_t i = 0; i < k.count; ++i) {
            const std::size_t length = k.blocks[i].bytes;
            // A request of 64 KiB takes a kept block from 64 KiB up to just under 128 KiB. The
            // returned block keeps its full length, which may exceed the request.
            if (length >= rounded && length < 2 * rounded &&
                (best == k.count || length < k.blocks[best].bytes)) {
                best = i;
            }
        }
        if (best != k.count) {
            const PlainBlock block = k.blocks[best];
            k.removeAt(best);
            unpoisonMemory(block.start, block.bytes);
            return block;
        }
    }
    void* const start = mapPlainPages(rounded);
    return start != nullptr ? PlainBlock{start, rounded} : PlainBlock{};
}

void givePlainBlock(PlainBlock block) noexcept {
    if (block.start == nullptr) {
        return;
    }
    std::array<PlainBlock, kMostKeptBlocks + 1> gone{};
    std::size_t goneCount = 0;
    // Longer than the whole allowance: keeping it would push out the others and still not fit.
    if (block.bytes > kKeptPlainBlockBytes) {
        gone[goneCount++] = block;
    } else {
        Kept& k = kept();
        const std::lock_guard<std::mutex> guard(k.lock);
        // Ends at the latest with an empty list, where bytes is 0 and the block fits.
        while (k.count != 0 &&
               (k.count == kMostKeptBlocks || k.bytes + block.bytes > kKeptPlainBlockBytes)) {
            gone[goneCount++] = k.blocks[0];
            k.removeAt(0);
        }
        // Done before the block is listed and under the lock; otherwise another thread could take
        // it and have its memory poisoned while in use.
        poisonMemory(block.start, block.bytes);
        k.blocks[k.count++] = block;
        k.bytes += block.bytes;
    }
    // Unmapped outside the lock: the system call may take a while.
    for (std::size_t i = 0; i < goneCount; ++i) {
        unmapPages(gone[i].start, gone[i].bytes);
    }
}

std::size_t keptPlainBlockBytes() noexcept {
    Kept& k = kept();
    const std::lock_guard<std::mutex> guard(k.lock);
    return k.bytes;
}

std::size_t keptPlainBlockCount() noexcept {
    Kept& k = kept();
    const std::lock_guard<std::mutex> guard(k.lock);
    return k.count;
}

void dropKeptPlainBlocks() noexcept {
    std::array<PlainBlock, kMostKeptBlocks> gone{};
    std::size_t goneCount = 0;
    {
        Kept& k = kept();
        const std::lock_guard<std::mutex> guard(k.lock);
        // Taken from the back, so nothing has to be moved.
        while (k.count != 0) {
            gone[goneCount++] = k.blocks[k.count - 1];
            k.removeAt(k.count - 1);
        }
    }
    for (std::size_t i = 0; i < goneCount; ++i) {
        unmapPages(gone[i].start, gone[i].bytes);
    }
}

}  // namespace tarvek::detail
