/*
 * Builds section contents by setting different members: a pointer with its owner, a size alone for
 * zeros, or a size with a fill function; copyOf ends in take, and take in shared.
 */
#include "elf/section_bytes.hpp"

#include <utility>

namespace tarvek {

SectionBytes SectionBytes::copyOf(const char* data, std::size_t size) {
    return take(size == 0 ? std::vector<char>() : std::vector<char>(data, data + size));
}

SectionBytes SectionBytes::take(std::vector<char> bytes) {
    auto owner = std::make_shared<const std::vector<char>>(std::move(bytes));
    // Pointer and size are read before owner is moved from; the vector itself stays where it is.
    const char* data = owner->data();
    const auto size = owner->size();
    return shared(std::move(owner), data, size);
}

SectionBytes SectionBytes::shared(std::shared_ptr<const void> owner, const char* data,
                                  std::uint64_t size) {
    SectionBytes bytes;
    bytes.owner_ = std::move(owner);
    bytes.data_ = size == 0 ? nullptr : data;
    bytes.size_ = size;
    return bytes;
}

SectionBytes SectionBytes::zeros(std::uint64_t size) {
    SectionBytes bytes;
    bytes.size_ = size;
    return bytes;
}

SectionBytes SectionBytes::generated(std::uint64_t size, Fill fill) {
    SectionBytes bytes;
    bytes.size_ = size;
    // An empty section keeps no fill.
    if (size > 0) {
        bytes.fill_ = std::move(fill);
    }
    return bytes;
}

}  // namespace tarvek
