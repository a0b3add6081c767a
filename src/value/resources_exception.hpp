#pragma once

// The failure of the scopes and of the instruction builders: a symbol that
// cannot be declared, read or written, or an instruction that cannot be built
// (a missing register, an opcode the target lacks). It carries one text; an
// empty text reads as the class's default.

#include <exception>
#include <string>
#include <utility>

namespace tarvek {

class ResourcesException : public std::exception {
  public:
    explicit ResourcesException(std::string message = {}) : message_(std::move(message)) {}
    const char* what() const noexcept override {
        return message_.empty() ? "Resource Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

}  // namespace tarvek
