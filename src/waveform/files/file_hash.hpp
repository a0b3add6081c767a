#pragma once

// Content hashes of waveform files: the key of the waveform file cache.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek::util::wave {

// SHA-1 of the file's bytes as the five digest words H0..H4; a file that
// cannot be read gives the hash of zero bytes.
std::vector<std::uint32_t> hash(const std::string& path);

// SHA-1 of bytes already in memory, in the same form.
std::vector<std::uint32_t> hashBytes(std::string_view bytes);

// Each word as 8 lower-case hexadecimal digits, in word order.
std::string hash2str(const std::vector<std::uint32_t>& words);

}  // namespace tarvek::util::wave
