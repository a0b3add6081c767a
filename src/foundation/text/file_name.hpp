#pragma once

// Cleaning of a file name taken from outside.

#include <string>

namespace tarvek {

// Removes "../", "/", "..\", "\" and the characters : * ? " | < > (each in one
// left-to-right pass, in that order). A name that is left as "." or ".." is
// emptied: either would name a directory, not a file in it.
void sanitizeFilename(std::string& name);

// sanitizeFilename, and a name whose stem is a reserved device name (COM1 to
// COM9 or PRN, any case) is reduced to its extension (emptied when that is
// the bare ".").
void sanitizeInvalidFilename(std::string& name);

}  // namespace tarvek
