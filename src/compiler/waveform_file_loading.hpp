#pragma once

// Making waveform files known to a compilation before its program is
// compiled. Directories are walked recursively (links to directories are not
// followed, the waveform cache directory is skipped); every file of a known
// kind is registered under its file name without extension: CSV text files
// (".csv", ".txt") are read on first use, binary files (".bin", ".wave", one
// channel of 16-bit little-endian device words) are read at once. Extensions
// are compared case-sensitively; other files are ignored.
//
// A missing path or a file-system fault while collecting is a warning line on
// `warnings`, never an error.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "compilation/host_callbacks.hpp"
#include "waveform/signal.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

// Registers the files of `paths` in `table`, in the order collected. A cancel
// query answered true stops before the next file without an error. Throws
// RIZUZCompilerException "waveform '<path>' does not exist" when a binary file
// cannot be opened, and for a binary file too large for a waveform or for
// what is left of the program's sample budget (binary files are read at once,
// so their samples count whether the program uses them or not); the table's
// own errors pass through.
void loadWaveformFiles(const std::vector<std::string>& paths, WavetableFront& table,
                       const boost::filesystem::path& cacheDirectory,
                       const std::weak_ptr<CancelCallback>& cancel, std::ostream& warnings);

// The signal of a binary waveform file's content: one channel, one sample per
// 16-bit little-endian word (an odd last byte is ignored), the word's two low
// bits its marker.
Signal signalFromDeviceWords(const char* bytes, std::size_t size);

}  // namespace tarvek
