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
#include <ostream>

#include <boost/log/core/record.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>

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

// The global logger, created on first use and safe for concurrent use.
BOOST_LOG_INLINE_GLOBAL_LOGGER_DEFAULT(KqLogger, boost::log::sources::severity_logger_mt<Severity>)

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
        if (record_) {
            stream_ << value;
        }
        return *this;
    }

  private:
    boost::log::record record_;
    boost::log::record_ostream stream_;
};

// Writes one line about `exception` to std::clog: "Exception caught", " in "
// and `where` when given, ": " and the exception's description. An empty
// pointer writes nothing. `flag` has no effect. Never throws.
void logExceptionToClog(std::exception_ptr exception, const char* where, bool flag) noexcept;

}  // namespace detail

}  // namespace tarvek::logging
