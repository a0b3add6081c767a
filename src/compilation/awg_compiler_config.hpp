#pragma once

// The complete description of one compilation. The compile entry fills one
// record per call; every stage reads it by const reference, and it outlives
// the compiler built from it.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "device/awg_device_type.hpp"
#include "device/sample_format.hpp"

namespace tarvek {

struct AWGCompilerConfig {
    // Bits of debugPrintFlags: what is printed to standard output.
    enum DebugPrint : std::uint64_t {
        printListing = 1,
        printParseTree = 2,
        printSyntaxTree = 4,
        printPlayTree = 8,
        printScopes = 16,
        printMachineCode = 32,
    };

    AwgDeviceType deviceType = AwgDeviceType::unsupported;
    SampleFormat sampleFormat = SampleFormat::baltor;
    // NaN when unknown.
    double sampleRate = std::numeric_limits<double>::quiet_NaN();
    // Byte address of the code and of the waveform table in sequencer memory.
    std::uint32_t memoryOffset = 0;
    // Channels a play addresses on one device: ordinary plays, auxiliary play.
    std::array<std::uint16_t, 2> channelsPerDevice{2, 4};
    bool fifoAllocation = false;
    // Must equal the FIFO flag of the kind's device constants.
    bool fifoPlayMode = false;
    std::int32_t deviceCount = 1;
    std::int32_t awgIndex = 0;
    // Must be below deviceCount.
    std::int32_t deviceIndex = 0;
    bool roundTripTest = false;
    // The compiler makes this one compilation and no other (the Python
    // entry): once the back-end table holds the program's waveforms, the
    // front-end table lets go of their samples, so that padding a played
    // waveform to its aligned length does not copy a buffer the front-end
    // table would otherwise keep. A second compilation is refused.
    bool singleCompilation = false;
    std::optional<std::string> asmListDumpPath{};
    std::optional<std::string> wavetableDumpPath{};
    std::vector<std::string> deviceOptions{};
    bool pipeliner = false;
    // One bit per optimisation pass; 255 switches every pass on.
    std::uint64_t optimizationFlags = 255;
    std::uint64_t debugPrintFlags = 0;
    std::int32_t maxLoopIterations = 131072;
    bool sourceLineComments = false;
    bool compressSources = false;
    // 0 switches the on-disk waveform cache off.
    std::int32_t waveCacheSize = 0;
    boost::filesystem::path waveCacheDirectory{};

    // The display name of a kind in user messages ("DORVKA", "KELONO (SG)",
    // ...); "" for a value outside the nine kinds.
    static std::string getAwgDeviceTypeString(AwgDeviceType kind);
    // The kind of a platform name ("baltor" ... "duvrik"), compared without
    // regard to case. Throws RIZUZCompilerException with catalogue message
    // 219 for any other name.
    static AwgDeviceType getAwgDeviceTypeFromString(const std::string& name);
    // "4x2", "2x4" or "1x8" for a quensa group of 1, 2 or 4 devices; "" for
    // every other combination.
    std::string getChannelGroupingModeString() const;
};

}  // namespace tarvek
