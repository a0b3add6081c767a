#pragma once

// Diagnostics that are not compiler messages go to one process-wide severity
// logger. A record is written by a scoped LogRecord:
//
//     logging::detail::LogRecord(logging::Severity::warning) << "text " << value;
//
// Writing a record never throws: a failure while handing it over is reported
// on std::clog and the record is dropped.

#include <cstdint>
#include <exception>
#include <memory>
#include <ostream>

namespace tarvek::logging {

// Only debug (internal diagnostics), warning and error are in use.
enum class Severity : std::int32_t {
    trace = 0,
    debug = 1,
    info = 2,
    status = 3,
    warning = 4,
    error = 5,
    fatal = 6,
};

std::ostream& operator<<(std::ostream& os, Severity severity);

namespace detail {

// One log record, handed to the logging core when the object ends. When the
// core is disabled or no sink accepts the severity, streaming is a no-op.
class LogRecord {
  public:
    explicit LogRecord(Severity severity);
    ~LogRecord();

    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    template <typename T>
    LogRecord& operator<<(const T& value) {
        if (stream_ != nullptr) {
            *stream_ << value;
        }
        return *this;
    }

  private:
    // The open record and its stream (Boost.Log), kept out of this header.
    struct Open;
    std::unique_ptr<Open> open_;
    // The stream of the open record; null when the record is dropped.
    std::ostream* stream_ = nullptr;
};

// Writes one line about `exception` to std::clog: "Exception caught", " in "
// and `where` when given, ": " and the exception's description. An empty
// pointer writes nothing. `flag` has no effect. Never throws.
void logExceptionToClog(std::exception_ptr exception, const char* where, bool flag) noexcept;

}  // namespace detail

}  // namespace tarvek::logging
