/*
 * Compresses a text into one zlib stream at the highest level, collecting the output in pieces of
 * a fixed size. Each failure ends in the same exception, which carries the file name.
 */
#include "compiler/source_compression.hpp"

#include <array>
#include <limits>

#include <zlib.h>
#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"

namespace tarvek {

namespace {

constexpr std::size_t kOutputChunk = 32768;

[[noreturn]] void compressionFailed(const std::string& filename) {
    BOOST_THROW_EXCEPTION(
        RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_30, filename)));
}

}  // namespace

std::string compressSourceString(std::string_view text, const std::string& filename) {
    // The input length is a 32-bit count in zlib's interface.
    if (text.size() > std::numeric_limits<uInt>::max()) {
        compressionFailed(filename);
    }
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) {
        compressionFailed(filename);
    }
    // zlib declares its input pointer without const, hence the cast; deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());

    std::string compressed;
    std::array<char, kOutputChunk> chunk;
    int result = Z_OK;
    // Z_OK means that the chunk filled up before the stream ended, so the loop goes on with an
    // emptied chunk until Z_STREAM_END or an error.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = deflate(&stream, Z_FINISH);
        compressed.append(chunk.data(), chunk.size() - stream.avail_out);
    }
    // Releases zlib's state before the result is checked, so the throw below doesn't leak it.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        compressionFailed(filename);
    }
    return compressed;
}

}  // namespace tarvek
