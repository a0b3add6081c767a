#pragma once

// Time stamps as text.

#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace tarvek {

// `time` in the Boost.Date_Time facet format `format` ("%Y/%m/%d ..."), with
// the locale of std::cout. A time without a date prints as Boost's
// special-value name.
std::string formatTime(const boost::posix_time::ptime& time, const char* format);
std::string formatTime(const boost::posix_time::ptime& time, const std::string& format);

// "%Y%m%d_%H%M%S" when `fileSafe`, else "%Y/%m/%d %H:%M:%S"; no time-zone
// conversion.
std::string formatTime(const boost::posix_time::ptime& time, bool fileSafe);

// The time `seconds` after 1970-01-01 00:00:00 UTC, converted to local time
// when `toLocal`. Throws std::out_of_range outside the years 1400 to 9999 (and
// for a local time before 1970), std::runtime_error when the system cannot
// convert the time.
std::string formatTime(long seconds, bool fileSafe, bool toLocal);

}  // namespace tarvek
