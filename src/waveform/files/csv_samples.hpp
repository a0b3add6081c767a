#pragma once

// Second step of reading a waveform file: turn its data lines into samples
// and marker bytes, interleaved by channel.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/compiler_limits.hpp"
#include "foundation/sample_allocator.hpp"
#include "waveform/files/csv_lines.hpp"
#include "waveform/marker_bits.hpp"

namespace tarvek::csv {

// How a plain table of integer device words is decoded for the target.
struct WordFormat {
    std::uint32_t largestWord = 0;
    double (*toSample)(std::uint32_t word) = nullptr;
};

// The fields of a signal that a read fills; `shaped` tells whether the read
// got as far as sizing them (a fault before that leaves the signal alone).
struct SampleData {
    SampleVector<double> samples;
    SampleVector<std::uint8_t> marker;
    std::vector<std::uint8_t> markerBits;
    std::uint16_t channels = 0;
    std::uint64_t length = 0;
    bool shaped = false;
    // Asked with the number of sample entries before they are allocated; it
    // throws to refuse a signal the caller has no room for.
    std::function<void(std::uint64_t entries)> sizeCheck;
};

// Fills `out` from the data lines by the layout in `settings`. Throws
// CsvException: 35 when a line does not match the channel layout, 36 or 37
// for a value. Writes only within the entries it sized.
void fillSamples(const DataLines& data, const Settings& settings, const WordFormat& words,
                 const std::string& path, SampleData& out);

// One value of a plain table into entry row x channels + column of the
// signal fields; its marker is ORed into the marker bits of that entry's
// channel. An entry outside the fields is refused with 35.
void setSample(std::string_view text, std::int32_t integerWords, const WordFormat& words,
               const std::string& path, std::uint64_t row, std::uint64_t column,
               std::uint16_t channels, SampleVector<double>& samples,
               SampleVector<std::uint8_t>& marker, MarkerBitsPerChannel& markerBits);

}  // namespace tarvek::csv
