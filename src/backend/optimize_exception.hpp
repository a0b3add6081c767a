#pragma once

// The optimiser's failure: a message for the user and the source line of the
// program-list entry it concerns.

#include <cstdint>
#include <string>

#include "foundation/exception.hpp"

namespace tarvek {

class OptimizeException : public RIZUZOptimizerException {
  public:
    // An empty message reads "Optimize Exception".
    explicit OptimizeException(const std::string& message = {}, std::int32_t line = -1)
        : RIZUZOptimizerException(message.empty() ? "Optimize Exception" : message), line(line) {}

    const char* message() const noexcept { return what(); }

    std::int32_t line;
};

}  // namespace tarvek
