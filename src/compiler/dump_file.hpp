#pragma once

// The writer of the debug dumps and the assembly listing file: the file holds
// exactly the given text.

#include <string>

namespace tarvek {

// Creates or truncates `path` and writes `content` unchanged. Throws
// RIZUZCompilerException "Could not write to file '<path>': invalid path or
// filename" when the file cannot be opened, written or closed, so a
// truncated file is never reported as written.
void writeTextFile(const std::string& path, const std::string& content);

}  // namespace tarvek
