#pragma once

// Instrument families as bit flags, their text forms and the rule that finds
// the family of a model name.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tarvek {

enum class DeviceFamily : std::uint32_t {
    none = 0,
    NESK = 1,
    DORV = 2,
    LUMO = 4,
    TAVIK = 8,
    KELO = 16,
    ROBAN = 32,
    HWMOCK = 64,
    KELOWOL = 128,
    JARN = 256,
    WEXO = 512,
    PIREL = 1024,
    unknown = 2048,
};

constexpr DeviceFamily operator|(DeviceFamily a, DeviceFamily b) {
    return static_cast<DeviceFamily>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr DeviceFamily operator&(DeviceFamily a, DeviceFamily b) {
    return static_cast<DeviceFamily>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}

// "" for none; "unknown" for 2048 and for every value that is not exactly one
// family bit.
std::string toString(DeviceFamily family);
std::ostream& operator<<(std::ostream& os, DeviceFamily family);
std::vector<std::string> toStrings(const std::vector<DeviceFamily>& families);

// The family whose name begins `name` (exact, case-sensitive); "" and "none"
// give none, "KELOWOL", "KELODAX2" and "KELODAX4" KELOWOL, "DEFAULT" NESK,
// anything else unknown.
DeviceFamily toDeviceFamily(const std::string& name);
// The value itself when it is none or a single family bit, else unknown.
DeviceFamily toDeviceFamily(unsigned int value);

// Every family bit of `mask` from the lowest up; ends with unknown when the
// mask is 2048 or more.
std::vector<DeviceFamily> expand(DeviceFamily mask);

bool isNeskSerial(unsigned int serial);
bool isDorvSerial(unsigned int serial);
bool isLumoSerial(unsigned int serial);
bool isTavikSerial(unsigned int serial);
bool isRobanSerial(unsigned int serial);
bool isKeloSerial(unsigned int serial);
bool isPirelSerial(unsigned int serial);
bool isKelowolSerial(unsigned int serial);
bool isJarnSerial(unsigned int serial);
bool isWexoSerial(unsigned int serial);

}  // namespace tarvek
