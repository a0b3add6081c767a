#include "foundation/text/file_name.hpp"

#include <boost/algorithm/string/erase.hpp>
#include <boost/filesystem/path.hpp>

#include "foundation/regex.hpp"

namespace tarvek {

void sanitizeFilename(std::string& name) {
    static constexpr const char* kRemoved[] = {"../", "/",  "..\\", "\\", ":", "*",
                                               "?",   "\"", "|",    "<",  ">"};
    for (const char* removed : kRemoved) {
        boost::algorithm::erase_all(name, removed);
    }
    if (name == "." || name == "..") {
        name.clear();
    }
}

void sanitizeInvalidFilename(std::string& name) {
    sanitizeFilename(name);
    static const Regex reserved("COM[1-9]|PRN", Regex::Case::ignored);
    const boost::filesystem::path path(name);
    if (reserved.matchesWhole(path.stem().string())) {
        name = path.extension().string();
        // "PRN." has the extension "."; like "." in sanitizeFilename, it would
        // name the directory, not a file in it.
        if (name == ".") {
            name.clear();
        }
    }
}

}  // namespace tarvek
