#include "foundation/large_buffer_allocator.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "foundation/block_source.hpp"

namespace tarvek::detail {

namespace {

// In front of every small buffer: the source it came from (none: the heap).
using Owner = std::shared_ptr<BlockSource>;
constexpr std::size_t kHeaderBytes = kLargeBufferAlignment;
static_assert(sizeof(Owner) <= kHeaderBytes && alignof(Owner) <= kHeaderBytes);

// Writes the owner in front of the buffer cut from `block` and returns the buffer.
void* wrapOwned(void* block, Owner source) noexcept {
    ::new (block) Owner(std::move(source));
    return static_cast<std::byte*>(block) + kHeaderBytes;
}

// The block a buffer was cut from, and its owner taken out of the header (first: the
// source may go with the last buffer it handed out).
std::pair<void*, Owner> unwrapOwner(void* buffer) noexcept {
    void* const block = static_cast<std::byte*>(buffer) - kHeaderBytes;
    Owner* const header = std::launder(static_cast<Owner*>(block));
    Owner source = std::move(*header);
    header->~Owner();
    return {block, std::move(source)};
}

// The sources of the large buffers cut from a block source, by address. A
// large buffer carries no header: its size is often a power of two (a
// waveform of 65,536 samples), and the source's blocks come in powers of two,
// so a header in front would double the block it takes. Large buffers are
// few (each is 64 KiB or more), so one table for the process, under a lock,
// costs nothing next to the memory they hold. A buffer missing from it came
// from the heap. The table is never destroyed: buffers may go back while the
// process ends.
class LargeBufferOwners {
  public:
    void add(const void* buffer, Owner source) {
        const std::lock_guard lock(mutex_);
        owners_.emplace(buffer, std::move(source));
    }
    // The source of `buffer`, taken out of the table; null for the heap.
    Owner take(const void* buffer) noexcept {
        const std::lock_guard lock(mutex_);
        const auto found = owners_.find(buffer);
        if (found == owners_.end()) {
            return nullptr;
        }
        Owner source = std::move(found->second);
        owners_.erase(found);
        return source;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<const void*, Owner> owners_;
};

LargeBufferOwners& largeBufferOwners() {
    static auto* const owners = new LargeBufferOwners();  // never destroyed (see above)
    return *owners;
}

}  // namespace

void* allocateLargeBuffer(std::size_t bytes) {
    Owner source = BlockSource::current();
    if (!source) {
        return ::operator new(bytes);
    }
    void* const buffer = source->allocate(bytes);
    try {
        largeBufferOwners().add(buffer, source);
    } catch (...) {
        source->deallocate(buffer, bytes);
        throw;
    }
    return buffer;
}

void deallocateLargeBuffer(void* buffer, std::size_t bytes) noexcept {
    if (buffer == nullptr) {
        return;
    }
    // Taken out first: the source may go with the last buffer it handed out.
    const Owner source = largeBufferOwners().take(buffer);
    if (source) {
        source->deallocate(buffer, bytes);
    } else {
        ::operator delete(buffer);
    }
}

void* allocateSmallBuffer(std::size_t bytes) {
    const std::size_t total = bytes + kHeaderBytes;
    BlockSource* const current = BlockSource::currentSource();
    Owner source;
    void* block = nullptr;
    if (current != nullptr && current->onHugePages() && total <= BlockSource::kLargestSmallBytes) {
        source = current->shared_from_this();
        block = source->allocateSmall(total);
    } else {
        block = ::operator new(total);
    }
    return wrapOwned(block, std::move(source));
}

void* allocatePieceBuffer(std::size_t bytes) {
    static_assert(kLargeBufferBytes + kHeaderBytes <= BlockSource::kLargestSmallBytes);
    if (bytes >= kLargeBufferBytes) {
        throw std::bad_array_new_length();
    }
    Owner source = BlockSource::current();
    void* const block = source ? source->allocateSmall(bytes + kHeaderBytes)
                               : ::operator new(bytes + kHeaderBytes);
    return wrapOwned(block, std::move(source));
}

void deallocateSmallBuffer(void* buffer, std::size_t bytes) noexcept {
    if (buffer == nullptr) {
        return;
    }
    const auto [block, source] = unwrapOwner(buffer);
    if (source) {
        source->deallocateSmall(block, bytes + kHeaderBytes);
    } else {
        ::operator delete(block);
    }
}

}  // namespace tarvek::detail
