#pragma once

// Replacing a file so that no reader ever sees it half-written: the content
// goes to a unique temporary name in the same directory, which is then
// renamed over the target.

#include <functional>
#include <ostream>

#include <boost/filesystem/path.hpp>

namespace tarvek::csv {

// `write` fills the stream and returns false on failure. True when the
// target now holds the complete content; on failure the temporary file is
// removed and the target is untouched.
bool replaceFile(const boost::filesystem::path& target,
                 const std::function<bool(std::ostream&)>& write);

}  // namespace tarvek::csv
