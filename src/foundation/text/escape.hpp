#pragma once

// Escaping of 8-bit text for the body of a string literal of another
// language. Each function works byte by byte; bytes of 0x80 and above pass
// unchanged, and control characters a function does not list stay as they are.

#include <string>

namespace tarvek {

// JSON text that is then placed in XML: every double quote becomes a
// backslash followed by the reference "&#0034;", and a reference to a double
// quote already in the text gets a backslash in front.
void escapeStringForJson(std::string& text);

std::string escapeStringForMatlab(std::string text);
std::string escapeStringForPython(std::string text);
// As for Python, and a zero byte becomes a backslash followed by the digit 0.
std::string escapeStringForCsharp(std::string text);

// Puts the text in double quotes, escaping the double quotes inside it with a
// backslash (backslashes themselves are not doubled).
void quote(std::string& text);

}  // namespace tarvek
