#include "compiler/program_text.hpp"

#include <algorithm>

namespace tarvek {

std::string unifyLineEndings(const std::string& text) {
    if (text.find("\r\n") != std::string::npos) {
        std::string result;
        result.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                continue;
            }
            result.push_back(text[i]);
        }
        return result;
    }
    std::string result = text;
    std::replace(result.begin(), result.end(), '\r', '\n');
    return result;
}

void appendSourceLines(const std::string& text, std::vector<std::string>& lines) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.emplace_back(text, start);
            return;
        }
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

}  // namespace tarvek
