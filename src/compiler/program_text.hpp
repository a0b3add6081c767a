#pragma once

// The program text as the pipeline prepares it: one kind of line ending, and
// the lines that source-line comments quote.

#include <string>
#include <string_view>
#include <vector>

namespace tarvek {

// CR LF pairs become LF when the text has at least one (a CR alone then
// stays); otherwise every CR becomes LF.
std::string unifyLineEndings(std::string_view text);

// The same without a copy where nothing changes: `text` itself when it holds
// no CR, else the unified text, kept in `storage`.
std::string_view unifiedLineEndings(std::string_view text, std::string& storage);

// Appends the lines of `text` (split at LF, without it) to `lines`; a final LF
// makes no empty last line.
void appendSourceLines(std::string_view text, std::vector<std::string>& lines);

}  // namespace tarvek
