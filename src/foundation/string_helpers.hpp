#pragma once

// Small text helpers: raw character buffers, comma-separated lists and the
// unit in a label.

#include <span>
#include <string>
#include <string_view>

namespace tarvek {

// The NUL-terminated `text`; empty for a null pointer.
std::string toCheckedString(const char* text);

// Writes `text` into `buffer` as a NUL-terminated string, cut to fit. True
// when the whole text fitted; an empty buffer is left untouched (false).
bool toRawByteArray(std::string_view text, std::span<unsigned char> buffer);

// The bytes before the first zero byte, or the whole buffer without one.
std::string_view fromRawByteArray(std::span<const unsigned char> buffer);

// Whether one entry of the comma-separated `list`, trimmed of white space,
// equals `item` ignoring case. Empty entries are skipped; `item` is not
// trimmed.
bool isInList(const std::string& list, const std::string& item);

// Replaces the first parenthesised `oldUnit` of `label` (and the spaces before
// it) by " (newUnit)", or appends " (newUnit)" when there is none, and drops
// trailing index suffixes such as " [2]". Both units are taken literally.
std::string replaceUnit(const std::string& label, const std::string& oldUnit,
                        const std::string& newUnit);

}  // namespace tarvek
