/*
 * Checks the text forms of a fixed time, the conversion from epoch seconds, both ends of the
 * accepted range and the local-time shift. The last test changes the TZ variable of the whole
 * process and puts it back before it returns.
 */
#include "foundation/time_format.hpp"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include <gtest/gtest.h>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace tarvek {
namespace {

using boost::posix_time::ptime;
using boost::posix_time::time_duration;

const ptime kSample(boost::gregorian::date(2024, 1, 2), time_duration(3, 4, 5));

TEST(TimeFormat, DisplayAndFileForms) {
    EXPECT_EQ(formatTime(kSample, true), "20240102_030405");
    EXPECT_EQ(formatTime(kSample, false), "2024/01/02 03:04:05");
    EXPECT_EQ(formatTime(kSample, "%Y-%m-%d"), "2024-01-02");
    EXPECT_EQ(formatTime(kSample, std::string("%H.%M.%S")), "03.04.05");
    EXPECT_EQ(formatTime(ptime(boost::posix_time::not_a_date_time), false), "not-a-date-time");
}

TEST(TimeFormat, SecondsSinceEpoch) {
    EXPECT_EQ(formatTime(0L, false, false), "1970/01/01 00:00:00");
    EXPECT_EQ(formatTime(1709647629L, true, false), "20240305_140709");
    EXPECT_EQ(formatTime(-1L, false, false), "1969/12/31 23:59:59");
    EXPECT_EQ(formatTime(253402300799L, false, false), "9999/12/31 23:59:59");
    EXPECT_EQ(formatTime(-17987443200L, false, false), "1400/01/01 00:00:00");
}

// Times Boost.Date_Time cannot represent are refused, not overflowed.
TEST(TimeFormat, OutOfRangeSecondsThrow) {
    // The first two values lie one second beyond either limit; the last two are the extremes of a
    // 64-bit long.
    for (long seconds : {253402300800L, -17987443201L, 10000000000000L, 9223372036854775807L,
                         -9223372036854775807L - 1}) {
        EXPECT_THROW(formatTime(seconds, false, false), std::out_of_range) << seconds;
        // The range check precedes the local conversion, so asking for local time gives the same
        // exception.
        EXPECT_THROW(formatTime(seconds, true, true), std::out_of_range) << seconds;
    }
}

TEST(TimeFormat, LocalTime) {
    const char* saved = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedTz = saved ? saved : "";
    // POSIX counts offsets westward, so "UTC+2" is two hours behind UTC and 7200 seconds reads as
    // local midnight.
    setenv("TZ", "UTC+2", 1);
    tzset();
    EXPECT_EQ(formatTime(7200L, false, true), "1970/01/01 00:00:00");
    EXPECT_EQ(formatTime(7200L, false, false), "1970/01/01 02:00:00");
    // Local times before 1970 cannot be converted.
    EXPECT_THROW(formatTime(-1L, false, true), std::out_of_range);
    // An unset TZ differs from an empty one, so it is removed rather than set to "".
    if (saved) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace tarvek
