#pragma once

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object ends. For tests.

#include <fstream>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace tarvek::testing {

class ScratchDirectory {
  public:
    ScratchDirectory()
        : path_(boost::filesystem::temp_directory_path() /
                boost::filesystem::unique_path("tarvek-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const boost::filesystem::path& path() const { return path_; }

    // Writes `content` to the file `name` in the directory; returns its path.
    std::string write(const std::string& name, const std::string& content) const {
        const boost::filesystem::path file = path_ / name;
        std::ofstream(file.string(), std::ios::binary) << content;
        return file.string();
    }

  private:
    boost::filesystem::path path_;
};

}  // namespace tarvek::testing
