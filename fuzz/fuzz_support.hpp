#pragma once

// What every fuzz target shares: the bytes of one input read front to back,
// a scratch folder that lives as long as the process, and a quiet process
// (no log records, no standard output) so that a campaign's output is the
// fuzzer's own.
//
// A target calls the reader under test and catches exactly the exceptions
// that reader documents; anything else escapes, and the fuzzer reports it as
// a finding together with every crash, leak, sanitizer report and time-out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/log/core/core.hpp>

namespace tarvek::fuzz {

// The input: a few leading bytes choose settings, the rest is the text.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : data_(reinterpret_cast<const char*>(data)), size_(size) {}

    // The next byte, 0 once the input is used up.
    std::uint8_t byte() {
        if (used_ == size_) {
            return 0;
        }
        return static_cast<std::uint8_t>(data_[used_++]);
    }
    // Everything not yet taken.
    std::string rest() {
        std::string text(data_ + used_, size_ - used_);
        used_ = size_;
        return text;
    }
    // Up to the next NUL byte (taken too), or the rest.
    std::string field() {
        const std::string_view left(data_ + used_, size_ - used_);
        const std::size_t end = left.find('\0');
        if (end == std::string_view::npos) {
            return rest();
        }
        used_ += end + 1;
        return std::string(left.substr(0, end));
    }

  private:
    const char* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// Log records off and standard output closed for good: readers report
// rejected lines there, which would bury the fuzzer's own lines.
inline void quietProcess() {
    boost::log::core::get()->set_logging_enabled(false);
    std::cout.setstate(std::ios::badbit);
}

// A folder of this process, created on first use and removed at exit.
inline const boost::filesystem::path& scratchFolder() {
    static const boost::filesystem::path folder = [] {
        const boost::filesystem::path path =
            boost::filesystem::temp_directory_path() /
            boost::filesystem::unique_path("tarvek-fuzz-%%%%-%%%%-%%%%");
        boost::filesystem::create_directories(path);
        std::atexit([] {
            boost::system::error_code ignored;
            boost::filesystem::remove_all(scratchFolder(), ignored);
        });
        return path;
    }();
    return folder;
}

// HOME at an empty folder of the scratch folder, so that the default
// waveform directory is empty and nothing of the user's is read.
inline void emptyHome() {
    const boost::filesystem::path home = scratchFolder() / "home";
    boost::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
}

}  // namespace tarvek::fuzz
