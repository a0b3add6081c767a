/*
 * Compares two version texts by prefix and words the error when they disagree.
 */
#include "python/interpreter_version.hpp"

namespace tarvek {

std::optional<std::string> interpreterVersionMismatch(std::string_view builtFor,
                                                      std::string_view running) {
    // The size test comes before the index, so "3.11" alone, which ends right after the prefix, is
    // accepted without reading past its end.
    const bool sameVersion = running.starts_with(builtFor) &&
                             !(running.size() > builtFor.size() &&
                               running[builtFor.size()] >= '0' && running[builtFor.size()] <= '9');
    if (sameVersion) {
        return std::nullopt;
    }
    return "Python version mismatch: module was compiled for Python " + std::string(builtFor) +
           ", but the interpreter version is incompatible: " + std::string(running) + ".";
}

}  // namespace tarvek
