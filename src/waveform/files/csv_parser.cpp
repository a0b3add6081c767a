#include "waveform/files/csv_parser.hpp"

#include <optional>

#include "waveform/files/csv_lines.hpp"
#include "waveform/files/csv_messages.hpp"
#include "waveform/files/csv_samples.hpp"
#include "waveform/files/file_hash.hpp"
#include "waveform/files/file_text.hpp"
#include "waveform/sample_words.hpp"

namespace tarvek {
namespace {

double baltorWordToSample(std::uint32_t word) {
    return util::wave::awg2double(static_cast<std::uint16_t>(word));
}

double wideWordToSample(std::uint32_t word) {
    return util::wave::awg2double16(word);
}

// Integer device words: 16 bits (14 value, 2 marker) on baltor and fendral,
// 18 bits (16 value shifted left by 2, 2 marker) on every other kind.
csv::WordFormat wordFormat(AwgDeviceType kind) {
    if (kind == AwgDeviceType::baltor || kind == AwgDeviceType::fendral) {
        return {0xFFFF, baltorWordToSample};
    }
    return {0x3FFFF, wideWordToSample};
}

Waveform::File& fileOf(Waveform* wave) {
    if (wave == nullptr || !wave->file) {
        throw CsvException(csv::missingWaveformMessage(wave != nullptr ? wave->name : ""));
    }
    return *wave->file;
}

// Scans the text with the record's settings and writes what was detected back
// into the record, also when the scan fails part way.
csv::DataLines scanInto(Waveform::File& file, std::string_view text) {
    csv::Settings settings{file.layout, file.channelsInColumns, file.integerWords};
    struct WriteBack {
        Waveform::File& file;
        const csv::Settings& settings;
        ~WriteBack() {
            file.layout = settings.layout;
            file.channelsInColumns = settings.channelsInColumns;
            file.integerWords = settings.integerWords;
        }
    } writeBack{file, settings};
    return csv::scanLines(text, file.path, settings);
}

// The signal takes the channel count of the scan: marker bits resized (new
// entries repeat the last one) and length recomputed.
void setChannels(Signal& signal, std::uint16_t channels) {
    signal.channels = channels;
    const std::uint8_t last = signal.markerBits.empty() ? 0 : signal.markerBits.back();
    signal.markerBits.resize(channels, last);
    signal.length = signal.samples.size() / channels;
}

void takeSamples(Signal& signal, csv::SampleData& data) {
    signal.samples = std::move(data.samples);
    signal.marker = std::move(data.marker);
    signal.markerBits = MarkerBitsPerChannel(data.markerBits);
    signal.channels = data.channels;
    signal.reserveOnly = false;
    signal.length = data.length;
}

bool takeCached(Signal& signal, CachedParser::CachedFile& cached) {
    if (cached.data.empty() || cached.markerBits.empty()) {
        return false;
    }
    const auto channels = static_cast<std::uint16_t>(cached.markerBits.size());
    signal.length = cached.data.size() / channels;
    signal.samples = std::move(cached.data);
    signal.marker = std::move(cached.marker);
    signal.markerBits = MarkerBitsPerChannel(cached.markerBits);
    signal.channels = channels;
    signal.reserveOnly = false;
    return true;
}

}  // namespace

CsvParser::CsvParser(unsigned long cacheSize, const boost::filesystem::path& cacheDirectory)
    : cachedParser(cacheSize, cacheDirectory) {}

void CsvParser::readWaveform(Waveform* wave, AwgDeviceType kind) {
    Waveform::File& file = fileOf(wave);
    csv::FileText text;
    std::optional<bool> readable;  // set once the file has been read
    if (file.hash.empty() && cachedParser.isEnabled()) {
        readable = text.read(file.path);
        file.hash = cachedParser.getHash(*readable ? text.view() : std::string_view{});
    }

    CachedParser::CachedFile cached = cachedParser.getCachedFile(file.hash);
    if (sizeCheck_ && !cached.data.empty()) {
        sizeCheck_(*wave, cached.data.size());
    }
    if (takeCached(wave->signal, cached)) {
        return;
    }

    if (!readable) {
        readable = text.read(file.path);
        // Cache the parse under the hash of exactly the bytes parsed.
        if (cachedParser.isEnabled()) {
            file.hash = cachedParser.getHash(*readable ? text.view() : std::string_view{});
        }
    }
    if (!*readable) {
        csv::throwEmptyFile(file.path);
    }

    const csv::DataLines data = scanInto(file, text.view());
    setChannels(wave->signal, data.channels);
    const csv::Settings settings{file.layout, file.channelsInColumns, file.integerWords};
    csv::SampleData samples;
    if (sizeCheck_) {
        samples.sizeCheck = [this, wave](std::uint64_t entries) { sizeCheck_(*wave, entries); };
    }
    try {
        csv::fillSamples(data, settings, wordFormat(kind), file.path, samples);
    } catch (...) {
        // The signal keeps what was read until the fault.
        if (samples.shaped) {
            takeSamples(wave->signal, samples);
        }
        throw;
    }
    if (!samples.shaped) {
        return;
    }
    takeSamples(wave->signal, samples);

    // Integer device words decode differently per kind, and the cache is keyed
    // by content alone: such files are not cached.
    if (file.layout == csv::plainTable && file.integerWords != 0) {
        return;
    }
    const Signal& signal = wave->signal;
    cachedParser.cacheFile(file.path, file.hash, signal.channels,
                           std::vector<std::uint8_t>(signal.markerBits.begin(), signal.markerBits.end()),
                           wave->playConfig, signal.samples, signal.marker);
}

std::vector<std::string> CsvParser::readLines(Waveform* wave) {
    Waveform::File& file = fileOf(wave);
    csv::FileText text;
    if (!text.read(file.path)) {
        csv::throwEmptyFile(file.path);
    }
    const csv::DataLines data = scanInto(file, text.view());
    setChannels(wave->signal, data.channels);
    return csv::dataLineTexts(data);
}

void CsvParser::setSample(const std::string& text, Waveform* wave, AwgDeviceType kind,
                          unsigned long row, unsigned long column) {
    Waveform::File& file = fileOf(wave);
    Signal& signal = wave->signal;
    csv::setSample(text, file.integerWords, wordFormat(kind), file.path, row, column,
                   signal.channels, signal.samples.edit(), signal.marker.edit(), signal.markerBits);
}

}  // namespace tarvek
