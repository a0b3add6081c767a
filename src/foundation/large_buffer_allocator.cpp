#include "foundation/large_buffer_allocator.hpp"

#include <memory>
#include <utility>

#include "foundation/block_source.hpp"

namespace tarvek::detail {

namespace {

// In front of every large buffer: the source it came from (none: the heap).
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

}  // namespace

void* allocateLargeBuffer(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - kHeaderBytes) {
        throw std::bad_array_new_length();
    }
    Owner source = BlockSource::current();
    void* const block = source ? source->allocate(bytes + kHeaderBytes)
                               : ::operator new(bytes + kHeaderBytes);
    return wrapOwned(block, std::move(source));
}

void deallocateLargeBuffer(void* buffer, std::size_t bytes) noexcept {
    if (buffer == nullptr) {
        return;
    }
    const auto [block, source] = unwrapOwner(buffer);
    if (source) {
        source->deallocate(block, bytes + kHeaderBytes);
    } else {
        ::operator delete(block);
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
