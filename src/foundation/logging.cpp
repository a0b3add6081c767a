#include "foundation/logging.hpp"

#include <iostream>
#include <string>
#include <utility>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/log/keywords/severity.hpp>

namespace tarvek::logging {

std::ostream& operator<<(std::ostream& os, Severity severity) {
    static const char* const names[] = {"trace",   "debug", "info", "status",
                                        "warning", "error", "fatal"};
    const auto value = static_cast<std::int32_t>(severity);
    if (value >= 0 && value < static_cast<std::int32_t>(std::size(names))) {
        return os << names[value];
    }
    return os << value;
}

namespace detail {

LogRecord::LogRecord(Severity severity) {
    record_ = KqLogger::get().open_record(boost::log::keywords::severity = severity);
    if (record_) {
        try {
            stream_.attach_record(record_);
        } catch (...) {
            record_.reset();
            throw;
        }
    }
}

LogRecord::~LogRecord() {
    if (record_) {
        try {
            stream_.flush();
            KqLogger::get().push_record(std::move(record_));
        } catch (...) {
            logExceptionToClog(std::current_exception(), "LogRecord dtor", true);
        }
    }
    stream_.detach_from_record();
    record_.reset();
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
            std::rethrow_exception(exception);
        } catch (const boost::exception& e) {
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
