#pragma once

// Text that goes into XML or HTML and comes back from it: escaping, numeric
// character references, and cutting that never splits a reference.

#include <cstddef>
#include <string>

namespace tarvek {

// Escapes every ampersand that begins no known reference ("&gt;", "&lt;",
// "&amp;", "&quot;", "&#N;", "&#xH;"), then "<" and ">". Quotes stay.
void xmlEscapeCritical(std::string& text);

// Replaces every byte of 0x80 and above by its decimal reference ("&#195;");
// each byte of a multi-byte sequence gets a reference of its own.
void xmlEscapeUtf8Critical(std::string& text);

// Decodes numeric references ("&#N;", "&#xH;") to UTF-8, joining adjacent
// surrogate pairs. References that remain as references afterwards and would
// read as a control character or a surrogate get their ampersand escaped.
void xmlUnescape(std::string& text);
std::string xmlUnescapeCopy(std::string text);

// Cuts the text to at most maxBytes bytes without splitting a reference or a
// UTF-8 sequence.
void truncateXmlSafe(std::string& text, std::size_t maxBytes);

}  // namespace tarvek
