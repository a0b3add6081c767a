#pragma once

// The image handed to the caller is a whole number of 32-bit words.

#include <cstdint>
#include <ostream>

namespace tarvek {

// The size of an image of `size` bytes once padded (images are at most
// 32-bit sized, so this cannot wrap).
constexpr std::uint64_t paddedImageSize(std::uint64_t size) {
    return (size + 3) & ~std::uint64_t{3};
}

// Appends zero bytes at the end of `image` until its length is a multiple of
// 4; stops as soon as the stream has failed (the caller must check it).
void padImageToWords(std::ostream& image);

}  // namespace tarvek
