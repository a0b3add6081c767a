#pragma once

// Conversions between a few named and numeric entities, and digits written as
// superscript or subscript references.

#include <string>

namespace tarvek {

// "&amp;" to "&", then the named Omega, deg, Theta, plusmn, lt and gt to their
// numeric references.
std::string entityNameToNumber(const std::string& text);

// A few numeric references (thin space, squared, cubed, micro, <, >, &, ohm,
// plus, minus, times) to plain text.
std::string entityNumberToTxt(const std::string& text);

// Digits, "+", "-" and "." to superscript references; other characters are
// dropped.
std::string toSuperscript(const std::string& text);

// Digits to subscript references; other characters (a sign too) are dropped.
std::string toSubscript(const std::string& text);
std::string toSubscript(long long value);

}  // namespace tarvek
