#include "waveform/files/csv_samples.hpp"

#include <algorithm>

#include "foundation/compiler_limits.hpp"
#include "waveform/files/csv_messages.hpp"
#include "waveform/files/csv_number.hpp"
#include "waveform/files/csv_text.hpp"

namespace tarvek::csv {
namespace {

// A time-columns line may hold fewer values than there are channels (the rest
// stay zero), so only a loose bound (kMaxSampleEntriesPerByte) ties its
// signal to the file size; a small file may always make a signal of
// kSampleEntriesOfAnyFile entries.

void checkEntries(std::uint64_t entries, std::uint64_t allowed, const std::string& path) {
    if (entries > allowed || entries > kMaxSampleEntries) {
        throwInconsistentChannels(path);
    }
}

void askRoom(const SampleData& out, std::uint64_t entries) {
    if (out.sizeCheck) {
        out.sizeCheck(entries);
    }
}

void shape(SampleData& out, std::uint64_t entries, std::uint16_t channels, std::uint64_t length) {
    askRoom(out, entries);
    out.samples.assign(entries, 0.0);
    out.marker.assign(entries, 0);
    out.markerBits.assign(channels, 0);
    out.channels = channels;
    out.length = length;
    out.shaped = true;
}

enum class ValueStatus { ok, noNumber, outOfRange };

ValueStatus fromNumberStatus(NumberStatus status) {
    return status == NumberStatus::noNumber ? ValueStatus::noNumber : ValueStatus::outOfRange;
}

// One value of a plain table, without throwing.
inline ValueStatus readValue(std::string_view text, std::int32_t integerWords,
                             const WordFormat& words, double& value, std::uint8_t& marker) {
    if (integerWords == 0) {
        const ParsedDouble parsed = parseDouble(text);
        if (parsed.status != NumberStatus::ok) {
            return fromNumberStatus(parsed.status);
        }
        value = parsed.value;
        marker = 0;
        return ValueStatus::ok;
    }
    const ParsedWord word = parseWord(text);
    if (word.status != NumberStatus::ok) {
        return fromNumberStatus(word.status);
    }
    if (word.value < 0 || word.value > static_cast<std::int64_t>(words.largestWord)) {
        return ValueStatus::outOfRange;
    }
    const auto bits = static_cast<std::uint32_t>(word.value);
    value = words.toSample(bits);
    marker = static_cast<std::uint8_t>(bits & 3U);
    return ValueStatus::ok;
}

[[noreturn]] void throwValueFault(ValueStatus status, const std::string& path, std::uint64_t row) {
    throwNumberFault(
        status == ValueStatus::noNumber ? NumberStatus::noNumber : NumberStatus::outOfRange, path,
        row);
}

// One value of a plain table; `row` is the line number messages name.
inline void parseValue(std::string_view text, std::int32_t integerWords, const WordFormat& words,
                       const std::string& path, std::uint64_t row, double& value,
                       std::uint8_t& marker) {
    const ValueStatus status = readValue(text, integerWords, words, value, marker);
    if (status != ValueStatus::ok) {
        throwValueFault(status, path, row);
    }
}

void splitValues(std::string_view line, const SeparatorSet& separators,
                 std::vector<std::string_view>& fields) {
    fields.clear();
    forEachField(line, separators, [&fields](std::string_view field) { fields.push_back(field); });
}

// The values of one line of a plain table with its channels in columns. The
// line is split and parsed in one pass; a fault is held back until the
// line's value count is known, as a wrong count is reported first.
class RowReader {
  public:
    RowReader(std::uint16_t channels, std::int32_t integerWords, const WordFormat& words)
        : values_(channels), markers_(channels), integerWords_(integerWords), words_(words) {}

    void read(std::string_view line) {
        count_ = 0;
        fault_ = ValueStatus::ok;
        const char* p = line.data();
        const char* const end = p + line.size();
        for (;;) {
            while (p != end && kValueSeparators(*p)) {
                ++p;
            }
            if (p == end) {
                break;
            }
            const char* const field = p;
            double value = 0.0;
            std::uint8_t marker = 0;
            ValueStatus status = ValueStatus::ok;
            if (integerWords_ != 0 || !parsePlainDecimal(p, end, value)) {
                p = field;
                while (p != end && !kValueSeparators(*p)) {
                    ++p;
                }
                status = readValue(std::string_view(field, static_cast<std::size_t>(p - field)),
                                   integerWords_, words_, value, marker);
            }
            while (p != end && !kValueSeparators(*p)) {
                ++p;  // the rest of the field is not part of the number
            }
            if (count_ < values_.size()) {
                values_[count_] = value;
                markers_[count_] = marker;
                if (status != ValueStatus::ok && fault_ == ValueStatus::ok) {
                    fault_ = status;
                    faultIndex_ = count_;
                }
            }
            ++count_;
        }
    }

    std::size_t count() const { return count_; }
    ValueStatus fault() const { return fault_; }
    // Values before the first fault, or all of them.
    std::size_t goodValues() const { return fault_ == ValueStatus::ok ? count_ : faultIndex_; }
    double value(std::size_t j) const { return values_[j]; }
    std::uint8_t marker(std::size_t j) const { return markers_[j]; }

  private:
    std::vector<double> values_;
    std::vector<std::uint8_t> markers_;
    std::int32_t integerWords_;
    const WordFormat& words_;
    std::size_t count_ = 0;
    ValueStatus fault_ = ValueStatus::ok;
    std::size_t faultIndex_ = 0;
};

// A plain table that promises more values than its text could hold (the
// first line's count times the lines, for instance) is inconsistent, but the
// fault reported is still the first one in file order, found here without
// taking memory for the samples: a line with a wrong number of values (35)
// or a value that is no number or out of range (36, 37).
[[noreturn]] void throwFirstFault(const DataLines& data, const Settings& settings,
                                  const WordFormat& words, const std::string& path) {
    const std::uint16_t c = data.channels;
    DataLineCursor cursor(data);
    std::string_view line;
    if (settings.channelsInColumns == 1) {
        RowReader row(c, settings.integerWords, words);
        for (std::uint64_t i = 0; cursor.next(line); ++i) {
            row.read(line);
            if (row.count() != c) {
                throwInconsistentChannels(path);
            }
            if (row.fault() != ValueStatus::ok) {
                throwValueFault(row.fault(), path, i);
            }
        }
    } else {
        std::vector<std::string_view> fields;
        std::size_t length = 0;
        while (cursor.next(line)) {
            splitValues(line, kValueSeparators, fields);
            if (length == 0) {
                length = fields.size();
            }
            if (fields.size() != length) {
                throwInconsistentChannels(path);
            }
            for (std::size_t j = 0; j < fields.size(); ++j) {
                double value = 0.0;
                std::uint8_t marker = 0;
                const ValueStatus status =
                    readValue(fields[j], settings.integerWords, words, value, marker);
                if (status != ValueStatus::ok) {
                    throwValueFault(status, path, j);
                }
            }
        }
    }
    throwInconsistentChannels(path);
}

// Entries are written in order, so they are appended rather than zeroed
// first; a fault pads the rest with zeros, as if they had been.
void fillChannelsInColumns(const DataLines& data, const Settings& settings, const WordFormat& words,
                           const std::string& path, SampleData& out) {
    const std::uint16_t c = data.channels;
    const std::uint64_t entries = std::uint64_t{data.count} * c;
    // Every line holds c values, so a consistent file has at least that many bytes.
    if (entries > data.text.size()) {
        throwFirstFault(data, settings, words, path);
    }
    checkEntries(entries, data.text.size(), path);
    askRoom(out, entries);
    out.samples.clear();
    out.marker.clear();
    out.samples.reserve(entries);
    out.marker.reserve(entries);
    out.markerBits.assign(c, 0);
    out.channels = c;
    out.length = data.count;
    out.shaped = true;
    try {
        DataLineCursor cursor(data);
        RowReader row(c, settings.integerWords, words);
        std::string_view line;
        for (std::uint64_t i = 0; cursor.next(line); ++i) {
            row.read(line);
            if (row.count() != c) {
                throwInconsistentChannels(path);
            }
            for (std::size_t j = 0; j < row.goodValues(); ++j) {
                out.samples.push_back(row.value(j));
                out.marker.push_back(row.marker(j));
                out.markerBits[j] |= row.marker(j);
            }
            if (row.fault() != ValueStatus::ok) {
                throwValueFault(row.fault(), path, i);
            }
        }
    } catch (...) {
        out.samples.resize(entries, 0.0);
        out.marker.resize(entries, 0);
        throw;
    }
}

void fillChannelPerLine(const DataLines& data, const Settings& settings, const WordFormat& words,
                        const std::string& path, SampleData& out) {
    const std::uint16_t c = data.channels;
    DataLineCursor cursor(data);
    std::vector<std::string_view> fields;
    std::string_view line;
    for (std::size_t i = 0; cursor.next(line); ++i) {
        splitValues(line, kValueSeparators, fields);
        if (out.length == 0) {
            const std::uint64_t m = fields.size();
            // Every line holds m values, so a consistent file has at least that many bytes.
            if (m * c > data.text.size()) {
                throwFirstFault(data, settings, words, path);
            }
            checkEntries(m * c, data.text.size(), path);
            shape(out, m * c, c, m);
        }
        if (fields.size() != out.length) {
            throwInconsistentChannels(path);
        }
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const std::size_t entry = j * c + i;
            std::uint8_t marker = 0;
            parseValue(fields[j], settings.integerWords, words, path, j, out.samples[entry],
                       marker);
            out.marker[entry] = marker;
            out.markerBits[i] |= marker;
        }
    }
}

void fillTimeColumns(const DataLines& data, const std::string& path, SampleData& out) {
    const std::uint16_t c = data.channels;
    const std::uint64_t entries = std::uint64_t{data.count} * c;
    checkEntries(entries,
                 std::max(kMaxSampleEntriesPerByte * data.text.size(), kSampleEntriesOfAnyFile),
                 path);
    shape(out, entries, c, data.count);
    DataLineCursor cursor(data);
    std::vector<std::string_view> fields;
    std::string_view line;
    for (std::uint64_t k = 1; cursor.next(line); ++k) {
        splitValues(line, kHeaderSeparators, fields);
        if (fields.size() < 2) {
            continue;
        }
        // More values after the time than channels: the header and the lines disagree.
        if (fields.size() - 1 > c) {
            throwInconsistentChannels(path);
        }
        const std::size_t base = (k - 1) * c;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            std::uint8_t marker = 0;
            parseValue(fields[i], 0, {}, path, k, out.samples[base + i - 1], marker);
        }
    }
}

std::size_t timeEnd(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (kTimeSeparators(line[i])) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Channel blocks follow each other; each must hold exactly length lines and
// every one after the first must start with a negative time after a positive
// one.
void fillTimeBlocks(const DataLines& data, const std::string& path, SampleData& out) {
    const std::uint16_t c = data.channels;
    const std::size_t n = data.count;
    if (n % c != 0) {
        throwInconsistentChannels(path);
    }
    const std::size_t length = n / c;
    shape(out, n, c, length);
    std::size_t channel = 0;
    std::size_t position = 0;
    double previousTime = -1.0;
    DataLineCursor cursor(data);
    std::string_view line;
    for (std::uint64_t k = 1; cursor.next(line); ++k) {
        const std::size_t split = timeEnd(line);
        const bool whole = split == std::string_view::npos;
        const ParsedDouble value = parseDouble(trim(whole ? line : line.substr(split + 1)));
        if (value.status != NumberStatus::ok) {
            throwNumberFault(value.status, path, k);
        }
        const ParsedDouble time = parseDouble(whole ? line : line.substr(0, split));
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
        out.samples[position * c + channel] = value.value;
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
               const std::string& path, std::uint64_t row, std::uint64_t column,
               std::uint16_t channels, SampleVector<double>& samples,
               SampleVector<std::uint8_t>& marker, MarkerBitsPerChannel& markerBits) {
    if (channels == 0 || column >= channels || markerBits.empty() ||
        row >= samples.size() / channels) {
        throwInconsistentChannels(path);
    }
    const std::uint64_t entry = row * channels + column;
    if (entry >= marker.size()) {
        throwInconsistentChannels(path);
    }
    std::uint8_t bits = 0;
    parseValue(text, integerWords, words, path, row, samples[entry], bits);
    marker[entry] = bits;
    markerBits[entry % markerBits.size()] |= bits;
}

}  // namespace tarvek::csv
