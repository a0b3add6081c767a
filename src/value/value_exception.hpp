#pragma once

// Failures of compile-time values and of the type rules of the evaluator.
// Both carry one text; an empty text reads as the class's default.

#include <exception>
#include <string>
#include <utility>

namespace tarvek {

class ValueException : public std::exception {
  public:
    explicit ValueException(std::string message = {}) : message_(std::move(message)) {}
    const char* what() const noexcept override {
        return message_.empty() ? "Value Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

class VarTypeException : public std::exception {
  public:
    explicit VarTypeException(std::string message = {}) : message_(std::move(message)) {}
    const char* what() const noexcept override {
        return message_.empty() ? "VarType Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

}  // namespace tarvek
