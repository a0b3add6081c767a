/*
 * Escapes text for XML, decodes numeric references and cuts text without splitting a reference.
 * findReferences is the scanner behind both passes of xmlUnescape: decodeReferences turns
 * references into UTF-8, then escapeMaliciousXmlEscapedSequences scans the result afresh, because
 * decoding can itself produce new references. Named entities such as "&lt;" are not decoded.
 * truncateXmlSafe deals with references first and leaves the multi-byte sequences to
 * truncateUtf8Safe.
 */
#include "foundation/text/xml.hpp"

#include <climits>
#include <cstdint>
#include <iterator>
#include <vector>

#include <boost/algorithm/string/replace.hpp>
#include <boost/locale/utf.hpp>

#include "foundation/regex.hpp"
#include "foundation/text/utf8.hpp"

namespace tarvek {

namespace {

using Iterator = std::string::const_iterator;

const Regex& numericReference() {
    static const Regex pattern("&#x[0-9a-fA-F]+;|&#[0-9]+;");
    return pattern;
}

bool isSurrogate(std::int64_t value) {
    return value >= 0xD800 && value <= 0xDFFF;
}

// The value of one numeric reference "&#N;" or "&#xH;" (the match of
// numericReference()); a number beyond the range of int reads as INT_MAX.
int xmlEscapeSeqToInt(Iterator begin, Iterator end) {
    // Skips "&#". The pattern guarantees at least one digit and a closing semicolon, so the reads
    // stay inside the match.
    Iterator digit = begin + 2;
    const bool hex = *digit == 'x';
    if (hex) {
        ++digit;
    }
    const int base = hex ? 16 : 10;
    std::int64_t value = 0;
    for (; digit != end && *digit != ';'; ++digit) {
        const char c = *digit;
        // Setting bit 0x20 folds upper-case letters to lower case, so 'F' and 'f' both give 15.
        const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * base + d;
        // Checked after each digit, so the 64-bit value cannot overflow however long the number
        // is. INT_MAX lies above U+10FFFF, and appendUtf8 drops it.
        if (value > INT_MAX) {
            return INT_MAX;
        }
    }
    return static_cast<int>(value);
}

// Appends the UTF-8 form of a code point; values that are no code point
// (above U+10FFFF, surrogates, negative) are dropped.
void appendUtf8(std::string& out, std::int64_t value) {
    if (value < 0 || value > 0x10FFFF) {
        return;
    }
    const auto codePoint = static_cast<boost::locale::utf::code_point>(value);
    if (!boost::locale::utf::is_valid_codepoint(codePoint)) {
        return;
    }
    boost::locale::utf::utf_traits<char>::encode(codePoint, std::back_inserter(out));
}

// Byte offsets into the scanned text, begin at the '&' and end just past the ';', with the decoded
// number. They are valid only for the string that was scanned.
struct Reference {
    std::size_t begin;
    std::size_t end;
    int value;
};

std::vector<Reference> findReferences(const std::string& text) {
    std::vector<Reference> refs;
    for (const auto& [begin, end] : numericReference().findAll(text)) {
        const auto first = text.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = text.begin() + static_cast<std::ptrdiff_t>(end);
        refs.push_back({begin, end, xmlEscapeSeqToInt(first, last)});
    }
    return refs;
}

std::string decodeReferences(const std::string& text) {
    const std::vector<Reference> refs = findReferences(text);
    std::string out;
    out.reserve(text.size());
    // Everything before pos has been dealt with; each round copies the plain text up to the next
    // reference and moves pos past it.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const Reference& ref = refs[i];
        out.append(text, pos, ref.begin - pos);
        pos = ref.end;
        if (!isSurrogate(ref.value)) {
            appendUtf8(out, ref.value);
            continue;
        }
        // A surrogate with no reference after it has no partner and is kept as written; the second
        // pass of xmlUnescape then escapes its ampersand.
        if (i + 1 == refs.size()) {
            out.append(text, ref.begin, ref.end - ref.begin);
            continue;
        }
        // Takes the following reference in the same round, so the loop does not visit it again.
        const Reference& next = refs[++i];
        pos = next.end;
        if (!isSurrogate(next.value)) {
            // The lone surrogate and the text after it are kept as written, and only the second
            // reference is decoded.
            out.append(text, ref.begin, next.begin - ref.begin);
            appendUtf8(out, next.value);
        } else if (next.begin == ref.end) {
            // Adjacent surrogates join into one code point: "&#55357;&#56832;" is D83D and DE00,
            // so 65536 + 61 * 1024 + 512 = 128512, which is U+1F600.
            appendUtf8(out, 0x10000 + (std::int64_t{ref.value} - 0xD800) * 1024 +
                                (std::int64_t{next.value} - 0xDC00));
        } else {
            // Other text stands between the two surrogates, so they form no pair and the whole
            // stretch is copied.
            out.append(text, ref.begin, next.end - ref.begin);
        }
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// References left in the text must not read as a control character or a
// surrogate: their ampersand is escaped.
void escapeMaliciousXmlEscapedSequences(std::string& text) {
    const std::vector<Reference> refs = findReferences(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (const Reference& ref : refs) {
        // Such a reference can arise from decoding: "&#38;#10;" becomes "&#10;", which leaves here
        // as "&amp;#10;".
        if (ref.value < 32 || isSurrogate(ref.value)) {
            out.append(text, pos, ref.begin - pos);
            out += "&amp;";
            // Steps over the ampersand only; the rest of the reference is copied with the text
            // that follows.
            pos = ref.begin + 1;
        }
    }
    // An escape sets pos to at least 1, so zero means that nothing was changed.
    if (pos == 0) {
        return;
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

}  // namespace

void xmlEscapeCritical(std::string& text) {
    // The lookahead spares ampersands that already begin one of the listed references, so escaping
    // a text twice gives the same result as once. "&apos;" is not listed and becomes "&amp;apos;".
    static const Regex bareAmpersand("&(?![gl]t;|amp;|quot;|#[0-9]+;|#x[0-9a-fA-F]+;)");
    text = bareAmpersand.replaceAll(text, "&amp;");
    boost::algorithm::replace_all(text, "<", "&lt;");
    boost::algorithm::replace_all(text, ">", "&gt;");
}

// Works on bytes, not on code points: the two bytes C3 A9 become "&#195;&#169;". Bytes from 128 to
// 255 have exactly three decimal digits, so no leading zero can appear.
void xmlEscapeUtf8Critical(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += "&#";
            out += static_cast<char>('0' + byte / 100);
            out += static_cast<char>('0' + byte / 10 % 10);
            out += static_cast<char>('0' + byte % 10);
            out += ';';
        }
    }
    text = std::move(out);
}

void xmlUnescape(std::string& text) {
    text = decodeReferences(text);
    escapeMaliciousXmlEscapedSequences(text);
}

std::string xmlUnescapeCopy(std::string text) {
    xmlUnescape(text);
    return text;
}

void truncateXmlSafe(std::string& text, std::size_t maxBytes) {
    if (maxBytes >= text.size()) {
        return;
    }
    // Handled apart because maxBytes - 1 below would wrap around for zero.
    if (maxBytes == 0) {
        text.clear();
        return;
    }
    static const Regex reference("&#x[0-9a-fA-F]+;|&#[0-9]+;|&amp;|&lt;|&gt;|&quot;|&apos;");
    // Finds the last ampersand among the bytes to be kept; an earlier reference would have ended
    // before it.
    const std::size_t ampersand = text.rfind('&', maxBytes - 1);
    if (ampersand != std::string::npos) {
        const auto length = reference.matchAtStart(std::string_view(text).substr(ampersand));
        // With "ab&amp;" and a limit of 4, the reference starts at 2 and ends at 7, so the text is
        // cut to "ab". A bare ampersand does not match and may stay at the end.
        if (length && ampersand + *length > maxBytes) {
            text.resize(ampersand);
            return;
        }
    }
    truncateUtf8Safe(text, maxBytes);
}

}  // namespace tarvek
