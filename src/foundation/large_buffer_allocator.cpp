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

}  // namespace

void* allocateLargeBuffer(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max() - kHeaderBytes) {
        throw std::bad_array_new_length();
    }
    Owner source = BlockSource::current();
    void* const block = source ? source->allocate(bytes + kHeaderBytes)
                               : ::operator new(bytes + kHeaderBytes);
    ::new (block) Owner(std::move(source));
    return static_cast<std::byte*>(block) + kHeaderBytes;
}

void deallocateLargeBuffer(void* buffer, std::size_t bytes) noexcept {
    if (buffer == nullptr) {
        return;
    }
    void* const block = static_cast<std::byte*>(buffer) - kHeaderBytes;
    Owner* const header = std::launder(static_cast<Owner*>(block));
    // Taken out first: the source may go with the last buffer it handed out.
    const Owner source = std::move(*header);
    header->~Owner();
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
    ::new (block) Owner(std::move(source));
    return static_cast<std::byte*>(block) + kHeaderBytes;
}

void deallocateSmallBuffer(void* buffer, std::size_t bytes) noexcept {
    if (buffer == nullptr) {
        return;
    }
    void* const block = static_cast<std::byte*>(buffer) - kHeaderBytes;
    Owner* const header = std::launder(static_cast<Owner*>(block));
    // Taken out first: the source may go with the last buffer it handed out.
    const Owner source = std::move(*header);
    header->~Owner();
    if (source) {
        source->deallocateSmall(block, bytes + kHeaderBytes);
    } else {
        ::operator delete(block);
    }
}

}  // namespace tarvek::detail
