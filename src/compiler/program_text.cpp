/*
 * Brings program text to LF line endings and splits it into lines. The view version avoids the
 * copy when there is no CR, and otherwise delegates to the copying one.
 */
#include "compiler/program_text.hpp"

#include <algorithm>

namespace tarvek {

std::string unifyLineEndings(std::string_view text) {
    if (text.find("\r\n") != std::string_view::npos) {
        std::string result;
        result.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Only a CR directly before an LF is dropped; the bound check lets a CR at the very
            // end stay.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                continue;
            }
            result.push_back(text[i]);
        }
        return result;
    }
    std::string result(text);
    std::replace(result.begin(), result.end(), '\r', '\n');
    return result;
}

std::string_view unifiedLineEndings(std::string_view text, std::string& storage) {
    if (text.find('\r') == std::string_view::npos) {
        return text;
    }
    storage = unifyLineEndings(text);
    // The view points into storage, so it holds only while storage lives unchanged.
    return storage;
}

void appendSourceLines(std::string_view text, std::vector<std::string>& lines) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace tarvek
