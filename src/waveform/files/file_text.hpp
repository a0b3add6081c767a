#pragma once

// The whole content of a file, read once: waveform files are hashed and
// parsed from the same bytes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tarvek::csv {

class FileText {
  public:
    FileText() = default;

    // Reads the whole file at `path`; false when it cannot be opened or read.
    bool read(const std::string& path);

    std::string_view view() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }

  private:
    // Not zeroed before the file's bytes overwrite it.
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

}  // namespace tarvek::csv
