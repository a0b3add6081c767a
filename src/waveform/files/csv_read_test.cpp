/*
 * Checks the two steps of a CSV read directly, with no file or waveform involved: scanLines finds
 * the data lines of a text and fills the settings, and fillSamples uses both to build samples and
 * markers. A table drives one loop that compares either the finished output or the message of the
 * CsvException. Word conversion is passed in as a WordFormat, so the test supplies two of its own.
 */
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "waveform/files/csv_exception.hpp"
#include "waveform/files/csv_lines.hpp"
#include "waveform/files/csv_samples.hpp"

namespace tarvek::csv {
namespace {

// Clears the two marker bits and reads the rest as a signed 16-bit number: 0xFFFF becomes 0xFFFC,
// which is -4.
double baltorWord(std::uint32_t w) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(w & 0xFFFC)) / 32767.0;
}
// Drops the two marker bits by a shift, which leaves 16 of the 18 bits for sign and value: 0x3FFFF
// becomes 0xFFFF, or -1, and 0x7FFF becomes 8191.
double quensaWord(std::uint32_t w) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(w >> 2)) / 32767.0;
}
// The first member is the largest word accepted. readValue compares with it before it calls the
// conversion, so 65536 is a fault and is not cut to 16 bits.
const WordFormat kBaltor{0xFFFF, baltorWord};
const WordFormat kQuensa{0x3FFFF, quensaWord};

// The settings come last here, after the markers, so a row that needs them spells out {} for zero
// markers.
struct Expected {
    std::uint16_t channels;
    std::uint64_t length;
    std::vector<double> samples;
    std::vector<std::uint8_t> marker = {};  // empty: all zero
    std::vector<std::uint8_t> markerBits = {};
    Settings settings = {};
};

struct Case {
    const char* name;
    const char* text;
    std::variant<Expected, std::string> expected;  // a result, or the fault's message
    const WordFormat* words = &kBaltor;
};

// fillSamples uses the path in messages alone, so nothing has to exist under it.
const std::string kPath = "/waves/w.csv";

std::string msg35() {
    return "CSV file '" + kPath + "' has an inconsistent number of channels";
}
std::string msg36(int line) {
    return "wrong value in CSV file '" + kPath + "' (line " + std::to_string(line) +
           "), only numerical values are allowed";
}
std::string msg37(int line) {
    return "value in CSV file '" + kPath + "' (line " + std::to_string(line) + ") out of range";
}
std::string msg38() {
    return "CSV file '" + kPath + "' exists but is empty";
}

TEST(CsvRead, Layouts) {
    const double top = 32764.0 / 32767.0;
    // In time blocks a negative time after a positive one starts the next channel. Times -1, 1,
    // -1, 1 thus make 2 channels of length 2, and the values 0.1, 0.2, 0.3, 0.4 land in entries 0,
    // 2, 1, 3. A line without a time separator is parsed whole as both time and value, so -1,0.5
    // gives the sample -1.
    const Case cases[] = {
        {"mixed separators", "0.1,0.2\n0.3;0.4\n0.5 0.6\n",
         Expected{2, 3, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {}, {}, {0, 1, 0}}},
        {"one line is one channel", "0.1 0.2 0.3 0.4",
         Expected{1, 4, {0.1, 0.2, 0.3, 0.4}, {}, {}, {0, 0, 0}}},
        {"lines are channels", "1.0,2.0,3.0\n4.0,5.0,6.0\n",
         Expected{2, 3, {1, 4, 2, 5, 3, 6}, {}, {}, {0, 0, 0}}},
        {"square table", "1.0,2.0\n3.0,4.0\n", Expected{2, 2, {1, 2, 3, 4}, {}, {}, {0, 1, 0}}},
        {"baltor words", "0x7FFF\n4\n", Expected{1, 2, {top, 4 / 32767.0}, {3, 0}, {3}, {0, 1, 1}}},
        {"quensa words", "0x7FFF\n4\n",
         Expected{1, 2, {8191 / 32767.0, 1 / 32767.0}, {3, 0}, {3}, {0, 1, 1}}, &kQuensa},
        {"largest baltor word", "65535\n", Expected{1, 1, {-4 / 32767.0}, {3}, {3}, {0, 1, 1}}},
        {"word above baltor range", "1\n65536\n", msg37(1)},
        {"word above quensa range", "1\n262144\n", msg37(1), &kQuensa},
        {"negative word", "1\n-1\n", msg37(1)},
        {"upper-case exponent is a word", "1E3\n2E3\n",
         Expected{1, 2, {0, 0}, {1, 2}, {3}, {0, 1, 1}}},
        {"octal word", "010\n", Expected{1, 1, {8 / 32767.0}, {0}, {0}, {0, 1, 1}}},
        {"hex line keeps words", "0x1e\n", Expected{1, 1, {28 / 32767.0}, {2}, {2}, {0, 1, 1}}},
        {"a float line turns words off", "4\n0.5\n", Expected{1, 2, {4, 0.5}, {}, {}, {0, 1, 0}}},
        {"trailing comment", "0.5, 0.25 % comment\n",
         Expected{1, 2, {0.5, 0.25}, {}, {}, {0, 0, 0}}},
        {"comments, blanks, CR", "% Time\n%note\n\r\n  0.5\r\n\n0.25\r\n",
         Expected{1, 2, {0.5, 0.25}, {}, {}, {0, 1, 0}}},
        {"leading separator counts a column", ",1,2\n,1,2\n,1,2\n", msg35()},
        {"trailing separator does not", "1.0,2.0,\n3.0,4.0,\n",
         Expected{2, 2, {1, 2, 3, 4}, {}, {}, {0, 1, 0}}},
        {"uneven plain table", "1.0,2.0\n3.0\n4.0,5.0\n", msg35()},
        {"uneven channel lines", "1.0,2.0,3.0\n4.0,5.0\n", msg35()},
        {"only comments", "% a\n% b\n", msg38()},
        {"nothing at all", "", msg38()},
        {"bad value in columns", "0.5,0.5\n0.5,x\n0.5,0.5\n", msg36(1)},
        {"bad value in channel line", "0.5 0.5 0.5\n0.5 0.5 abc\n", msg36(2)},
        {"underflow", "0.5\n1e-400\n", msg37(1)},
        {"time columns", "% Time (s),Ch1,Ch2\n0.0,0.1,0.2\n1e-9,0.3,0.4\n",
         Expected{2, 2, {0.1, 0.2, 0.3, 0.4}, {}, {}, {2, 1, 1}}},
        {"time columns, time only", "% Time (s),Ch1,Ch2\n0.0\n1e-9,0.3\n2e-9,0.5,0.6\n",
         Expected{2, 3, {0, 0, 0.3, 0, 0.5, 0.6}, {}, {}, {2, 1, 1}}},
        {"time columns, extra field", "% Time (s),Ch1,Ch2\n0.0,0.1,0.2\n1e-9,0.3,0.4,0.5\n",
         msg35()},
        {"time columns, bad value", "% Time (s),Ch1,Ch2\n\n0.0,0.1,0.2\n1e-9,0.3,x\n", msg36(2)},
        {"time blocks", "% Time (s) Value\n-1 0.1\n1 0.2\n-1 0.3\n1 0.4\n",
         Expected{2, 2, {0.1, 0.3, 0.2, 0.4}, {}, {}, {1, 1, 1}}},
        {"time blocks, comma is no separator", "% Time (s)\n-1,0.5\n",
         Expected{1, 1, {-1}, {}, {}, {1, 1, 1}}},
        {"time blocks, bad time", "% Time (s)\n-1 0.1\nabc 0.1\n", msg36(3)},
        {"time blocks, bad value", "% Time (s)\n-1 0.1\n\n1 x\n", msg36(2)},
        {"time blocks, header later is a comment", "% Time (s)\n-1 0.1\n% Time (s),a,b\n1 0.2\n",
         Expected{1, 2, {0.1, 0.2}, {}, {}, {1, 1, 1}}},
        {"time blocks, no channel", "% Time (s)\n0 0.1\n1 0.2\n", msg35()},
        {"time blocks, uneven blocks", "% Time (s)\n-1 0.1\n1 0.2\n2 0.3\n-1 0.4\n1 0.5\n-1 0.6\n",
         msg35()},
        {"time blocks, positive first block", "% Time (s)\n0 0.1\n1 0.2\n-1 0.3\n1 0.4\n", msg35()},
        {"time blocks, short first block",
         "% Time (s)\n-1 0.1\n-1 0.2\n1 0.3\n-1 0.4\n1 0.5\n-1 0.6\n1 0.7\n2 0.8\n", msg35()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        // Each case needs a new object: fillChannelPerLine shapes the output only while its length
        // is 0, so a length left by an earlier case would be taken for this one's.
        SampleData out;
        std::string error;
        try {
            // scanLines has to run first, since fillSamples picks the layout and the value format
            // from the settings it fills. A fault of either step ends in the same handler.
            const DataLines data = scanLines(c.text, kPath, settings);
            fillSamples(data, settings, *c.words, kPath, out);
        } catch (const CsvException& e) {
            error = e.what();
        }
        if (const auto* message = std::get_if<std::string>(&c.expected)) {
            EXPECT_EQ(error, *message);
            continue;
        }
        // A failed ASSERT ends the whole test, so the cases after it do not run.
        ASSERT_EQ(error, "");
        const Expected& want = std::get<Expected>(c.expected);
        EXPECT_EQ(out.channels, want.channels);
        EXPECT_EQ(out.length, want.length);
        ASSERT_EQ(out.samples.size(), want.samples.size());
        for (std::size_t i = 0; i < want.samples.size(); ++i) {
            EXPECT_DOUBLE_EQ(out.samples[i], want.samples[i]) << "entry " << i;
        }
        const std::vector<std::uint8_t> zeros(want.samples.size(), 0);
        EXPECT_EQ(out.marker, want.marker.empty() ? zeros : want.marker);
        // Marker bits are held per channel, while the zeros above are per sample entry.
        const std::vector<std::uint8_t> noBits(want.channels, 0);
        EXPECT_EQ(out.markerBits, want.markerBits.empty() ? noBits : want.markerBits);
        EXPECT_EQ(settings.layout, want.settings.layout);
        EXPECT_EQ(settings.channelsInColumns, want.settings.channelsInColumns);
        EXPECT_EQ(settings.integerWords, want.settings.integerWords);
    }
}

}  // namespace
}  // namespace tarvek::csv
