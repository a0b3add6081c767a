/*
 * Turns line map, setting, channel, sample rate, argument and version data into the bytes or JSON
 * text of the image's description sections. The results depend on the arguments alone, except in
 * the version functions, which also read getPendraVersion(). Binary sections either grow a string
 * through appendLittleEndian or are stored straight into a caller's buffer, and then the matching
 * size function has to run first on the same input. JSON sections are built as an object and
 * serialised by compactJson, so the order in which keys are assigned is their order in the text.
 */
#include "compiler/description_sections.hpp"

#include <cstring>
#include <sstream>
#include <typeinfo>

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include "compiler/line_map.hpp"
#include "elf/little_endian.hpp"
#include "foundation/calver.hpp"
#include "foundation/text/compact_json.hpp"

namespace tarvek {

namespace {

// The type of the argument alone decides how many bytes are added, so changing a field's type
// shifts everything behind it in the section.
template <std::integral T>
void appendLittleEndian(std::string& bytes, T value) {
    char buffer[sizeof(T)];
    storeLittleEndian(buffer, value);
    bytes.append(buffer, sizeof buffer);
}

// The image's older sections write every value as a JSON string and an
// empty list as the empty string; their readers rely on both.
boost::json::value stringList(const std::vector<std::string>& values) {
    if (values.empty()) {
        return "";
    }
    boost::json::array array;
    array.reserve(values.size());
    for (const auto& value : values) {
        array.emplace_back(value);
    }
    return array;
}

}  // namespace

std::string lineNumberSection(const std::vector<std::int32_t>& lineMap) {
    std::string bytes;
    bytes.reserve(lineMap.size() * 4);
    for (const auto value : lineMap) {
        appendLittleEndian(bytes, value);
    }
    return bytes;
}

std::string lineNumberSectionOf(const AsmList& program) {
    // The program is walked twice, once to size the buffer and once to fill it. With no rows the
    // string stays empty and nothing is written.
    std::string bytes(lineNumberSectionSize(program), '\0');
    writeLineNumberSection(program, bytes.data());
    return bytes;
}

std::uint64_t lineNumberSectionSize(const AsmList& program) {
    std::uint64_t rows = 0;
    // Counts with the same walk and base 0 as the writer below; if the two differed, the writer
    // could run past the buffer sized here. A row is four 32-bit fields, so 3 rows need 48 bytes.
    forEachLineMapRow(program, 0, [&rows](std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t) { ++rows; });
    return rows * 16;
}

void writeLineNumberSection(const AsmList& program, char* out) {
    forEachLineMapRow(program, 0,
                      [&out](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
                          storeLittleEndian(out, a);
                          storeLittleEndian(out + 4, b);
                          storeLittleEndian(out + 8, c);
                          storeLittleEndian(out + 12, d);
                          out += 16;
                      });
}

std::uint64_t lineNumberSectionSize(const LineMapRows& rows) {
    return std::uint64_t{rows.size()} * 16;
}

void writeLineNumberSection(const LineMapRows& rows, char* out) {
    // The number of a row wraps like the 32-bit fields it fills.
    std::uint32_t n = 0;
    for (const LineMapRow& row : rows) {
        // The number counts from 0 and fills both leading fields: the third row is written as 2,
        // 2, its position, its line.
        const auto number = static_cast<std::int32_t>(n++);
        storeLittleEndian(out, number);
        storeLittleEndian(out + 4, number);
        storeLittleEndian(out + 8, row.position);
        storeLittleEndian(out + 12, row.line);
        out += 16;
    }
}

std::string nodesSection(const std::vector<NodeAccessRecord>& nodes) {
    std::string bytes;
    bytes.reserve(nodes.size() * 8);
    for (const auto& node : nodes) {
        // One setting without an address gives up the whole section: the bytes gathered so far are
        // dropped with the local string.
        if (!node.address) {
            throw std::bad_cast();
        }
        appendLittleEndian(bytes, *node.address);
        appendLittleEndian(bytes, node.size);
    }
    return bytes;
}

boost::json::object nodeListToJson(const std::vector<NodeAccessRecord>& nodes) {
    boost::json::array list;
    list.reserve(nodes.size());
    for (const auto& node : nodes) {
        // Works on a copy because the record is const. Assigning "modes" replaces a key of that
        // name already in the JSON and otherwise adds it at the end; a setting without modes gets
        // an empty array, not the empty string stringList would give.
        boost::json::object item = node.json;
        boost::json::array modes;
        for (const auto& mode : node.modes) {
            modes.emplace_back(mode);
        }
        item["modes"] = std::move(modes);
        list.emplace_back(std::move(item));
    }
    boost::json::object result;
    result["nodes"] = std::move(list);
    return result;
}

std::string nodesJsonSection(const std::vector<NodeAccessRecord>& nodes) {
    return compactJson(nodeListToJson(nodes));
}

std::string channelsSection(std::int32_t usedChannels, bool fourChannelMode) {
    std::string bytes;
    appendLittleEndian(bytes, usedChannels);
    // Widened to 32 bits on purpose: a plain bool would add a single byte and the section would no
    // longer be 8 bytes long.
    appendLittleEndian(bytes, std::int32_t{fourChannelMode ? 1 : 0});
    return bytes;
}

std::string sampleRateSection(double sampleRate) {
    // Narrowed to float first, then copied bit by bit, so the integer store also fixes the byte
    // order of the float. 2.4e9 becomes 0x4F0F0D18 and is stored as 18 0D 0F 4F.
    const auto rate = static_cast<float>(sampleRate);
    std::uint32_t bits;
    std::memcpy(&bits, &rate, sizeof bits);
    std::string bytes;
    appendLittleEndian(bytes, bits);
    return bytes;
}

std::string jsonArguments(const std::string& destination, const std::string& sourcePath,
                          const std::vector<std::string>& waveFiles) {
    boost::json::object root;
    root["destination"] = destination;
    if (!sourcePath.empty()) {
        root["source"] = sourcePath;
    }
    root["waves"] = stringList(waveFiles);
    // With this flag a slash is written as \/, so dir/out.elf appears as dir\/out.elf;
    // nodesJsonSection leaves slashes plain.
    return compactJson(root, SlashEscape::yes);
}

std::string versionTarget(AwgDeviceType kind) {
    // Groups the kinds just as versionTag does, so a new kind needs a case in both. Without one it
    // falls to the default, as baltor and fendral do here.
    switch (kind) {
        case AwgDeviceType::quensa:
            return "quensa";
        case AwgDeviceType::vardel_qa:
        case AwgDeviceType::vardel_sg:
        case AwgDeviceType::vardel_qc_sg:
        case AwgDeviceType::vardel_li:
            return "vardel";
        case AwgDeviceType::palmevo:
            return "palmevo";
        case AwgDeviceType::duvrik:
            return "duvrik";
        default:
            return "baltor";
    }
}

std::string versionTag(AwgDeviceType kind) {
    // Tags must hold at least four characters, because binVersion loads four bytes straight from
    // the text.
    switch (kind) {
        case AwgDeviceType::quensa:
            return "qnsa";
        case AwgDeviceType::vardel_qa:
        case AwgDeviceType::vardel_sg:
        case AwgDeviceType::vardel_qc_sg:
        case AwgDeviceType::vardel_li:
            return "vrdl";
        case AwgDeviceType::palmevo:
            return "pmvo";
        case AwgDeviceType::duvrik:
            return "dvrk";
        default:
            return "balt";
    }
}

std::string jsonVersion(AwgDeviceType kind, std::uint32_t versionWord,
                        std::int32_t externalTriggering,
                        const std::set<std::string>& requiredOptions) {
    boost::json::object root;
    root["compiler"] = std::to_string(asBinary(getPendraVersion()));
    root["target"] = versionTarget(kind);
    root["bitstream"] = std::to_string(versionWord);
    // Values other than 1 and 2 write no key at all.
    if (externalTriggering == 1) {
        root["external_triggering"] = "dio";
    } else if (externalTriggering == 2) {
        root["external_triggering"] = "telar";
    }
    // The set hands over its options sorted and without duplicates. Because of this check the key
    // is left out when there are none, rather than holding stringList's empty string.
    if (!requiredOptions.empty()) {
        root["required_options"] =
            stringList(std::vector<std::string>(requiredOptions.begin(), requiredOptions.end()));
    }
    return compactJson(root, SlashEscape::yes);
}

std::array<std::uint32_t, 4> binVersion(AwgDeviceType kind, std::uint32_t versionWord) {
    const std::string tag = versionTag(kind);
    // The tag's characters stand in the image in their text order.
    const auto tagWord = loadLittleEndian<std::uint32_t>(tag.data());
    return {asBinary(getPendraVersion()), tagWord, versionWord, 0};
}

std::string binVersionSection(const std::array<std::uint32_t, 4>& words) {
    std::string bytes;
    for (const auto word : words) {
        appendLittleEndian(bytes, word);
    }
    return bytes;
}

}  // namespace tarvek
