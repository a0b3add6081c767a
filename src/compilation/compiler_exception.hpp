#pragma once

// The failure of the compile pipeline and of the stages it drives for an
// internal fault (a malformed syntax tree, a broken invariant of lowering).
// The pipeline turns it into a failed compilation. It carries one text; an
// empty text reads as "Compiler Exception".

#include <exception>
#include <string>
#include <utility>

namespace tarvek {

class CompilerException : public std::exception {
  public:
    explicit CompilerException(std::string message = {}) : message_(std::move(message)) {}
    const char* what() const noexcept override {
        return message_.empty() ? "Compiler Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

}  // namespace tarvek
