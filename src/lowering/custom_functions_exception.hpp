#pragma once

// The failures a built-in function call reports to the call's evaluation: a
// general one, and one that names the offending argument (counted from 0) and,
// once the call's evaluation knows it, the variable that argument was read
// from. Both carry one text; an empty text reads as "CustomFunctions
// Exception".

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace tarvek {

class CustomFunctionsException : public std::exception {
  public:
    explicit CustomFunctionsException(std::string message = {}) : message_(std::move(message)) {}
    const char* what() const noexcept override {
        return message_.empty() ? "CustomFunctions Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

class CustomFunctionsValueException : public std::exception {
  public:
    CustomFunctionsValueException(std::string message, std::uint64_t index)
        : message_(std::move(message)), index_(index) {}
    const char* what() const noexcept override {
        return message_.empty() ? "CustomFunctions Exception" : message_.c_str();
    }
    std::uint64_t index() const noexcept { return index_; }
    const std::string& varName() const noexcept { return varName_; }
    // Names the variable the argument came from; the text stays as it is.
    void setVarName(std::string name) { varName_ = std::move(name); }

  private:
    std::string message_;
    std::uint64_t index_;
    std::string varName_;
};

}  // namespace tarvek
