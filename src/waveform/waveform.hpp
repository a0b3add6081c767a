#pragma once

// A waveform record: its name, where its samples come from, its place in the
// wave table and the waveform memory, its play word and its samples. Records
// are shared between the waveform tables and the stages through
// std::shared_ptr; copies share the file record and copy the samples.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "device/device_constants.hpp"
#include "waveform/address.hpp"
#include "waveform/signal.hpp"

namespace tarvek {

class Waveform {
  public:
    // The file behind a waveform, with what the CSV reader learnt about it.
    struct File {
        enum class Type : std::int32_t { csv = 0, raw = 1, gen = 2 };

        explicit File(std::string path) : path(std::move(path)) {}

        // Raise std::out_of_range "unordered_map::at: key not found" for a
        // value or text other than the three types.
        static std::string typeToStr(Type type);
        static Type typeFromStr(const std::string& text);

        bool operator==(const File& other) const = default;

        std::string path;
        std::int32_t layout = 0;  // 0 plain table, 1 time blocks, 2 time columns
        std::int32_t channelsInColumns = 1;
        std::int32_t integerWords = 1;
        std::vector<std::uint32_t> hash;  // SHA-1 as five words; empty when not hashed
    };

    Waveform(std::string name, File::Type type, std::string functionArgs,
             std::shared_ptr<File> file, bool load, Address32 globalAddress, std::string genFunc,
             std::int32_t playConfig, std::int32_t waveIndex, std::int32_t minLengthSamples,
             Address32 allocationSize, const DeviceConstants& constants, Signal signal);
    // A record with the defaults a waveform table gives a new waveform: no
    // index, minimum length = the filler length, not loaded, empty samples.
    Waveform(std::string name, File::Type type, std::shared_ptr<File> file,
             const DeviceConstants& constants);
    // A copy of *source under `name`.
    Waveform(const std::shared_ptr<Waveform>& source, std::string name);

    Waveform(const Waveform&) = default;
    Waveform(Waveform&&) noexcept = default;
    Waveform& operator=(const Waveform&) = default;
    Waveform& operator=(Waveform&&) noexcept = default;
    ~Waveform() = default;

    // Bytes of one device's copy: channels x aligned length x bits per sample
    // / 8, rounded up; the aligned length is 0 for an empty waveform, else the
    // length rounded up to the length granularity and at least the filler
    // length. Raises when the result does not fit 32 bits.
    MemSize32 getSizePerDevice() const;

    boost::json::value toJson() const;
    // Raises boost::system::system_error (boost::json error codes) for a
    // missing key or a value of the wrong kind, std::out_of_range for an
    // unknown type text.
    static Waveform fromJson(const boost::json::value& json, const DeviceConstants& constants);

    // Everything but `constants`; file records compared by content.
    bool operator==(const Waveform& other) const;

    std::string name;
    File::Type type;
    std::string functionArgs;
    std::shared_ptr<File> file;
    bool load = false;
    Address32 globalAddress;
    std::string genFunc;
    std::int32_t playConfig = 0;
    std::int32_t waveIndex = -1;
    std::int32_t minLengthSamples = 0;
    Address32 allocationSize;
    const DeviceConstants* constants;  // not owned
    Signal signal;
};

}  // namespace tarvek
