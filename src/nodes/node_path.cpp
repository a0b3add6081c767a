#include "nodes/node_path.hpp"

#include <limits>

namespace tarvek {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWord(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

std::optional<DeviceNodePath> splitDeviceNodePath(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::size_t end = 1;
    while (end < path.size() && isDigit(path[end])) {
        ++end;
    }
    if (end == 1 || end >= path.size() || path[end] != '/') {
        return std::nullopt;
    }
    const std::string_view digits = path.substr(1, end - 1);
    const std::string_view relative = path.substr(end + 1);
    if (relative.size() < 2 || !isWord(relative.back())) {
        return std::nullopt;
    }
    for (const char c : relative) {
        if (!isWord(c) && c != '/') {
            return std::nullopt;
        }
    }
    DeviceNodePath parts;
    parts.relativePath = std::string(relative);
    std::int64_t number = 0;
    for (const char c : digits) {
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<std::int32_t>::max()) {
            return parts;
        }
    }
    parts.device = static_cast<std::int32_t>(number);
    return parts;
}

}  // namespace tarvek
