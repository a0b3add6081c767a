#pragma once

// The program text as the pipeline prepares it: one kind of line ending, and
// the lines that source-line comments quote.

#include <string>
#include <vector>

namespace tarvek {

// CR LF pairs become LF when the text has at least one (a CR alone then
// stays); otherwise every CR becomes LF.
std::string unifyLineEndings(const std::string& text);

// Appends the lines of `text` (split at LF, without it) to `lines`; a final LF
// makes no empty last line.
void appendSourceLines(const std::string& text, std::vector<std::string>& lines);

}  // namespace tarvek
