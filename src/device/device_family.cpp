/*
 * Converts instrument families between bit flags and text, finds the family of a model name,
 * splits a mask into its families and sorts serial numbers into family ranges. Name lookup handles
 * the exact special names first and then searches a sorted map for a family name that begins the
 * text. Values that fit no family become unknown instead of raising an error.
 */
#include "device/device_family.hpp"

#include <map>

namespace tarvek {

namespace {

// Built on the first call, which C++ makes thread-safe. KELOWOL must stay out of the map: it
// begins with KELO and would break the rule the lookup rests on.
const std::map<std::string, DeviceFamily>& familyNames() {
    // No name here is a prefix of another, so the greatest name not above a
    // text is the only candidate for being its prefix.
    static const std::map<std::string, DeviceFamily> names{
        {"NESK", DeviceFamily::NESK},     {"DORV", DeviceFamily::DORV},
        {"LUMO", DeviceFamily::LUMO},     {"TAVIK", DeviceFamily::TAVIK},
        {"KELO", DeviceFamily::KELO},     {"ROBAN", DeviceFamily::ROBAN},
        {"HWMOCK", DeviceFamily::HWMOCK}, {"JARN", DeviceFamily::JARN},
        {"WEXO", DeviceFamily::WEXO},     {"PIREL", DeviceFamily::PIREL},
    };
    return names;
}

// value & (value - 1) clears the lowest set bit, so only a power of two leaves 0: 8 & 7 = 0, but 6
// & 5 = 4. Zero would pass that test and is excluded separately; the limit 1024 keeps out unknown.
bool isSingleFamily(std::uint32_t value) {
    return value != 0 && value <= 1024 && (value & (value - 1)) == 0;
}

bool inRange(unsigned int serial, unsigned int low, unsigned int high) {
    return serial >= low && serial <= high;
}

}  // namespace

std::string toString(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::none:
            return "";
        case DeviceFamily::NESK:
            return "NESK";
        case DeviceFamily::DORV:
            return "DORV";
        case DeviceFamily::LUMO:
            return "LUMO";
        case DeviceFamily::TAVIK:
            return "TAVIK";
        case DeviceFamily::KELO:
            return "KELO";
        case DeviceFamily::ROBAN:
            return "ROBAN";
        case DeviceFamily::HWMOCK:
            return "HWMOCK";
        case DeviceFamily::KELOWOL:
            return "KELOWOL";
        case DeviceFamily::JARN:
            return "JARN";
        case DeviceFamily::WEXO:
            return "WEXO";
        case DeviceFamily::PIREL:
            return "PIREL";
        case DeviceFamily::unknown:
            break;
    }
    return "unknown";
}

std::ostream& operator<<(std::ostream& os, DeviceFamily family) {
    return os << toString(family);
}

std::vector<std::string> toStrings(const std::vector<DeviceFamily>& families) {
    std::vector<std::string> texts;
    texts.reserve(families.size());
    for (const auto family : families) {
        texts.push_back(toString(family));
    }
    return texts;
}

DeviceFamily toDeviceFamily(const std::string& name) {
    if (name.empty() || name == "none") {
        return DeviceFamily::none;
    }
    // Must come before the prefix search, which would give KELO for these names. The match is
    // exact, so "KELOWOL1" does end up as KELO.
    if (name == "KELOWOL" || name == "KELODAX2" || name == "KELODAX4") {
        return DeviceFamily::KELOWOL;
    }
    if (name == "DEFAULT") {
        return DeviceFamily::NESK;
    }
    const auto& names = familyNames();
    // For "DORVKA" this finds HWMOCK, the first greater name, and the step back reaches DORV.
    auto it = names.upper_bound(name);
    // A name that sorts before "DORV", such as "ABC", has no predecessor, and stepping back from
    // begin would be undefined.
    if (it == names.begin()) {
        return DeviceFamily::unknown;
    }
    --it;
    // The predecessor need not be a prefix: "MOCK" lands on LUMO and is rejected here.
    if (name.compare(0, it->first.size(), it->first) != 0) {
        return DeviceFamily::unknown;
    }
    return it->second;
}

DeviceFamily toDeviceFamily(unsigned int value) {
    // A union such as 6 is turned into unknown here, not cast to a family.
    if (value == 0 || isSingleFamily(value)) {
        return static_cast<DeviceFamily>(value);
    }
    return DeviceFamily::unknown;
}

std::vector<DeviceFamily> expand(DeviceFamily mask) {
    const auto bits = static_cast<std::uint32_t>(mask);
    std::vector<DeviceFamily> families;
    families.reserve(11);
    // Mask 18 visits the bits 1 to 16 and yields DORV and KELO. A mask above 2048 ends with
    // unknown even if bit 2048 itself is clear: 4097 gives NESK and unknown.
    for (std::uint32_t b = 1; b != 0 && b <= bits; b <<= 1) {
        if (b == static_cast<std::uint32_t>(DeviceFamily::unknown)) {
            families.push_back(DeviceFamily::unknown);
            break;
        }
        if ((bits & b) != 0) {
            families.push_back(static_cast<DeviceFamily>(b));
        }
    }
    return families;
}

// The ranges of these predicates do not overlap, so a serial matches at most one of them; some,
// such as 14000, match none. Zero counts as NESK.
bool isNeskSerial(unsigned int s) {
    return inRange(s, 0, 1999) || inRange(s, 18000, 19999);
}
bool isDorvSerial(unsigned int s) {
    return inRange(s, 2000, 2999) || inRange(s, 20000, 21999);
}
bool isLumoSerial(unsigned int s) {
    return inRange(s, 3000, 7999) || inRange(s, 30000, 39999);
}
bool isTavikSerial(unsigned int s) {
    return inRange(s, 8000, 9999) || inRange(s, 80000, 89999);
}
// One range only; 12000, right after it, already belongs to KELO.
bool isRobanSerial(unsigned int s) {
    return inRange(s, 10000, 11999);
}
bool isKeloSerial(unsigned int s) {
    return inRange(s, 12000, 12999) || inRange(s, 120000, 129999);
}
bool isPirelSerial(unsigned int s) {
    return inRange(s, 13000, 13999) || inRange(s, 130000, 139999);
}
bool isKelowolSerial(unsigned int s) {
    return inRange(s, 16000, 16999) || inRange(s, 160000, 169999);
}
bool isJarnSerial(unsigned int s) {
    return inRange(s, 22000, 22999) || inRange(s, 220000, 229999);
}
bool isWexoSerial(unsigned int s) {
    return inRange(s, 24000, 24999) || inRange(s, 240000, 249999);
}

}  // namespace tarvek
