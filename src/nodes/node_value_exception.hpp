#pragma once

// A value that cannot be converted to the device's word for a node (not a
// finite number, or outside the word's range). The text names the value;
// the built-ins report it at the line of the call.

#include <exception>
#include <string>
#include <utility>

namespace tarvek {

class NodeValueException : public std::exception {
  public:
    explicit NodeValueException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

}  // namespace tarvek
