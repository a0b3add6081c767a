/*
 * Parses node paths by hand in two forms: group paths that start with a name and a number, and
 * absolute paths that start with a device number. The group functions share one parser, which
 * ignores letter case and saturates large numbers, while the device split leaves an oversized
 * number empty.
 */
#include "nodes/node_path.hpp"

#include <limits>

namespace tarvek {

namespace {

// Compares ASCII ranges directly, so neither the locale nor a negative char matters.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWord(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// After "<group>/": the digits and the '/' that ends them, as the number and
// what follows the '/'.
struct GroupNumber {
    std::int64_t number;
    std::string_view rest;
};

std::optional<GroupNumber> groupNumber(std::string_view path, std::string_view group) {
    // The length test comes first, as it keeps the index of the '/' inside the path.
    if (path.size() <= group.size() || !sameLetters(path.substr(0, group.size()), group) ||
        path[group.size()] != '/') {
        return std::nullopt;
    }
    const std::size_t begin = group.size() + 1;
    std::size_t end = begin;
    std::int64_t number = 0;
    while (end < path.size() && isDigit(path[end])) {
        const int digit = path[end] - '0';
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        // Tests before multiplying, because signed overflow is undefined. With 922337203685477580
        // read so far, a 7 gives exactly INT64_MAX and an 8 saturates. Once there, further digits
        // keep it there.
        number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
        ++end;
    }
    if (end == begin || end >= path.size() || path[end] != '/') {
        return std::nullopt;
    }
    // The rest is a view into the caller's path and lives no longer than that.
    return GroupNumber{number, path.substr(end + 1)};
}

}  // namespace

std::optional<std::int64_t> numberedNodeGroup(std::string_view path, std::string_view group) {
    const auto found = groupNumber(path, group);
    if (!found) {
        return std::nullopt;
    }
    return found->number;
}

bool isSineOscillatorSelection(std::string_view path) {
    const auto found = groupNumber(path, "sines");
    return found && sameLetters(found->rest, "oscselect");
}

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
        // Checked after each digit, so the 64-bit number never exceeds ten times the 32-bit limit
        // plus 9, however long the digits run.
        if (number > std::numeric_limits<std::int32_t>::max()) {
            // The form is valid, so the relative path is still returned, with the device left
            // empty.
            return parts;
        }
    }
    parts.device = static_cast<std::int32_t>(number);
    return parts;
}

}  // namespace tarvek
