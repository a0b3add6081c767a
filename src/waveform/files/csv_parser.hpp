#pragma once

// Reads waveform files in CSV form into the signal of a waveform record. Each
// waveform table owns one parser, and each parser one waveform file cache
// (off when its size is 0). What the parser learns about a file (layout,
// channels in columns, integer words, content hash) is kept in the file
// record the waveform shares with its copies; the parser itself keeps nothing
// per file.
//
// A file is read once: its bytes are hashed for the cache and parsed from the
// same buffer.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "device/awg_device_type.hpp"
#include "waveform/files/cached_parser.hpp"
#include "waveform/files/csv_exception.hpp"
#include "waveform/waveform.hpp"

namespace tarvek {

class CsvParser {
  public:
    // Asked before the samples of a file are allocated, with the waveform and
    // the number of sample entries the file makes; it throws to refuse them.
    using SizeCheck = std::function<void(const Waveform& wave, std::uint64_t entries)>;

    CsvParser(unsigned long cacheSize, const boost::filesystem::path& cacheDirectory);
    // A negative size keeps the cache off.
    template <std::signed_integral Size>
    CsvParser(Size cacheSize, const boost::filesystem::path& cacheDirectory)
        : CsvParser(waveCacheLimit(cacheSize), cacheDirectory) {}

    // Fills the signal of `wave` from the file its record names: from the
    // cache when it holds a current parse of the same content, else by
    // reading the file (and caching the result). Throws CsvException for
    // every fault of the file; the cache's file-system and ELF errors pass
    // through.
    template <class W>
    void csvFileToWaveform(std::shared_ptr<W> wave, AwgDeviceType kind) {
        static_assert(std::is_base_of_v<Waveform, W>);
        readWaveform(wave.get(), kind);
    }

    // The file's data lines in file order, each cut before its first '%'.
    // Sets the record's layout, channels-in-columns and integer-words
    // settings and the signal's channel count.
    template <class W>
    std::vector<std::string> getLineVector(std::shared_ptr<W> wave) {
        static_assert(std::is_base_of_v<Waveform, W>);
        return readLines(wave.get());
    }

    // One value of a plain table into sample entry row x channels + column.
    template <class W>
    void setSampleFromString(const std::string& text, const std::shared_ptr<W>& wave,
                             AwgDeviceType kind, unsigned long row, unsigned long column) {
        static_assert(std::is_base_of_v<Waveform, W>);
        setSample(text, wave.get(), kind, row, column);
    }

    CachedParser& cache() { return cachedParser; }

    // Every later read asks `check` before it allocates samples.
    void setSizeCheck(SizeCheck check) { sizeCheck_ = std::move(check); }

  private:
    void readWaveform(Waveform* wave, AwgDeviceType kind);
    std::vector<std::string> readLines(Waveform* wave);
    void setSample(const std::string& text, Waveform* wave, AwgDeviceType kind, unsigned long row,
                   unsigned long column);

    CachedParser cachedParser;
    SizeCheck sizeCheck_;
};

}  // namespace tarvek
