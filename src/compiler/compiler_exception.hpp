#pragma once

// The failure of the compile pipeline. The driver turns it into a
// RIZUZCompilerException after taking over the messages recorded so far.

#include <exception>
#include <string>

namespace tarvek {

class CompilerException : public std::exception {
  public:
    CompilerException() = default;
    explicit CompilerException(std::string message) : message_(std::move(message)) {}

    // The message, or "Compiler Exception" when it is empty.
    const char* what() const noexcept override {
        return message_.empty() ? "Compiler Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

}  // namespace tarvek
