/*
 * Rewrites entities by plain text replacement, without parsing the markup. Two functions run a
 * fixed table of pairs through replaceInOrder, where the order of the rows affects the result; the
 * superscript and subscript functions build numeric references one character at a time. Text that
 * matches no row is left as it is.
 */
#include "foundation/text/entities.hpp"

#include <boost/algorithm/string/replace.hpp>

namespace tarvek {

namespace {

struct Step {
    const char* from;
    const char* to;
};

// Each step works on the output of the one before, so a replacement can create a match for a later
// row.
template <std::size_t N>
std::string replaceInOrder(std::string text, const Step (&steps)[N]) {
    for (const Step& step : steps) {
        boost::algorithm::replace_all(text, step.from, step.to);
    }
    return text;
}

void appendReference(std::string& out, int number) {
    out += "&#";
    out += std::to_string(number);
    out += ';';
}

}  // namespace

std::string entityNameToNumber(const std::string& text) {
    // "&amp;" comes first so that a doubly escaped name resolves in one call: "&amp;deg;" becomes
    // "&deg;" and then "&#176;".
    static constexpr Step kSteps[] = {
        {"&amp;", "&"},         {"&Omega;", "&#937;"}, {"&deg;", "&#176;"}, {"&Theta;", "&#952;"},
        {"&plusmn;", "&#177;"}, {"&lt;", "&#60;"},     {"&gt;", "&#62;"},
    };
    return replaceInOrder(text, kSteps);
}

std::string entityNumberToTxt(const std::string& text) {
    static constexpr Step kSteps[] = {
        {"&#8201;", " "}, {"&#178;", "^2"}, {"&#179;", "^3"}, {"&#956;", "u"},
        {"&#60;", "<"},   {"&#62;", ">"},   {"&#38;", "&"},   {"&#8486;", "Ohm"},
        {"&#43;", "+"},   {"&#8722;", "-"}, {"&#215;", "x"},
    };
    return replaceInOrder(text, kSteps);
}

std::string toSuperscript(const std::string& text) {
    // Indexed by digit value. A table is needed because superscript 1, 2 and 3 lie apart from the
    // others in Unicode: '2' gives 178 but '4' gives 8308.
    static constexpr int kDigits[] = {8304, 185, 178, 179, 8308, 8309, 8310, 8311, 8312, 8313};
    std::string out;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            appendReference(out, kDigits[c - '0']);
        } else if (c == '+') {
            appendReference(out, 8314);
        } else if (c == '-') {
            appendReference(out, 8315);
        } else if (c == '.') {
            appendReference(out, 183);
        }
    }
    return out;
}

std::string toSubscript(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // Subscript digits are consecutive from 8320, so an offset is enough: '2' gives
            // "&#8322;".
            appendReference(out, 8320 + (c - '0'));
        }
    }
    return out;
}

std::string toSubscript(long long value) {
    return toSubscript(std::to_string(value));
}

}  // namespace tarvek
