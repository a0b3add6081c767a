#pragma once

// The image handed to the caller is a whole number of 32-bit words.

#include <ostream>

namespace tarvek {

// Appends zero bytes at the end of `image` until its length is a multiple of
// 4; stops as soon as the stream has failed (the caller must check it).
void padImageToWords(std::ostream& image);

}  // namespace tarvek
