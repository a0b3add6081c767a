#pragma once

// Failures of the waveform functions. Callers catch both: the plain exception
// for a wrong number or kind of arguments, the value exception for a bad value
// together with the 1-based position of the argument it concerns (0 when no
// single argument is meant).

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace tarvek {

class WaveformGeneratorException : public std::exception {
  public:
    explicit WaveformGeneratorException(std::string message = {}) : message_(std::move(message)) {}
    const char* what() const noexcept override {
        return message_.empty() ? "WaveformGenerator Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

class WaveformGeneratorValueException : public std::exception {
  public:
    explicit WaveformGeneratorValueException(std::string message = {},
                                             std::uint64_t argumentIndex = 0)
        : argumentIndex(argumentIndex), message_(std::move(message)) {}
    const char* what() const noexcept override {
        return message_.empty() ? "WaveformGenerator Value Exception" : message_.c_str();
    }

    std::uint64_t argumentIndex;

  private:
    std::string message_;
};

}  // namespace tarvek
