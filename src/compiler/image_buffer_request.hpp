#pragma once

#include <cstddef>
#include <functional>

namespace tarvek {

// Hands out the memory an image is written into: called once with the
// image's size in bytes (padded to whole 32-bit words), it returns that many
// writable bytes, valid until the write returns. The caller decides where
// the image lives (a string, a Python bytes object), so it is never copied.
using ImageBufferRequest = std::function<char*(std::size_t bytes)>;

}  // namespace tarvek
