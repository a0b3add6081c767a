#pragma once

// The compressed form of the source and listing sections: one zlib stream
// (RFC 1950) at the best compression level, no length prefix.

#include <string>
#include <string_view>

namespace tarvek {

// Throws RIZUZCompilerException "could not compress sections in output file
// '<filename>'" when zlib fails or the text is too long for one stream.
std::string compressSourceString(std::string_view text, const std::string& filename);

}  // namespace tarvek
