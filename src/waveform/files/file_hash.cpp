#include "waveform/files/file_hash.hpp"

#include <sys/stat.h>
#include <cstdio>
#include <memory>

#include <boost/uuid/detail/sha1.hpp>

namespace tarvek::util::wave {

std::vector<std::uint32_t> hashBytes(std::string_view bytes) {
    boost::uuids::detail::sha1 sha;
    sha.process_bytes(bytes.data(), bytes.size());
    boost::uuids::detail::sha1::digest_type digest;
    sha.get_digest(digest);
    return {digest[0], digest[1], digest[2], digest[3], digest[4]};
}

std::vector<std::uint32_t> hash(const std::string& path) {
    std::string text;
    if (!csv::readWholeFile(path, text)) {
        text.clear();
    }
    return hashBytes(text);
}

std::string hash2str(const std::vector<std::uint32_t>& words) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(words.size() * 8);
    for (std::uint32_t word : words) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            text += digits[(word >> shift) & 0xFU];
        }
    }
    return text;
}

}  // namespace tarvek::util::wave

namespace tarvek::csv {

bool readWholeFile(const std::string& path, std::string& text) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return false;
    }
    text.clear();
    struct stat status {};
    if (fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        text.reserve(static_cast<std::size_t>(status.st_size) + (std::size_t{1} << 20));
    }
    // Read in large blocks until the end: the size is not known in advance
    // for pipes and special files, and a file may grow while it is read.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::size_t used = 0;
    for (;;) {
        text.resize(used + kBlock);
        const std::size_t got = std::fread(text.data() + used, 1, kBlock, file.get());
        used += got;
        if (got < kBlock) {
            break;
        }
    }
    text.resize(used);
    return !std::ferror(file.get());
}

}  // namespace tarvek::csv
