#pragma once

// The contents of the image's description sections: which source line each
// instruction comes from, which instrument settings the program writes,
// which channels it uses, the sample rate it needs, with which arguments it
// was compiled and which compiler and target produced it. Binary sections are
// little endian; the JSON sections are compact (the property-tree ones write
// every leaf as a string, the others write numbers as numbers).

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "asm/asm_list.hpp"
#include "compiler/line_map.hpp"
#include "device/awg_device_type.hpp"
#include "nodes/node_access_record.hpp"

namespace tarvek {

// ".linenr": the line map as signed 32-bit values.
std::string lineNumberSection(const std::vector<std::int32_t>& lineMap);
// The same for the line map of `program` with base 0, without the map.
std::string lineNumberSectionOf(const AsmList& program);
// Its size in bytes, and the same bytes written at `out` (which has room for
// that size), so the image can take them with no text between.
std::uint64_t lineNumberSectionSize(const AsmList& program);
void writeLineNumberSection(const AsmList& program, char* out);
// The same from the rows kept of a program list (base 0).
std::uint64_t lineNumberSectionSize(const LineMapRows& rows);
void writeLineNumberSection(const LineMapRows& rows, char* out);
// ".nodes" (kinds 1 and 4): address and size of each accessed setting.
// Throws std::bad_cast for a setting without fixed address.
std::string nodesSection(const std::vector<NodeAccessRecord>& nodes);
// {"nodes": [...]}: each setting's JSON with "modes" set to its mode names.
boost::json::object nodeListToJson(const std::vector<NodeAccessRecord>& nodes);
// ".nodes_json" (the other kinds): nodeListToJson serialised.
std::string nodesJsonSection(const std::vector<NodeAccessRecord>& nodes);
// ".channels": the channel mask and the four-channel flag (1 or 0).
std::string channelsSection(std::int32_t usedChannels, bool fourChannelMode);
// ".required_sample_rate": the rate as a single-precision float.
std::string sampleRateSection(double sampleRate);

// "destination", "source" (only when not empty) and "waves" (an array; an
// empty string for no file).
std::string jsonArguments(const std::string& destination, const std::string& sourcePath,
                          const std::vector<std::string>& waveFiles);

// The platform name of a kind for ".version_json" ("quensa", "vardel", ...)
// and its four-letter tag for ".version_bin".
std::string versionTarget(AwgDeviceType kind);
std::string versionTag(AwgDeviceType kind);

// "compiler", "target", "bitstream", then "external_triggering" ("dio" for
// mode 1, "telar" for mode 2, absent for 0) and "required_options" (absent
// when empty).
std::string jsonVersion(AwgDeviceType kind, std::uint32_t versionWord,
                        std::int32_t externalTriggering,
                        const std::set<std::string>& requiredOptions);
// Compiler version, target tag, version word, 0.
std::array<std::uint32_t, 4> binVersion(AwgDeviceType kind, std::uint32_t versionWord);
std::string binVersionSection(const std::array<std::uint32_t, 4>& words);

}  // namespace tarvek
