/*
 * Writes log records through one global Boost.Log logger and describes exceptions on std::clog. A
 * LogRecord opens its record on construction, collects text through stream_, and pushes the record
 * when it is destroyed. If no record could be opened, open_ and stream_ stay null and both later
 * steps do nothing. An exception during the push goes to logExceptionToClog and does not leave the
 * destructor.
 */
#include "foundation/logging.hpp"

#include <iostream>
#include <string>
#include <utility>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/log/core/record.hpp>
#include <boost/log/keywords/severity.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>

namespace tarvek::logging {

// The global logger, created on first use and safe for concurrent use.
BOOST_LOG_INLINE_GLOBAL_LOGGER_DEFAULT(KqLogger, boost::log::sources::severity_logger_mt<Severity>)

std::ostream& operator<<(std::ostream& os, Severity severity) {
    // Indexed by the enum's value, so the order must follow Severity: 4 gives "warning", while 7
    // or -1 is printed as a number.
    static const char* const names[] = {"trace",   "debug", "info", "status",
                                        "warning", "error", "fatal"};
    const auto value = static_cast<std::int32_t>(severity);
    if (value >= 0 && value < static_cast<std::int32_t>(std::size(names))) {
        return os << names[value];
    }
    return os << value;
}

namespace detail {

struct LogRecord::Open {
    boost::log::record record;
    boost::log::record_ostream stream;
};

LogRecord::LogRecord(Severity severity) {
    boost::log::record record =
        KqLogger::get().open_record(boost::log::keywords::severity = severity);
    if (record) {
        open_ = std::make_unique<Open>();
        // The record moves to its final place before the stream attaches, because the stream
        // refers to that very object.
        open_->record = std::move(record);
        open_->stream.attach_record(open_->record);
        // The standard stream under the record's formatting stream.
        stream_ = &open_->stream.stream();
    }
}

LogRecord::~LogRecord() {
    if (open_ == nullptr) {
        return;
    }
    try {
        // Text still buffered in the stream has to reach the record before it is handed over.
        open_->stream.flush();
        KqLogger::get().push_record(std::move(open_->record));
    } catch (...) {
        logExceptionToClog(std::current_exception(), "LogRecord dtor", true);
    }
    open_->stream.detach_from_record();
    open_->record.reset();
}

void logExceptionToClog(std::exception_ptr exception, const char* where, bool /*flag*/) noexcept {
    if (!exception) {
        return;
    }
    try {
        // One write per line, so that lines of concurrent threads do not mix.
        std::string line = "Exception caught";
        if (where != nullptr) {
            line += " in ";
            line += where;
        }
        line += ": ";
        try {
            // Rethrowing is how the type behind an exception_ptr is found.
            std::rethrow_exception(exception);
        } catch (const boost::exception& e) {
            // Tried before std::exception, since an exception thrown by BOOST_THROW_EXCEPTION may
            // match both and only this description includes the throw site.
            line += boost::diagnostic_information(e, true);
        } catch (const std::exception& e) {
            line += e.what();
        } catch (...) {
            line += "Unknown exception.";
        }
        line += '\n';
        std::clog << line;
    } catch (...) {
        // Reporting a failure must not fail in turn.
    }
}

}  // namespace detail

}  // namespace tarvek::logging
