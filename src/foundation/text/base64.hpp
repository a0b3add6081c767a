#pragma once

// Base64 with the standard alphabet and padding, without line breaks.

#include <span>
#include <string>

namespace tarvek::base64 {

std::string encode(std::span<const unsigned char> bytes);

}  // namespace tarvek::base64
