#pragma once

#include <exception>
#include <string>

namespace tarvek {

// The failure of both waveform tables and of waveform memory allocation.
class WavetableException : public std::exception {
  public:
    explicit WavetableException(const std::string& message) : message_(message) {}

    const char* what() const noexcept override {
        return message_.empty() ? "Wavetable Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

}  // namespace tarvek
