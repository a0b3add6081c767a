#pragma once

// Compact JSON text that every JSON reader takes: Boost.JSON's compact form
// (control characters escaped, other characters as they are) made
// well-formed UTF-8, so names with non-ASCII letters read back as written.

#include <string>

#include <boost/json/value.hpp>

namespace tarvek {

// Whether '/' is written as the escape "\/". The image's older description
// sections were written that way, and tools that compare their text expect
// it; readers take both forms.
enum class SlashEscape { no, yes };

// The value as compact JSON. Bytes of strings that are not well-formed UTF-8
// become U+FFFD (wellFormedUtf8).
std::string compactJson(const boost::json::value& value, SlashEscape slash = SlashEscape::no);

}  // namespace tarvek
