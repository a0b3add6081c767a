/*
 * Computes SHA-1 digests of files and byte ranges and renders them as text. A file is loaded whole
 * and hashed by the in-memory routine, so equal bytes give equal words.
 */
#include "waveform/files/file_hash.hpp"

#include <boost/uuid/detail/sha1.hpp>

#include "waveform/files/file_text.hpp"

namespace tarvek::util::wave {

std::vector<std::uint32_t> hashBytes(std::string_view bytes) {
    boost::uuids::detail::sha1 sha;
    sha.process_bytes(bytes.data(), bytes.size());
    boost::uuids::detail::sha1::digest_type digest;
    sha.get_digest(digest);
    return {digest[0], digest[1], digest[2], digest[3], digest[4]};
}

std::vector<std::uint32_t> hash(const std::string& path) {
    csv::FileText text;
    if (!text.read(path)) {
        // An unreadable file therefore shares its digest with an empty one.
        return hashBytes({});
    }
    return hashBytes(text.view());
}

std::string hash2str(const std::vector<std::uint32_t>& words) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(words.size() * 8);
    for (std::uint32_t word : words) {
        // Highest nibble first, keeping leading zeros: 0x1 becomes 00000001.
        for (int shift = 28; shift >= 0; shift -= 4) {
            text += digits[(word >> shift) & 0xFU];
        }
    }
    return text;
}

}  // namespace tarvek::util::wave
