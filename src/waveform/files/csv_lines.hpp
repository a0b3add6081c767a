#pragma once

// First step of reading a waveform file: find its data lines and detect how
// it is laid out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek::csv {

enum Layout : std::int32_t {
    plainTable = 0,
    timeBlocks = 1,   // "time value" lines; a negative time after a positive one starts a channel
    timeColumns = 2,  // "time,value,value,..." lines under a header naming the columns
};

// What the reader learns about a file; kept in the file record between reads.
struct Settings {
    std::int32_t layout = plainTable;
    std::int32_t channelsInColumns = 1;
    std::int32_t integerWords = 1;
};

struct DataLines {
    // Each trimmed and cut before its first '%'; views into the file text.
    std::vector<std::string_view> lines;
    std::uint16_t channels = 0;
    // Size of the whole file text: bounds the samples a consistent file can hold.
    std::size_t textBytes = 0;
};

// Splits `text` into data lines and updates `settings` on the way. Throws
// CsvException: 38 when there is no data line, 36 or 37 for the time of a
// time-blocks line (with its physical line number), and 35 when the file
// yields no channel or more channels than a signal can hold.
DataLines scanLines(std::string_view text, const std::string& path, Settings& settings);

}  // namespace tarvek::csv
