/*
 * Reads JSON in which non-finite numbers stand as bare tokens, by rewriting it to standard JSON
 * and undoing the rewrite after the parse. The scan turns each token outside a string into a
 * string made of a marker and the token, so [NaN,1] reaches the parser as an array of a marked
 * string and 1. If anything was replaced, a walk over the parsed value turns the marked strings
 * back into doubles.
 */
#include "compiler/json_text.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>

namespace tarvek {

namespace {

struct Token {
    std::string_view text;
    double value;
};

const Token kTokens[] = {
    {"-Infinity", -std::numeric_limits<double>::infinity()},
    {"Infinity", std::numeric_limits<double>::infinity()},
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
};

// Replaces every string value equal to marker + token by the token's number.
// The recursion is bounded by the parser's nesting limit.
void restoreNumbers(boost::json::value& value, const std::string& marker) {
    if (auto* text = value.if_string()) {
        const std::string_view s(*text);
        if (s.substr(0, marker.size()) == marker) {
            for (const auto& token : kTokens) {
                // The prefix matched, so s is at least as long as the marker and this substr
                // cannot throw.
                if (s.substr(marker.size()) == token.text) {
                    // The assignment destroys the string that s views, so s must not be read after
                    // it.
                    value = token.value;
                    return;
                }
            }
        }
    } else if (auto* array = value.if_array()) {
        for (auto& element : *array) {
            restoreNumbers(element, marker);
        }
    } else if (auto* object = value.if_object()) {
        for (auto& member : *object) {
            restoreNumbers(member.value(), marker);
        }
    }
}

}  // namespace

boost::json::value parseJsonWithNonFinite(std::string_view text) {
    // A marker for the replaced tokens that no string of the text contains.
    std::string marker = "\\u0001nonfinite";
    // Ends at the latest when the marker has grown longer than the text.
    while (text.find(marker) != std::string_view::npos) {
        marker += '~';
    }
    std::string standard;
    standard.reserve(text.size());
    bool replaced = false;
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            standard.push_back(c);
            // An escape is copied as a pair, so an escaped quote does not end the string.
            if (c == '\\' && i + 1 < text.size()) {
                standard.push_back(text[i + 1]);
                i += 2;
                continue;
            }
            inString = c != '"';
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            standard.push_back(c);
            ++i;
            continue;
        }
        bool matched = false;
        for (const auto& token : kTokens) {
            // substr stops at the end of the text, so a token cut short there does not match.
            if (text.substr(i, token.text.size()) == token.text) {
                standard += '"' + marker + std::string(token.text) + '"';
                i += token.text.size();
                matched = replaced = true;
                break;
            }
        }
        if (!matched) {
            standard.push_back(c);
            ++i;
        }
    }
    boost::json::value value = boost::json::parse(standard);
    if (replaced) {
        // The marker as the parser decoded it.
        std::string decoded = "\x01nonfinite";
        // The parser turns the six-character escape into one byte, so only the number of added
        // tildes carries over: a marker of 17 characters against the initial 15 gives two.
        decoded.append(marker.size() - std::string("\\u0001nonfinite").size(), '~');
        restoreNumbers(value, decoded);
    }
    return value;
}

}  // namespace tarvek
