#pragma once

// The fault of a waveform file. The waveform tables raise its text again as
// their own exception.

#include <exception>
#include <string>

namespace tarvek {

class CsvException : public std::exception {
  public:
    explicit CsvException(std::string message = {}) : message_(std::move(message)) {}
    ~CsvException() override = default;

    const char* what() const noexcept override {
        return message_.empty() ? "CSV Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

}  // namespace tarvek
