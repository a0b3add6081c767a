// Random damage to valid waveform files: the reader either refuses the file
// with a CsvException or yields a consistent signal, and never reads or
// writes outside its buffers (run under the sanitizers).

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "device/device_constants.hpp"
#include "elf/elf_exception.hpp"
#include "waveform/files/csv_lines.hpp"
#include "waveform/files/csv_parser.hpp"
#include "waveform/files/csv_samples.hpp"
#include "waveform/files/file_hash.hpp"
#include "waveform/files/scratch_directory.hpp"
#include "waveform/sample_words.hpp"
#include "waveform/waveform_front.hpp"

namespace tarvek {
namespace {

// The seeds cover separators, comments, line ends, hexadecimal words and special numbers. Those
// with a Time header leave the plain-table layout; in the time-blocks layout a step from 1 back to
// -1 starts a new channel.
const char* const kSeeds[] = {
    "0.1,0.2\n0.3;0.4\n0.5 0.6\n",
    "1.0,2.0,3.0\n4.0,5.0,6.0\n",
    "0x7FFF\n4\n65535\n010\n",
    "1,2\n3,4\n5,6\n",
    "% comment\n0.5, 0.25 % trailing\n\r\n0.75,1e-3\r\n",
    "% Time (s),Ch1,Ch2\n0.0,0.1,0.2\n1e-9,0.3,0.4\n2e-9,0.5\n",
    "% Time (s) Value\n-1 0.1\n1 0.2\n-1 0.3\n1 0.4\n",
    "% Time (s)\n-2;0.5\n-1;0.25\n-2 0.125\n-1 0.0625\n",
    "inf,-inf\nnan,0x1p-3\n",
};

// Applies one to six random edits, each on the result of the one before. The characters are those
// that mean something to the reader, so that many damaged texts still get past its first checks.
std::string mutate(std::string text, std::mt19937& rng) {
    static const std::string alphabet = "0123456789.,; \t\n\r\v-+eExX%()nNaAfFiI";
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        // The position may equal the size, which means the end of the text. Inserting, erasing and
        // resizing accept that; overwriting does not and checks for it. An empty text always uses
        // 0.
        const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 6) {
            case 0:
                if (at < text.size()) {
                    text[at] = alphabet[rng() % alphabet.size()];
                }
                break;
            case 1:
                text.insert(at, 1, alphabet[rng() % alphabet.size()]);
                break;
            case 2:
                // A count that runs past the end is cut to what is left.
                text.erase(at, 1 + rng() % 6);
                break;
            case 3:
                text.resize(at);
                break;
            case 4: {  // repeat a slice, as a pasted line would
                const std::size_t from = rng() % (text.size() + 1);
                // The slice is cut at the end of the text: with 10 characters and a start of 8, at
                // most 2 are copied.
                const std::size_t count = std::min<std::size_t>(rng() % 40, text.size() - from);
                text = text.substr(0, at) + text.substr(from, count) + text.substr(at);
                break;
            }
            default:
                // A run of commas makes empty fields and changes the number of columns in one line
                // only.
                text.insert(at, std::string(1 + rng() % 4, ','));
                break;
        }
    }
    return text;
}

// Gives the conversion the plain function form that the sample filler is handed below.
double wide(std::uint32_t w) {
    return util::wave::awg2double16(w);
}

TEST(CsvFuzz, DamagedTextsGiveAFaultOrAConsistentSignal) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(2024);
    int accepted = 0;
    for (int round = 0; round < 30000; ++round) {
        const std::string text = mutate(kSeeds[rng() % std::size(kSeeds)], rng);
        // Fresh for each round, because scanning changes the settings and a layout found in one
        // text would carry over to the next.
        csv::Settings settings;
        csv::SampleData out;
        try {
            // The scan result only views the text, so the text has to live until the samples are
            // filled.
            const csv::DataLines data = csv::scanLines(text, "fuzz.csv", settings);
            csv::fillSamples(data, settings, {0x3FFFF, wide}, "fuzz.csv", out);
        } catch (const CsvException&) {
            // Refusing the file is a valid outcome, but only through this exception type; another
            // type escapes and fails the test.
            continue;
        }
        ++accepted;
        ASSERT_TRUE(out.shaped) << text;
        ASSERT_GE(out.channels, 1) << text;
        // The sizes have to agree: 3 frames of 2 channels mean 6 samples, 6 markers and 2
        // marker-bits entries.
        ASSERT_EQ(out.markerBits.size(), out.channels) << text;
        ASSERT_EQ(out.samples.size(), out.length * out.channels) << text;
        ASSERT_EQ(out.marker.size(), out.samples.size()) << text;
    }
    EXPECT_GT(accepted, 1000);  // the damage leaves enough files readable to matter
}

// The same through files, with the cache on, and with the cache's own files
// damaged between reads.
TEST(CsvFuzz, DamagedFilesAndCacheEntries) {
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    const testing::ScratchDirectory scratch;
    const boost::filesystem::path dir = scratch.path() / "cache";
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        const std::string text = mutate(kSeeds[rng() % std::size(kSeeds)], rng);
        // Seven names are used in turn, so a path soon holds new content while the cache may still
        // have an entry made from its earlier content.
        std::string name = std::to_string(round % 7);
        name += ".csv";
        const std::string path = scratch.write(name, text);
        // Each call uses a new parser and a new file record, so the second read depends on what is
        // on disk. An ASSERT inside ends only this call and not the loop.
        const auto readOnce = [&] {
            const auto wave = std::make_shared<WaveformFront>(Waveform(
                "w", Waveform::File::Type::csv, std::make_shared<Waveform::File>(path), constants));
            try {
                CsvParser(50000, dir).csvFileToWaveform(wave, AwgDeviceType::quensa);
            } catch (const CsvException&) {
                return;
            } catch (const ElfException&) {
                return;  // a cache file with the ELF signature but damaged sections
            }
            // Damaged bytes may change sample values without being noticed, so only the sizes are
            // compared.
            const Signal& s = wave->signal;
            ASSERT_EQ(s.markerBits.size(), s.channels) << text;
            ASSERT_EQ(s.samples.size(), s.length * s.channels) << text;
            ASSERT_EQ(s.marker.size(), s.samples.size()) << text;
        };
        readOnce();
        // Damage the entry of this content, if one was written, and read again.
        const boost::filesystem::path entry =
            dir / ("csv" + util::wave::hash2str(util::wave::hashBytes(text)) + ".wave");
        if (boost::filesystem::exists(entry)) {
            // Opening for both input and output keeps the existing bytes; output alone would empty
            // the file.
            std::fstream file(entry.string(), std::ios::binary | std::ios::in | std::ios::out);
            const auto size = boost::filesystem::file_size(entry);
            for (int flips = 0; flips < 4 && size > 0; ++flips) {
                // Overwrites bytes in place, so the length stays the same. The size test in the
                // loop avoids a remainder by zero.
                file.seekp(static_cast<std::streamoff>(rng() % size));
                file.put(static_cast<char>(rng()));
            }
            // Has to come before the resize, or bytes still buffered could be written after the
            // cut and lengthen the file again.
            file.close();
            if (rng() % 3 == 0) {
                // The new length runs from 0 to the full size, so both an empty and an uncut file
                // can occur.
                boost::filesystem::resize_file(entry, rng() % (size + 1));
            }
            readOnce();
        }
    }
}

}  // namespace
}  // namespace tarvek
