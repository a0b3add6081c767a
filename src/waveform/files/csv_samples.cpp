#include "waveform/files/csv_samples.hpp"

#include "waveform/files/csv_messages.hpp"
#include "waveform/files/csv_number.hpp"
#include "waveform/files/csv_text.hpp"

namespace tarvek::csv {
namespace {

// A time-columns line may hold fewer values than there are channels (the rest
// stay zero), so only a loose bound ties its signal to the file size.
constexpr std::uint64_t kMaxEntriesPerByte = 8;

void shape(SampleData& out, std::uint64_t entries, std::uint16_t channels, std::uint64_t length,
           std::uint64_t allowedEntries, const std::string& path) {
    if (entries > allowedEntries || entries > kMaxSampleEntries) {
        throwInconsistentChannels(path);
    }
    out.samples.assign(entries, 0.0);
    out.marker.assign(entries, 0);
    out.markerBits.assign(channels, 0);
    out.channels = channels;
    out.length = length;
    out.shaped = true;
}

// `row` is the line number that messages name.
inline void storeValue(std::string_view text, std::int32_t integerWords, const WordFormat& words,
                       const std::string& path, std::uint64_t row, std::size_t entry,
                       std::size_t channel, SampleData& out) {
    if (integerWords == 0) {
        const ParsedDouble value = parseDouble(text);
        if (value.status != NumberStatus::ok) {
            throwNumberFault(value.status, path, row);
        }
        out.samples[entry] = value.value;
        out.marker[entry] = 0;
        return;
    }
    const ParsedWord word = parseWord(text);
    if (word.status != NumberStatus::ok) {
        throwNumberFault(word.status, path, row);
    }
    if (word.value < 0 || word.value > static_cast<std::int64_t>(words.largestWord)) {
        throwValueOutOfRange(path, row);
    }
    const auto bits = static_cast<std::uint32_t>(word.value);
    const auto marker = static_cast<std::uint8_t>(bits & 3U);
    out.samples[entry] = words.toSample(bits);
    out.marker[entry] = marker;
    out.markerBits[channel] |= marker;
}

void splitValues(std::string_view line, const SeparatorSet& separators,
                 std::vector<std::string_view>& fields) {
    fields.clear();
    forEachField(line, separators, [&fields](std::string_view field) { fields.push_back(field); });
}

void fillChannelsInColumns(const DataLines& data, const Settings& settings, const WordFormat& words,
                           const std::string& path, SampleData& out) {
    const std::uint16_t c = data.channels;
    const std::size_t n = data.lines.size();
    shape(out, std::uint64_t{n} * c, c, n, data.textBytes, path);
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < n; ++i) {
        splitValues(data.lines[i], kValueSeparators, fields);
        if (fields.size() != c) {
            throwInconsistentChannels(path);
        }
        const std::size_t base = i * c;
        for (std::size_t j = 0; j < c; ++j) {
            storeValue(fields[j], settings.integerWords, words, path, i, base + j, j, out);
        }
    }
}

void fillChannelPerLine(const DataLines& data, const Settings& settings, const WordFormat& words,
                        const std::string& path, SampleData& out) {
    const std::uint16_t c = data.channels;
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < data.lines.size(); ++i) {
        splitValues(data.lines[i], kValueSeparators, fields);
        if (out.length == 0) {
            const std::size_t m = fields.size();
            shape(out, std::uint64_t{m} * c, c, m, data.textBytes, path);
        }
        if (fields.size() != out.length) {
            throwInconsistentChannels(path);
        }
        for (std::size_t j = 0; j < fields.size(); ++j) {
            storeValue(fields[j], settings.integerWords, words, path, j, j * c + i, i, out);
        }
    }
}

void fillTimeColumns(const DataLines& data, const std::string& path, SampleData& out) {
    const std::uint16_t c = data.channels;
    const std::size_t n = data.lines.size();
    shape(out, std::uint64_t{n} * c, c, n, kMaxEntriesPerByte * data.textBytes, path);
    std::vector<std::string_view> fields;
    for (std::size_t k = 1; k <= n; ++k) {
        splitValues(data.lines[k - 1], kHeaderSeparators, fields);
        if (fields.size() < 2) {
            continue;
        }
        // More values after the time than channels: the header and the lines disagree.
        if (fields.size() - 1 > c) {
            throwInconsistentChannels(path);
        }
        const std::size_t base = (k - 1) * c;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            storeValue(fields[i], 0, {}, path, k, base + i - 1, i - 1, out);
        }
    }
}

std::string_view::size_type timeEnd(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (kTimeSeparators(line[i])) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Channel blocks follow each other; each must start with a negative time after
// a positive one and hold exactly length lines.
void fillTimeBlocks(const DataLines& data, const std::string& path, SampleData& out) {
    const std::uint16_t c = data.channels;
    const std::size_t n = data.lines.size();
    if (n % c != 0) {
        throwInconsistentChannels(path);
    }
    const std::size_t length = n / c;
    shape(out, n, c, length, data.textBytes, path);
    std::size_t channel = 0;
    std::size_t position = 0;
    double previousTime = -1.0;
    for (std::size_t k = 1; k <= n; ++k) {
        const std::string_view line = data.lines[k - 1];
        const auto split = timeEnd(line);
        const std::string_view valueText =
            split == std::string_view::npos ? line : line.substr(split + 1);
        const std::string_view timeText =
            split == std::string_view::npos ? line : line.substr(0, split);
        const ParsedDouble value = parseDouble(trim(valueText));
        if (value.status != NumberStatus::ok) {
            throwNumberFault(value.status, path, k);
        }
        const ParsedDouble time = parseDouble(timeText);
        if (time.status != NumberStatus::ok) {
            throwNumberFault(time.status, path, k);
        }
        if (time.value < 0 && previousTime > 0) {
            if (position != length) {
                throwInconsistentChannels(path);
            }
            ++channel;
            position = 0;
        }
        if (channel >= c || position >= length) {
            throwInconsistentChannels(path);
        }
        const std::size_t entry = position * c + channel;
        out.samples[entry] = value.value;
        out.marker[entry] = 0;
        ++position;
        previousTime = time.value;
    }
    if (channel + 1 != c || position != length) {
        throwInconsistentChannels(path);
    }
}

}  // namespace

void fillSamples(const DataLines& data, const Settings& settings, const WordFormat& words,
                 const std::string& path, SampleData& out) {
    switch (settings.layout) {
        case timeColumns:
            fillTimeColumns(data, path, out);
            break;
        case timeBlocks:
            fillTimeBlocks(data, path, out);
            break;
        case plainTable:
            if (settings.channelsInColumns == 1) {
                fillChannelsInColumns(data, settings, words, path, out);
            } else if (settings.channelsInColumns == 0) {
                fillChannelPerLine(data, settings, words, path, out);
            }
            break;
        default:
            break;
    }
}

void setSample(std::string_view text, std::int32_t integerWords, const WordFormat& words,
               const std::string& path, std::uint64_t row, std::uint64_t column, SampleData& out) {
    const std::uint64_t entry = row * out.channels + column;
    if (out.channels == 0 || column >= out.channels || entry >= out.samples.size() ||
        entry >= out.marker.size() || out.markerBits.empty()) {
        throwInconsistentChannels(path);
    }
    storeValue(text, integerWords, words, path, row, entry, entry % out.markerBits.size(), out);
}

}  // namespace tarvek::csv
