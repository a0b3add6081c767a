/*
 * Checks, repairs and cuts UTF-8 held in byte strings. Two levels of strictness live side by side:
 * isValidUtf8 and truncateUtf8Safe use sequenceLength, which looks only at the bit pattern of the
 * lead byte, while wellFormedUtf8 uses wellFormedPrefix, which also applies the ranges of the
 * Unicode standard. A text can therefore pass isValidUtf8 and still be changed by wellFormedUtf8.
 */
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
    // Tests the pattern alone, so C0 and C1 count as leads of two bytes, and F5 to F7 below as
    // leads of four.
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

// The length of the well-formed sequence at the start of `text`, or, when
// it is ill-formed there, minus the length of its maximal ill-formed part
// (at least one byte). The ranges of the second byte are those that exclude
// overlong forms, surrogates and values above U+10FFFF.
std::ptrdiff_t wellFormedPrefix(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so the text must not be empty; the loop in wellFormedUtf8
    // ensures that.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would encode a value under U+0800, which fits in two
        // bytes. After ED, A0 and above would give the surrogates from U+D800.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) {
            // The text ends inside the sequence: the i bytes seen so far form one ill-formed part,
            // so E2 82 at the end yields -2 and a single U+FFFD.
            return -static_cast<std::ptrdiff_t>(i);
        }
        const unsigned char next = byte(i);
        const bool inRange = i == 1 ? next >= low && next <= high : isContinuation(next);
        if (!inRange) {
            // The byte that failed is not counted, so it is examined again as a possible lead: C3
            // followed by '(' yields -1 and the '(' survives.
            return -static_cast<std::ptrdiff_t>(i);
        }
    }
    return static_cast<std::ptrdiff_t>(length);
}

}  // namespace

std::string wellFormedUtf8(std::string_view text) {
    std::string out;
    // Only a first estimate, since a single bad byte grows to three.
    out.reserve(text.size());
    std::size_t done = 0;
    while (done < text.size()) {
        const std::ptrdiff_t length = wellFormedPrefix(text.substr(done));
        if (length > 0) {
            out.append(text.substr(done, static_cast<std::size_t>(length)));
            done += static_cast<std::size_t>(length);
        } else {
            out.append("\xEF\xBF\xBD");
            done += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

bool isValidUtf8(std::string::const_iterator begin, std::string::const_iterator end) {
    while (begin != end) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(*begin));
        if (length == 0) {
            return false;
        }
        ++begin;
        for (std::size_t i = 1; i < length; ++i, ++begin) {
            // The end is tested before the byte is read, so a sequence cut off by the end of the
            // text is refused without reading past it.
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
    // The first byte to be dropped decides: if it is no continuation, the cut already lies between
    // sequences. The index is in range because longer limits returned above.
    if (maxBytes == 0 || !isContinuation(static_cast<unsigned char>(text[maxBytes]))) {
        text.resize(maxBytes);
        return;
    }
    std::size_t lead = maxBytes;
    while (lead > 0 && isContinuation(static_cast<unsigned char>(text[lead - 1]))) {
        --lead;
    }
    // Continuation bytes reach back to the start of the text, so no lead exists whose sequence
    // could be split.
    if (lead == 0) {
        text.resize(maxBytes);
        return;
    }
    --lead;
    const std::size_t length = sequenceLength(static_cast<unsigned char>(text[lead]));
    // For "x\xF0\x9F\x98\x80" and a limit of 4, lead is 1 and only 3 of 4 bytes would fit, so the
    // cut moves to 1. In "\xC3\xA9\xA9\xA9" with a limit of 3 the two-byte sequence is already
    // complete, and the cut stays at the limit.
    if (length >= 2 && maxBytes - lead < length) {
        text.resize(lead);
    } else {
        text.resize(maxBytes);
    }
}

}  // namespace tarvek
