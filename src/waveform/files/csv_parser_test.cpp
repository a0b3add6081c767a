/*
 * Runs CsvParser on small files in a scratch directory and compares the waveform's signal and the
 * settings in its file record, or the message of the exception, with what each text should give.
 * One table of texts goes through runCases for the front-end and again for the back-end waveform
 * class; each case has its own waveform and record, while the parser is reused with its cache off.
 * Separate tests cover a missing file or record, the state a fault leaves behind, and the calls
 * that read lines or set one sample.
 */
#include "waveform/files/csv_parser.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/device_constants.hpp"
#include "waveform/files/scratch_directory.hpp"
#include "waveform/waveform_front.hpp"
#include "waveform/waveform_ir.hpp"

namespace tarvek {
namespace {

const DeviceConstants& constants() {
    // Built once, for baltor. The quensa cases keep these constants and differ in the kind passed
    // to the parser, so their results show that the kind chooses the word format.
    static const DeviceConstants c = getDeviceConstants(AwgDeviceType::baltor);
    return c;
}

template <class W>
std::shared_ptr<W> csvWave(const std::string& path) {
    // The record is new on each call, so the settings checked afterwards come from this read and
    // not from an earlier one.
    return std::make_shared<W>(Waveform("w", Waveform::File::Type::csv,
                                        std::make_shared<Waveform::File>(path), constants()));
}

// The catalogue texts, written out here so that a changed text shows.
std::string msg35(const std::string& path) {
    return "CSV file '" + path + "' has an inconsistent number of channels";
}
std::string msg36(const std::string& path, int line) {
    return "wrong value in CSV file '" + path + "' (line " + std::to_string(line) +
           "), only numerical values are allowed";
}
std::string msg37(const std::string& path, int line) {
    return "value in CSV file '" + path + "' (line " + std::to_string(line) + ") out of range";
}
std::string msg38(const std::string& path) {
    return "CSV file '" + path + "' exists but is empty";
}

struct Fault {
    int id;
    // What the number counts depends on the layout: data lines from 0 with channels in columns,
    // values within the line from 0 when each line is a channel, data lines from 1 in the time
    // layouts, but the physical line for a bad time in time blocks. Messages 35 and 38 carry no
    // number.
    int line = 0;
    std::string text(const std::string& path) const {
        switch (id) {
            case 35:
                return msg35(path);
            case 36:
                return msg36(path, line);
            case 37:
                return msg37(path, line);
            default:
                return msg38(path);
        }
    }
};

// In the order the file record is checked: layout 0 is a plain table, 1 time blocks, 2 time
// columns. {0, 1, 0} is thus a plain table with channels in columns and floating-point values.
struct Settings {
    std::int32_t layout, channelsInColumns, integerWords;
};

struct Expected {
    std::uint16_t channels;
    std::uint64_t length;
    std::vector<double> samples;
    Settings settings;
    std::vector<std::uint8_t> marker = {};  // empty: all zero
    // One entry per channel, the OR of that channel's markers: 1 and 2 in one channel give 3.
    // Empty again stands for zeros.
    std::vector<std::uint8_t> markerBits = {};
};

struct Case {
    const char* name;
    std::string text;
    std::variant<Expected, Fault> expected;
    AwgDeviceType kind = AwgDeviceType::baltor;
};

// A failed EXPECT lets the remaining cases run, but a failed ASSERT returns from this function and
// skips them; the trace names the case.
template <class W>
void runCases(const std::vector<Case>& cases) {
    const testing::ScratchDirectory dir;
    CsvParser parser(0, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("wave.csv", c.text);
        const auto wave = csvWave<W>(path);
        std::string error;
        // Only CsvException is turned into text. Another exception leaves the function and fails
        // the test, so a file-system error cannot pass for an expected fault.
        try {
            parser.csvFileToWaveform(wave, c.kind);
        } catch (const CsvException& e) {
            error = e.what();
        }
        // If nothing was thrown, error is still empty and differs from the expected message.
        if (const Fault* fault = std::get_if<Fault>(&c.expected)) {
            EXPECT_EQ(error, fault->text(path));
            continue;
        }
        ASSERT_EQ(error, "");
        const Expected& want = std::get<Expected>(c.expected);
        const Signal& signal = wave->signal;
        EXPECT_EQ(signal.channels, want.channels);
        EXPECT_EQ(signal.length, want.length);
        EXPECT_FALSE(signal.reserveOnly);
        ASSERT_EQ(signal.samples.size(), want.samples.size());
        for (std::size_t i = 0; i < want.samples.size(); ++i) {
            EXPECT_DOUBLE_EQ(signal.samples[i], want.samples[i]) << "entry " << i;
        }
        EXPECT_EQ(signal.marker, want.marker.empty()
                                     ? std::vector<std::uint8_t>(want.samples.size(), 0)
                                     : want.marker);
        EXPECT_EQ(std::vector<std::uint8_t>(signal.markerBits.begin(), signal.markerBits.end()),
                  want.markerBits.empty() ? std::vector<std::uint8_t>(want.channels, 0)
                                          : want.markerBits);
        EXPECT_EQ(wave->file->layout, want.settings.layout);
        EXPECT_EQ(wave->file->channelsInColumns, want.settings.channelsInColumns);
        EXPECT_EQ(wave->file->integerWords, want.settings.integerWords);
        EXPECT_TRUE(wave->file->hash.empty());  // the cache is off
    }
}

// A time-columns file whose header names `columns` channels and whose
// `lines` data lines hold only their time: every sample stays zero.
std::string timeOnlyLines(int columns, int lines) {
    // With 40 columns and 40 lines the text has 171 bytes yet makes 1600 entries. The plain-table
    // bound of one entry per byte would refuse that; time columns have a wider one because their
    // lines may be short.
    std::string text = "% Time (s)";
    for (int i = 0; i < columns; ++i) {
        text += ",a";
    }
    text += "\n";
    for (int i = 0; i < lines; ++i) {
        text += "0\n";
    }
    return text;
}

const std::vector<Case>& layoutCases() {
    // 0x7FFF with its two low bits cleared is 0x7FFC, or 32764; the cleared bits, 3, become the
    // marker.
    const double top = 32764.0 / 32767.0;
    const AwgDeviceType quensa = AwgDeviceType::quensa;
    // An even plain table has its channels in columns when it has at least as many lines as values
    // per line, so 3 x 2 and 2 x 2 do, while 2 x 3 has a channel per line. Where short lines
    // follow a long first one, 4 lines of 4 promised values need 16 entries from 14 bytes of text;
    // throwFirstFault then looks for the fault that comes first in the file.
    static const std::vector<Case> cases = {
        // Plain tables of floating-point values.
        {"mixed separators", "0.1,0.2\n0.3;0.4\n0.5 0.6\n",
         Expected{2, 3, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {0, 1, 0}}},
        {"one line is one channel", "0.1 0.2 0.3 0.4",
         Expected{1, 4, {0.1, 0.2, 0.3, 0.4}, {0, 0, 0}}},
        {"lines are channels", "1.0,2.0,3.0\n4.0,5.0,6.0\n",
         Expected{2, 3, {1, 4, 2, 5, 3, 6}, {0, 0, 0}}},
        {"square table has channels in columns", "1.0,2.0\n3.0,4.0\n",
         Expected{2, 2, {1, 2, 3, 4}, {0, 1, 0}}},
        {"trailing comment", "0.5, 0.25 % comment\n", Expected{1, 2, {0.5, 0.25}, {0, 0, 0}}},
        {"comments, blank lines, CR line ends", "% Time\n%note\n\r\n  0.5\r\n\n0.25\r\n",
         Expected{1, 2, {0.5, 0.25}, {0, 1, 0}}},
        {"trailing separator is no column", "1.0,2.0,\n3.0,4.0,\n",
         Expected{2, 2, {1, 2, 3, 4}, {0, 1, 0}}},
        {"a float line anywhere turns words off", "4\n0.5\n", Expected{1, 2, {4, 0.5}, {0, 1, 0}}},
        {"exponents", "1e3 -2.5E-1\n", Expected{1, 2, {1000, -0.25}, {0, 0, 0}}},
        // Integer device words.
        {"baltor words", "0x7FFF\n4\n", Expected{1, 2, {top, 4 / 32767.0}, {0, 1, 1}, {3, 0}, {3}}},
        {"quensa words", "0x7FFF\n4\n",
         Expected{1, 2, {8191 / 32767.0, 1 / 32767.0}, {0, 1, 1}, {3, 0}, {3}}, quensa},
        {"largest baltor word", "65535\n", Expected{1, 1, {-4 / 32767.0}, {0, 1, 1}, {3}, {3}}},
        {"largest quensa word", "262143\n", Expected{1, 1, {-1 / 32767.0}, {0, 1, 1}, {3}, {3}},
         quensa},
        {"upper-case exponent reads as a word", "1E3\n2E3\n",
         Expected{1, 2, {0, 0}, {0, 1, 1}, {1, 2}, {3}}},
        {"leading zero is octal", "010\n", Expected{1, 1, {8 / 32767.0}, {0, 1, 1}}},
        {"a 0x line keeps words on", "0x1e\n", Expected{1, 1, {28 / 32767.0}, {0, 1, 1}, {2}, {2}}},
        {"marker bits per channel", "1,2\n4,4\n",
         Expected{2, 2, {0, 0, 4 / 32767.0, 4 / 32767.0}, {0, 1, 1}, {1, 2, 0, 0}, {1, 2}}},
        // Time columns.
        {"time columns", "% Time (s),Ch1,Ch2\n0.0,0.1,0.2\n1e-9,0.3,0.4\n",
         Expected{2, 2, {0.1, 0.2, 0.3, 0.4}, {2, 1, 1}}},
        {"time columns, short lines stay zero", "% Time (s),Ch1,Ch2\n0.0\n1e-9,0.3\n2e-9,0.5,0.6\n",
         Expected{2, 3, {0, 0, 0.3, 0, 0.5, 0.6}, {2, 1, 1}}},
        {"time columns, lines holding only their time", timeOnlyLines(40, 40),
         Expected{40, 40, std::vector<double>(1600, 0.0), {2, 1, 1}}},
        // Time blocks.
        {"time blocks", "% Time (s) Value\n-1 0.1\n1 0.2\n-1 0.3\n1 0.4\n",
         Expected{2, 2, {0.1, 0.3, 0.2, 0.4}, {1, 1, 1}}},
        {"time blocks, comma is no separator", "% Time (s)\n-1,0.5\n",
         Expected{1, 1, {-1}, {1, 1, 1}}},
        {"time blocks, later header is a comment", "% Time (s)\n-1 0.1\n% Time (s),a,b\n1 0.2\n",
         Expected{1, 2, {0.1, 0.2}, {1, 1, 1}}},
        // Faults.
        {"leading separator counts a column", ",1,2\n,1,2\n,1,2\n", Fault{35}},
        {"uneven plain table", "1.0,2.0\n3.0\n4.0,5.0\n", Fault{35}},
        {"uneven channel lines", "1.0,2.0,3.0\n4.0,5.0\n", Fault{35}},
        {"only comments", "% a\n% b\n", Fault{38}},
        {"empty file", "", Fault{38}},
        {"value without a number, in columns", "0.5,0.5\n0.5,x\n0.5,0.5\n", Fault{36, 1}},
        {"value without a number, channel per line", "0.5 0.5 0.5\n0.5 0.5 abc\n", Fault{36, 2}},
        {"the first fault in file order", "x,0.5\n0.5\n0.5,0.5\n0.5,0.5\n", Fault{36, 0}},
        {"wrong count wins within a line", "0.5,0.5\nx\n0.5,0.5\n", Fault{35}},
        // Far fewer values than the first line promises: still the first
        // fault in file order.
        {"short lines after a long first line", "1,2,3,4\n1\n1\n1\n", Fault{35}},
        {"bad first value before short lines, in columns", "x,1,2,3\n1\n1\n1\n", Fault{36, 0}},
        {"bad first value before short lines, channel per line",
         "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 x 19 20\n1\n1\n", Fault{36, 17}},
        {"underflow", "0.5\n1e-400\n", Fault{37, 1}},
        {"overflow", "0.5\n1e400\n", Fault{37, 1}},
        {"word above baltor range", "1\n65536\n", Fault{37, 1}},
        {"word above quensa range", "1\n262144\n", Fault{37, 1}, quensa},
        {"negative word", "1\n-1\n", Fault{37, 1}},
        {"word beyond 64 bits", "1\n99999999999999999999\n", Fault{37, 1}},
        {"time columns, bad value", "% Time (s),Ch1,Ch2\n\n0.0,0.1,0.2\n1e-9,0.3,x\n",
         Fault{36, 2}},
        {"time columns, extra value", "% Time (s),Ch1,Ch2\n0.0,0.1,0.2\n1e-9,0.3,0.4,0.5\n",
         Fault{35}},
        {"time columns, fewer lines than header columns",
         "% Time (s),a,b,c,d\n0.0,0.1,0.2,0.3,0.4\n1.0,0.1,0.2,0.3,0.4\n", Fault{35}},
        {"time blocks, bad time names the physical line", "% Time (s)\n-1 0.1\nabc 0.1\n",
         Fault{36, 3}},
        {"time blocks, time out of range", "% Time (s)\n\n-1 0.1\n1e999 0.1\n", Fault{37, 4}},
        {"time blocks, bad value names the data line", "% Time (s)\n-1 0.1\n\n1 x\n", Fault{36, 2}},
        {"time blocks, no channel", "% Time (s)\n0 0.1\n1 0.2\n", Fault{35}},
        {"time blocks, uneven blocks", "% Time (s)\n-1 0.1\n1 0.2\n2 0.3\n-1 0.4\n1 0.5\n-1 0.6\n",
         Fault{35}},
        {"time blocks, first block not started", "% Time (s)\n0 0.1\n1 0.2\n-1 0.3\n1 0.4\n",
         Fault{35}},
        {"time blocks, short then long block",
         "% Time (s)\n-1 0.1\n-1 0.2\n1 0.3\n-1 0.4\n1 0.5\n-1 0.6\n1 0.7\n2 0.8\n", Fault{35}},
    };
    return cases;
}

TEST(CsvParser, LayoutsValuesAndFaultsOfFrontEndWaveforms) {
    runCases<WaveformFront>(layoutCases());
}

TEST(CsvParser, LayoutsValuesAndFaultsOfBackEndWaveforms) {
    runCases<WaveformIR>(layoutCases());
}

// A file that does not exist gives the same message as an empty one, while a waveform without a
// file record, or no waveform at all, is reported by name, which is empty for the null pointer.
TEST(CsvParser, MissingFileOrRecord) {
    const testing::ScratchDirectory dir;
    CsvParser parser(0, {});
    const std::string missing = (dir.path() / "missing.csv").string();
    const auto wave = csvWave<WaveformFront>(missing);
    try {
        parser.csvFileToWaveform(wave, AwgDeviceType::baltor);
        FAIL();
    } catch (const CsvException& e) {
        EXPECT_EQ(e.what(), msg38(missing));
    }
    const auto noRecord = std::make_shared<WaveformFront>(
        Waveform("w", Waveform::File::Type::csv, nullptr, constants()));
    const std::pair<std::shared_ptr<WaveformFront>, const char*> cases[] = {
        {noRecord, "no waveform with the name 'w' found"},
        {nullptr, "no waveform with the name '' found"},
    };
    for (const auto& [w, message] : cases) {
        try {
            parser.csvFileToWaveform(w, AwgDeviceType::baltor);
            FAIL() << message;
        } catch (const CsvException& e) {
            // Both sides are C strings, so STREQ compares characters where EXPECT_EQ would compare
            // pointers.
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_STREQ(CsvException().what(), "CSV Exception");
}

// Three lines of two values have their channels in columns. The x on the second line is met after
// 0.5, 0.25 and 0.75 were stored; the other three entries are padded with zeros, so the samples
// still match 3 x 2.
TEST(CsvParser, FaultKeepsWhatWasReadAndTheDetectedSettings) {
    const testing::ScratchDirectory dir;
    CsvParser parser(0, {});
    const auto wave = csvWave<WaveformFront>(dir.write("w.csv", "0.5,0.25\n0.75,x\n1.0,1.0\n"));
    EXPECT_THROW(parser.csvFileToWaveform(wave, AwgDeviceType::baltor), CsvException);
    EXPECT_EQ(wave->signal.samples, (std::vector<double>{0.5, 0.25, 0.75, 0, 0, 0}));
    EXPECT_EQ(wave->signal.length, 3U);
    // The settings are found from the lines before the values are parsed, so the fault does not
    // undo them.
    EXPECT_EQ(wave->file->integerWords, 0);
}

TEST(CsvParser, LineVectorAndSingleValues) {
    const testing::ScratchDirectory dir;
    CsvParser parser(0, {});
    const std::string path = dir.write("w.csv", "% header\n 1,2 % a\n\n3,4\n");
    const auto wave = csvWave<WaveformIR>(path);
    // The blank before 1 is dropped, but the one before the '%' stays, as the line is cut right at
    // the comment sign.
    EXPECT_EQ(parser.getLineVector(wave), (std::vector<std::string>{"1,2 ", "3,4"}));
    EXPECT_EQ(wave->signal.channels, 2);
    EXPECT_EQ(wave->signal.markerBits.size(), 2U);
    EXPECT_EQ(wave->file->integerWords, 1);

    // getLineVector sets the channel count but makes no samples, and setSampleFromString refuses
    // entries past the end, so room for 2 rows of 2 channels is made here.
    wave->signal.samples.assign(4, 0.0);
    wave->signal.marker.assign(4, 0);
    // Row 1, column 1 of 2 channels is entry 1 x 2 + 1 = 3, and its marker joins the bits of
    // channel 3 % 2 = 1.
    parser.setSampleFromString("0x7FFF", wave, AwgDeviceType::baltor, 1, 1);
    EXPECT_DOUBLE_EQ(wave->signal.samples[3], 32764.0 / 32767.0);
    EXPECT_EQ(wave->signal.marker[3], 3);
    EXPECT_EQ(wave->signal.markerBits[1], 3);
    try {
        // 70000 is above the largest baltor word, 65535; the message names the row passed in, 1.
        parser.setSampleFromString("70000", wave, AwgDeviceType::baltor, 1, 0);
        FAIL();
    } catch (const CsvException& e) {
        EXPECT_EQ(e.what(), msg37(path, 1));
    }
    // An entry outside the signal is refused, never written.
    EXPECT_THROW(parser.setSampleFromString("1", wave, AwgDeviceType::baltor, 2, 0), CsvException);
    // Row 0, column 2 would compute to entry 2, which exists but belongs to row 1, so the column
    // needs its own check against the channel count.
    EXPECT_THROW(parser.setSampleFromString("1", wave, AwgDeviceType::baltor, 0, 2), CsvException);
}

}  // namespace
}  // namespace tarvek
