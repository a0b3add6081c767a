#pragma once

// What the user reads about a failure that escaped a stage of the
// compilation. The compiler's own exceptions keep their text. Running out of
// memory, a number that does not fit the integer it is used as, and every
// exception that a library raised get the compiler's words instead: the
// library's text names its own types and internals, which mean nothing to the
// author of a program.

#include <exception>
#include <string>

namespace tarvek {

struct StageFailure {
    // The message for the report.
    std::string text;
    // Whether the failure is one of the compiler's own exceptions (its text
    // kept) rather than memory, a conversion or a library.
    bool own = false;
};

// `failure` described; `stage` names the work that failed ("evaluating the
// program"), for the words given to foreign failures.
StageFailure describeFailure(const std::exception_ptr& failure, const char* stage);

}  // namespace tarvek
