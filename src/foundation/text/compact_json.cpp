#include "foundation/text/compact_json.hpp"

#include <boost/json/serialize.hpp>

#include "foundation/text/utf8.hpp"

namespace tarvek {

std::string compactJson(const boost::json::value& value, SlashEscape slash) {
    // The serializer copies string bytes as they are; outside strings it
    // writes ASCII only, and an ill-formed sequence never swallows an ASCII
    // byte, so repairing the whole text repairs exactly the strings.
    std::string text = wellFormedUtf8(boost::json::serialize(value));
    if (slash == SlashEscape::no || text.find('/') == std::string::npos) {
        return text;
    }
    // '/' stands only inside strings, and never within an escape or a
    // multi-byte sequence.
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace tarvek
