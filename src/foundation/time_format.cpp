/*
 * Turns times into text through a Boost facet on a string stream. The overloads funnel into the
 * one that takes a C string format; the one that takes seconds first checks the range, builds a
 * ptime and optionally shifts it to local time.
 */
#include "foundation/time_format.hpp"

#include <iostream>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/posix_time_io.hpp>

namespace tarvek {

namespace {

// The span of times Boost.Date_Time represents: 1400-01-01 00:00:00 to
// 9999-12-31 23:59:59. Beyond it the conversion to microseconds would overflow.
constexpr long earliestSeconds = -17987443200L;
constexpr long latestSeconds = 253402300799L;

}  // namespace

std::string formatTime(const boost::posix_time::ptime& time, const char* format) {
    std::ostringstream os;
    // The locale owns the facet.
    os.imbue(std::locale(std::cout.getloc(), new boost::posix_time::time_facet(format)));
    // The facet must be imbued before this insertion, since the stream looks up its format there.
    os << time;
    return os.str();
}

std::string formatTime(const boost::posix_time::ptime& time, const std::string& format) {
    return formatTime(time, format.c_str());
}

std::string formatTime(const boost::posix_time::ptime& time, bool fileSafe) {
    return formatTime(time, fileSafe ? "%Y%m%d_%H%M%S" : "%Y/%m/%d %H:%M:%S");
}

std::string formatTime(long seconds, bool fileSafe, bool toLocal) {
    // Both limits are themselves valid. The check comes before any conversion, so an extreme value
    // never reaches the Boost arithmetic.
    if (seconds < earliestSeconds || seconds > latestSeconds) {
        throw std::out_of_range("Year is out of valid range: 1400..9999");
    }
    auto time = boost::posix_time::from_time_t(static_cast<std::time_t>(seconds));
    if (toLocal) {
        // The adjustor follows the time zone of the process.
        time = boost::date_time::c_local_adjustor<boost::posix_time::ptime>::utc_to_local(time);
    }
    return formatTime(time, fileSafe);
}

}  // namespace tarvek
