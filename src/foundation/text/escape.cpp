#include "foundation/text/escape.hpp"

#include <algorithm>
#include <utility>

#include <boost/algorithm/string/replace.hpp>

#include "foundation/regex.hpp"

namespace tarvek {

namespace {

struct Step {
    const char* from;
    const char* to;
};

// Applies the steps in order, each as a replace-all on the current text. The
// backslash is always the first step, so backslashes produced by later steps
// are not doubled again.
template <std::size_t N>
void replaceInOrder(std::string& text, const Step (&steps)[N]) {
    for (const Step& step : steps) {
        boost::algorithm::replace_all(text, step.from, step.to);
    }
}

// A bell, backspace, form feed, line feed, carriage return, tab and vertical
// tab, in the order Matlab, Python and C# escape them.
constexpr Step kControlSteps[] = {
    {"\a", "\\a"}, {"\b", "\\b"}, {"\f", "\\f"}, {"\n", "\\n"},
    {"\r", "\\r"}, {"\t", "\\t"}, {"\v", "\\v"},
};

const Regex& quoteReference() {
    static const Regex pattern("&((#0*34)|(#x0*22)|(quot));", Regex::Case::ignored);
    return pattern;
}

void replaceZeroBytes(std::string& text) {
    const auto zeros = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\0'));
    if (zeros == 0) {
        return;
    }
    std::string out;
    out.reserve(text.size() + zeros);
    for (const char c : text) {
        if (c == '\0') {
            out += "\\0";
        } else {
            out += c;
        }
    }
    text = std::move(out);
}

}  // namespace

void escapeStringForJson(std::string& text) {
    static constexpr Step kSteps[] = {
        {"\\", "\\\\"}, {"\"", "\\\""}, {"\n", "\\n"}, {"\b", "\\b"},
        {"\f", "\\f"},  {"\r", "\\r"},  {"\t", "\\t"},
    };
    replaceInOrder(text, kSteps);
    text = quoteReference().replaceAll(text, "\\\\$&");
    boost::algorithm::replace_all(text, "\"", "&#0034;");
}

std::string escapeStringForMatlab(std::string text) {
    static constexpr Step kSteps[] = {{"\\", "\\\\"}, {"'", "''"}, {"%", "%%"}};
    replaceInOrder(text, kSteps);
    replaceInOrder(text, kControlSteps);
    return text;
}

std::string escapeStringForPython(std::string text) {
    static constexpr Step kSteps[] = {{"\\", "\\\\"}, {"'", "\\'"}, {"\"", "\\\""}};
    replaceInOrder(text, kSteps);
    replaceInOrder(text, kControlSteps);
    return text;
}

std::string escapeStringForCsharp(std::string text) {
    static constexpr Step kSteps[] = {{"\\", "\\\\"}, {"'", "\\'"}, {"\"", "\\\""}};
    replaceInOrder(text, kSteps);
    replaceZeroBytes(text);
    replaceInOrder(text, kControlSteps);
    return text;
}

void quote(std::string& text) {
    boost::algorithm::replace_all(text, "\"", "\\\"");
    text.insert(text.begin(), '"');
    text.push_back('"');
}

}  // namespace tarvek
