#pragma once

// The text form of the waveform cache index: a Boost.Serialization text
// archive of the entry map.

#include <string>

#include "waveform/files/cached_parser.hpp"

namespace tarvek::cache_index {

std::string write(const CachedParser::Entries& entries);

// Reads `text` into `entries` (a duplicate key keeps the first record).
// Throws boost::archive::archive_exception for text that is not such an
// archive, including a newer archive or class version. No count or length in
// the text can make the reader take more memory than the text's own size.
void read(const std::string& text, CachedParser::Entries& entries);

}  // namespace tarvek::cache_index
