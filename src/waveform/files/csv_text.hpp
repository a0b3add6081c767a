#pragma once

// Character classes and field splitting of waveform file lines.

#include <array>
#include <cstddef>
#include <string_view>

#include "waveform/files/csv_number.hpp"

namespace tarvek::csv {

// Which characters separate the fields of a line; one table per kind of line.
class SeparatorSet {
  public:
    constexpr explicit SeparatorSet(std::string_view separators) {
        for (char c : separators) {
            table_[static_cast<unsigned char>(c)] = true;
        }
    }
    constexpr bool operator()(char c) const { return table_[static_cast<unsigned char>(c)]; }

  private:
    std::array<bool, 256> table_{};
};

// Values of a plain table; also what counts the columns of its first line.
inline constexpr SeparatorSet kValueSeparators{",; \t"};
// Header lines and the lines of a time-columns file: space does not separate.
inline constexpr SeparatorSet kHeaderSeparators{",;\t"};
// What ends the time of a time-blocks line (a comma does not).
inline constexpr SeparatorSet kTimeSeparators{" \t;"};

inline bool isCsvSeparator(char c) {
    return kValueSeparators(c);
}

inline std::string_view trim(std::string_view line) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && isCSpace(line[begin])) {
        ++begin;
    }
    while (end > begin && isCSpace(line[end - 1])) {
        --end;
    }
    return line.substr(begin, end - begin);
}

// Calls visit(field) for every non-empty field of `line` in order.
template <typename Visit>
void forEachField(std::string_view line, const SeparatorSet& separators, Visit&& visit) {
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p != end) {
        while (p != end && separators(*p)) {
            ++p;
        }
        const char* const begin = p;
        while (p != end && !separators(*p)) {
            ++p;
        }
        if (p != begin) {
            visit(std::string_view(begin, static_cast<std::size_t>(p - begin)));
        }
    }
}

inline std::size_t countFields(std::string_view line, const SeparatorSet& separators) {
    std::size_t count = 0;
    forEachField(line, separators, [&count](std::string_view) { ++count; });
    return count;
}

// 1 plus the runs of separators in a plain-table line; a run that starts at
// the line's last character does not count.
inline std::size_t countColumns(std::string_view line) {
    std::size_t columns = 1;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        if (isCsvSeparator(line[k]) && (k == 0 || !isCsvSeparator(line[k - 1]))) {
            ++columns;
        }
    }
    return columns;
}

}  // namespace tarvek::csv
