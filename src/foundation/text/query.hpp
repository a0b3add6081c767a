#pragma once

// Percent coding of a link for use inside a query, and its reverse.

#include <string>

namespace tarvek {

// Replaces the characters that carry meaning in a link or query (and line
// feed, tab and carriage return) by "%" and two upper-case hex digits; every
// other byte is copied.
std::string linkToQuery(const std::string& link);

// Decodes every "%" followed by two hex digits; other text, including "+"
// and a "%" that starts no code, is copied. queryToLink(linkToQuery(x)) == x.
std::string queryToLink(const std::string& query);

}  // namespace tarvek
