/*
 * Copies text into and out of fixed byte buffers, looks up list entries and rewrites the unit in a
 * label. The buffer writer ends its text with a zero byte, where the reader stops, so text that
 * fits and has no zero byte comes back unchanged.
 */
#include "foundation/string_helpers.hpp"

#include <algorithm>
#include <cstring>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/tokenizer.hpp>

#include "foundation/regex.hpp"

namespace tarvek {

std::string toCheckedString(const char* text) {
    return text == nullptr ? std::string() : text;
}

bool toRawByteArray(std::string_view text, std::span<unsigned char> buffer) {
    if (buffer.empty()) {
        return false;
    }
    const std::size_t room = buffer.size() - 1;
    const std::size_t count = std::min(text.size(), room);
    // An empty view may carry a null pointer, which memcpy must not get even for zero bytes.
    if (count > 0) {
        std::memcpy(buffer.data(), text.data(), count);
    }
    buffer[count] = 0;
    // A one-byte buffer holds the terminator alone, so even an empty text gives false.
    return room > 0 && text.size() <= room;
}

std::string_view fromRawByteArray(std::span<const unsigned char> buffer) {
    // The returned view points into `buffer` and must not outlive those bytes.
    const auto zero = std::find(buffer.begin(), buffer.end(), 0);
    return {reinterpret_cast<const char*>(buffer.data()),
            static_cast<std::size_t>(zero - buffer.begin())};
}

bool isInList(const std::string& list, const std::string& item) {
    const boost::char_separator<char> comma(",");
    const boost::tokenizer<boost::char_separator<char>> entries(list, comma);
    for (const auto& entry : entries) {
        if (boost::algorithm::iequals(boost::algorithm::trim_copy(entry), item)) {
            return true;
        }
    }
    return false;
}

std::string replaceUnit(const std::string& label, const std::string& oldUnit,
                        const std::string& newUnit) {
    // One or more " [n]" index suffixes up to the end of the text.
    static const Regex matchSuffix(R"((.*?)(?: *\[[0-9]+\])+$)");
    const std::string newPart = " (" + newUnit + ")";

    // The unit is searched as plain text, never as part of a pattern, so no
    // character of either unit can change what is matched or substituted.
    const std::string oldPart = "(" + oldUnit + ")";
    const auto found = label.find(oldPart);
    if (found == std::string::npos) {
        // Suffixes match only at the end of the text, so they go before the unit is appended:
        // "Frequency [1] [3]" becomes "Frequency", then "Frequency (kHz)".
        return matchSuffix.replaceAll(label, "$1") + newPart;
    }
    std::size_t prefixEnd = found;
    // newPart brings its own space: in "Amplitude   (V) rest" found is 12 and prefixEnd falls to
    // 9.
    while (prefixEnd > 0 && label[prefixEnd - 1] == ' ') {
        --prefixEnd;
    }
    const std::string replaced =
        label.substr(0, prefixEnd) + newPart + label.substr(found + oldPart.size());
    return matchSuffix.replaceAll(replaced, "$1");
}

}  // namespace tarvek
