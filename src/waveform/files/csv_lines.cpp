/*
 * Walks a CSV text once to find its layout, its number of data lines and its number of channels,
 * before any samples are converted. Comment lines can switch the layout, and data lines are then
 * counted by the rules of the layout in force. The settings are read and updated along the way,
 * and the result keeps a view of the text, so the text must outlive it. A second walk can copy the
 * data lines out as strings.
 */
#include "waveform/files/csv_lines.hpp"

#include <cstring>
#include <limits>

#include "waveform/files/csv_messages.hpp"
#include "waveform/files/csv_number.hpp"
#include "waveform/files/csv_text.hpp"

namespace tarvek::csv {
namespace {

constexpr std::string_view kHeaderMark = "% Time (s)";

bool isHeader(std::string_view comment) {
    return comment.size() >= kHeaderMark.size() &&
           comment.find(kHeaderMark) != std::string_view::npos;
}

// A hexadecimal word is ruled out first, since its digits may include an e, as in 0x1e.
bool showsFloatingPoint(std::string_view line) {
    if (line.size() > 1 && line[0] == '0' && line[1] == 'x') {
        return false;
    }
    return line.find_first_of(".e") != std::string_view::npos;
}

std::string_view timeField(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (kTimeSeparators(line[i])) {
            return line.substr(0, i);
        }
    }
    return line;
}

}  // namespace

DataLines scanLines(std::string_view text, const std::string& path, Settings& settings) {
    DataLines result;
    result.text = text;
    result.hasPercent = text.find('%') != std::string_view::npos;
    std::size_t columns = 0;
    // Starts positive so that a first negative time opens the first channel.
    double previousTime = 1.0;

    LineCursor cursor(text);
    std::string_view line;
    while (cursor.next(line)) {
        if (line.empty()) {
            continue;
        }
        if (line[0] == '%') {
            // Once time blocks are chosen, later headers are ignored.
            if (settings.layout != timeBlocks && isHeader(line)) {
                const std::size_t fields = countFields(line, kHeaderSeparators);
                if (fields > 2) {
                    settings.layout = timeColumns;
                    // The time column is not a channel.
                    columns = fields - 1;
                } else {
                    settings.layout = timeBlocks;
                }
            }
            continue;
        }

        const std::string_view data = result.hasPercent ? cutComment(line) : line;
        switch (settings.layout) {
            case plainTable:
                // The first data line alone sets the column count.
                if (columns == 0) {
                    columns = countColumns(data);
                }
                // One floating-point line turns integer words off for the whole file.
                if (settings.integerWords == 1 && showsFloatingPoint(data)) {
                    settings.integerWords = 0;
                }
                break;
            case timeBlocks: {
                const ParsedDouble time = parseDouble(timeField(data));
                if (time.status != NumberStatus::ok) {
                    throwNumberFault(time.status, path, cursor.lineNumber());
                }
                // Times -1, 1, -1, 1 give two channels. A time of exactly 0 does not count as
                // positive, so -1, 0, -1 gives one.
                if (time.value < 0 && previousTime > 0) {
                    ++columns;
                }
                previousTime = time.value;
                break;
            }
            default:
                break;
        }
        ++result.count;
    }

    if (result.count == 0) {
        throwEmptyFile(path);
    }
    std::size_t channels = columns;
    settings.channelsInColumns = 1;
    // With fewer lines than columns, each line is a channel: 2 lines of 5 values give 2 channels.
    if (result.count < columns) {
        channels = result.count;
        settings.channelsInColumns = 0;
    }
    // A time-blocks file whose time never turns from positive to negative has
    // no channel; a signal holds at most 65535 channels.
    if (channels == 0 || channels > std::numeric_limits<std::uint16_t>::max()) {
        throwInconsistentChannels(path);
    }
    result.channels = static_cast<std::uint16_t>(channels);
    return result;
}

std::vector<std::string> dataLineTexts(const DataLines& data) {
    std::vector<std::string> lines;
    lines.reserve(data.count);
    DataLineCursor cursor(data);
    std::string_view line;
    while (cursor.next(line)) {
        lines.emplace_back(line);
    }
    return lines;
}

}  // namespace tarvek::csv
