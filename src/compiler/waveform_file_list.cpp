/*
 * Turns the text or null form of a setting into a list of paths; the text form sends each field
 * through the join helper.
 */
#include "compiler/waveform_file_list.hpp"

#include <boost/filesystem/operations.hpp>

namespace tarvek {

std::string joinBelowDirectory(const std::string& directory, const std::string& field) {
    if (directory.empty()) {
        return field;
    }
    if (directory.back() == '/' || (!field.empty() && field.front() == '/')) {
        return directory + field;
    }
    return directory + "/" + field;
}

std::vector<std::string> waveformFilesFromText(const std::string& text,
                                               const std::string& directory) {
    std::vector<std::string> files;
    if (text.empty()) {
        return files;
    }
    std::string::size_type begin = 0;
    while (true) {
        const auto end = text.find(';', begin);
        // For the last field end is npos, and npos - begin still exceeds what is left, so substr
        // takes the rest. "a;;b" gives "a", "" and "b".
        files.push_back(joinBelowDirectory(directory, text.substr(begin, end - begin)));
        if (end == std::string::npos) {
            return files;
        }
        begin = end + 1;
    }
}

std::vector<std::string> waveformFilesForNull(const std::optional<std::string>& wavepath,
                                              const std::string& defaultDirectory) {
    if (wavepath) {
        return {*wavepath};
    }
    // Checked only without a wavepath; a given wavepath is returned untested.
    if (boost::filesystem::exists(defaultDirectory)) {
        return {defaultDirectory};
    }
    return {};
}

}  // namespace tarvek
