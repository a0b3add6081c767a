#pragma once

#include <exception>
#include <string>

namespace tarvek {

// A failure of the waveform memory model: no room for a request, or a play or
// free of an allocation the model does not hold. The planner turns it into a
// compiler error.
class CacheException : public std::exception {
  public:
    explicit CacheException(std::string message) : message_(std::move(message)) {}

    const char* what() const noexcept override {
        return message_.empty() ? "Cache Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

}  // namespace tarvek
