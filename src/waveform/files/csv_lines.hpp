#pragma once

// First step of reading a waveform file: find its data lines and detect how
// it is laid out.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "waveform/files/csv_text.hpp"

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

// The first line feed in [p, end), or end.
inline const char* findLineFeed(const char* p, const char* end) {
    const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return lineFeed != nullptr ? static_cast<const char*>(lineFeed) : end;
}

// Walks the physical lines of a text (each ends at a line feed; a last line
// without one counts too), trimmed of C-locale white space.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool next(std::string_view& line) {
        if (p_ == end_) {
            return false;
        }
        const char* const lineEnd = findLineFeed(p_, end_);
        line = trim(std::string_view(p_, static_cast<std::size_t>(lineEnd - p_)));
        p_ = lineEnd == end_ ? end_ : lineEnd + 1;
        ++lineNumber_;
        return true;
    }

    // Physical line number of the last line returned, from 1.
    std::uint64_t lineNumber() const { return lineNumber_; }

  private:
    const char* p_;
    const char* end_;
    std::uint64_t lineNumber_ = 0;
};

// A data line is a trimmed line that is neither empty nor a comment ('%'
// first), cut just before its first '%'. Which lines are data lines does not
// depend on the layout.
inline bool isDataLine(std::string_view trimmed) {
    return !trimmed.empty() && trimmed[0] != '%';
}

inline std::string_view cutComment(std::string_view trimmed) {
    const void* percent = std::memchr(trimmed.data(), '%', trimmed.size());
    return percent ? trimmed.substr(0, static_cast<std::size_t>(static_cast<const char*>(percent) -
                                                                trimmed.data()))
                   : trimmed;
}

// The data lines of a file as scanLines found them.
struct DataLines {
    std::string_view text;  // the whole file text; the lines are read from it again
    std::size_t count = 0;
    std::uint16_t channels = 0;
    bool hasPercent = true;  // false: no line needs cutting
};

// Walks the data lines of a text in file order.
class DataLineCursor {
  public:
    explicit DataLineCursor(const DataLines& data)
        : lines_(data.text), hasPercent_(data.hasPercent) {}

    bool next(std::string_view& data) {
        std::string_view line;
        while (lines_.next(line)) {
            if (isDataLine(line)) {
                data = hasPercent_ ? cutComment(line) : line;
                return true;
            }
        }
        return false;
    }

  private:
    LineCursor lines_;
    bool hasPercent_;
};

// Scans `text` and updates `settings` on the way. Throws CsvException: 38
// when there is no data line, 36 or 37 for the time of a time-blocks line
// (with its physical line number), and 35 when the file yields no channel or
// more channels than a signal can hold.
DataLines scanLines(std::string_view text, const std::string& path, Settings& settings);

// The data lines as text, in file order.
std::vector<std::string> dataLineTexts(const DataLines& data);

}  // namespace tarvek::csv
