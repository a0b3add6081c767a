#include "foundation/text/utf8.hpp"

#include <algorithm>

namespace tarvek {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char byte) {
    if (byte < 0x80) {
        return 1;
    }
    if ((byte & 0xE0) == 0xC0) {
        return 2;
    }
    if ((byte & 0xF0) == 0xE0) {
        return 3;
    }
    if ((byte & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

}  // namespace

bool isValidUtf8(std::string::const_iterator begin, std::string::const_iterator end) {
    while (begin != end) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(*begin));
        if (length == 0) {
            return false;
        }
        ++begin;
        for (std::size_t i = 1; i < length; ++i, ++begin) {
            if (begin == end || !isContinuation(static_cast<unsigned char>(*begin))) {
                return false;
            }
        }
    }
    return true;
}

bool isValidUtf8(const std::string& text) {
    return isValidUtf8(text.begin(), text.end());
}

bool isPureAscii(const std::string& text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void truncateUtf8Safe(std::string& text, std::size_t maxBytes) {
    if (maxBytes >= text.size()) {
        return;
    }
    if (maxBytes == 0 || !isContinuation(static_cast<unsigned char>(text[maxBytes]))) {
        text.resize(maxBytes);
        return;
    }
    std::size_t lead = maxBytes;
    while (lead > 0 && isContinuation(static_cast<unsigned char>(text[lead - 1]))) {
        --lead;
    }
    if (lead == 0) {
        text.resize(maxBytes);
        return;
    }
    --lead;
    const std::size_t length = sequenceLength(static_cast<unsigned char>(text[lead]));
    if (length >= 2 && maxBytes - lead < length) {
        text.resize(lead);
    } else {
        text.resize(maxBytes);
    }
}

}  // namespace tarvek
