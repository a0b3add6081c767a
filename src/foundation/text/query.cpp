/*
 * Percent-codes bytes through a lookup table and decodes them by jumping from one '%' to the next.
 * The table includes '%' itself, and that is what makes queryToLink an exact inverse of
 * linkToQuery. The decoder accepts more than the coder writes: lower-case hex digits, codes for
 * bytes that need none, and malformed codes, which it copies.
 */
#include "foundation/text/query.hpp"

#include <array>

namespace tarvek {

namespace {

constexpr std::array<bool, 256> makeCodedTable() {
    std::array<bool, 256> table{};
    for (const char c : "\n\t\r \"#$%&+,/:;<=>?@[\\]^`{|}") {
        // Looping over a string literal also visits its terminating zero; without this test the
        // zero byte would be coded too.
        if (c != '\0') {
            table[static_cast<unsigned char>(c)] = true;
        }
    }
    return table;
}

constexpr std::array<bool, 256> kCoded = makeCodedTable();

// Returns -1 for a character that is no hex digit, which queryToLink uses to tell a code from a
// stray '%'.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string linkToQuery(const std::string& link) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(link.size());
    for (const char c : link) {
        const auto byte = static_cast<unsigned char>(c);
        if (kCoded[byte]) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string queryToLink(const std::string& query) {
    std::string out;
    out.reserve(query.size());
    std::size_t i = 0;
    while (i < query.size()) {
        const std::size_t percent = query.find('%', i);
        if (percent == std::string::npos) {
            out.append(query, i, std::string::npos);
            break;
        }
        out.append(query, i, percent - i);
        // Fewer than two characters follow the '%', so no code fits. Stopping here also keeps the
        // two reads below within the text.
        if (query.size() - percent < 3) {
            out.append(query, percent, std::string::npos);
            break;
        }
        const int high = hexValue(query[percent + 1]);
        const int low = hexValue(query[percent + 2]);
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i = percent + 3;
        } else {
            out += '%';
            // Moves past the '%' alone, because the next character may start a real code.
            i = percent + 1;
        }
    }
    return out;
}

}  // namespace tarvek
