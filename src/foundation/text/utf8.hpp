#pragma once

// Structural checks and cutting of UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvek {

// Whether the bytes form well-structured UTF-8: lead bytes followed by the
// right number of continuation bytes. Overlong forms, encoded surrogates and
// values above U+10FFFF are not refused.
bool isValidUtf8(std::string::const_iterator begin, std::string::const_iterator end);
bool isValidUtf8(const std::string& text);

bool isPureAscii(const std::string& text);

// The text as well-formed UTF-8, for writers whose readers refuse anything
// else (JSON): each maximal part of an ill-formed sequence (a stray or
// missing continuation byte, an overlong form, an encoded surrogate, a value
// above U+10FFFF) becomes U+FFFD, as strict decoders that replace do it.
// Well-formed text comes back unchanged.
std::string wellFormedUtf8(std::string_view text);

// Cuts the text to at most maxBytes bytes without leaving a partial sequence
// at its end that was whole in the input.
void truncateUtf8Safe(std::string& text, std::size_t maxBytes);

}  // namespace tarvek
