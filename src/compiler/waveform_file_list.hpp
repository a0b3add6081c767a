#pragma once

// The waveform files a compilation loads, from the "waveforms" keyword and
// the waveform directory.

#include <optional>
#include <string>
#include <vector>

namespace tarvek {

// `directory` joined with `field` as a relative component: a separator goes
// between them unless the directory is empty, ends with one, or the field
// begins with one. An empty field gives the directory itself (with a
// separator); a field beginning with '/' still lies below the directory.
std::string joinBelowDirectory(const std::string& directory, const std::string& field);

// "waveforms" given as text: the empty text gives no file; any other text is
// split at every ';' (empty fields kept) and each field joined below
// `directory`.
std::vector<std::string> waveformFilesFromText(const std::string& text,
                                               const std::string& directory);

// "waveforms" given as null: the directory named by "wavepath" when there is
// one, else the default directory when something exists at that path, else
// nothing. The existence test follows links and throws
// boost::filesystem::filesystem_error when it cannot tell (a missing path
// is no error).
std::vector<std::string> waveformFilesForNull(const std::optional<std::string>& wavepath,
                                              const std::string& defaultDirectory);

}  // namespace tarvek
