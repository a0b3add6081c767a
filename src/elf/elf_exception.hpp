#pragma once

// The exception of the ELF container: a reader that meets a file it cannot
// use, and a writer asked for something a 32-bit image cannot hold.

#include <exception>
#include <string>

class ElfException : public std::exception {
  public:
    // The text is "ELF Exception: " + message, or "ELF Exception" alone.
    explicit ElfException(const std::string& message);

    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};
