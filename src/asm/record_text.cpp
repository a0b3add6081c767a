/*
 * Creates and frees the strings behind RecordText. Each string shares one piece of memory with an
 * owner pointer placed right after it, so release can tell from the piece alone whether it goes
 * back to a block source or to the heap.
 */
#include "asm/record_text.hpp"

#include <cstddef>
#include <memory>
#include <new>
#include <ostream>

#include "foundation/block_source.hpp"

namespace tarvek {

namespace {

// A record's string is followed by the source its memory came from (none:
// the heap), which it keeps alive until the string goes.
using Owner = std::shared_ptr<BlockSource>;
constexpr std::size_t kOwnerOffset = sizeof(std::string);
constexpr std::size_t kStoredBytes = kOwnerOffset + sizeof(Owner);
static_assert(kOwnerOffset % alignof(Owner) == 0);
static_assert(alignof(std::string) <= BlockSource::kSmallAlignment);

Owner* ownerOf(std::string* text) noexcept {
    return std::launder(reinterpret_cast<Owner*>(reinterpret_cast<std::byte*>(text) + kOwnerOffset));
}

template <typename S>
std::string* store(S&& text) {
    BlockSource* const current = BlockSource::currentSource();
    Owner source;
    void* piece = nullptr;
    // A current source without huge pages counts as none: the owner stays null and the source
    // gains no reference.
    if (current != nullptr && current->onHugePages()) {
        source = current->shared_from_this();
        piece = source->allocateSmall(kStoredBytes);
    } else {
        piece = ::operator new(kStoredBytes);
    }
    std::string* stored = nullptr;
    try {
        stored = ::new (piece) std::string(std::forward<S>(text));
    } catch (...) {
        // The owner is not yet built in the piece when the string's constructor throws, so the
        // piece is given back here through the local `source`.
        if (source) {
            source->deallocateSmall(piece, kStoredBytes);
        } else {
            ::operator delete(piece);
        }
        throw;
    }
    ::new (static_cast<std::byte*>(piece) + kOwnerOffset) Owner(std::move(source));
    return stored;
}

}  // namespace

// Built on first use, so texts read during static initialisation find it too.
const std::string& RecordText::emptyText() noexcept {
    static const std::string empty;
    return empty;
}

std::string* RecordText::make(const std::string& text) {
    return store(text);
}

std::string* RecordText::make(std::string&& text) {
    return store(std::move(text));
}

void RecordText::release(std::string* text) noexcept {
    if (text == nullptr) {
        return;
    }
    // The source leaves the piece first: it may go with this string.
    Owner* const owner = ownerOf(text);
    const Owner source = std::move(*owner);
    owner->~Owner();
    text->~basic_string();
    // The local `source` may be the last reference, so the block source lives until the piece is
    // back in it.
    if (source) {
        source->deallocateSmall(text, kStoredBytes);
    } else {
        ::operator delete(text);
    }
}

std::ostream& operator<<(std::ostream& out, const RecordText& text) {
    return out << text.str();
}

}  // namespace tarvek
