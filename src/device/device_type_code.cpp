/*
 * Converts model codes to text and back from one table of names indexed by code. The reverse map
 * is filled from that table, so both directions stay in step when a model is added. The codes none
 * and unknown frame the real models and are treated specially when written as text.
 */
#include "device/device_type_code.hpp"

#include <array>
#include <unordered_map>

namespace tarvek {

namespace {

using Name = DeviceTypeCodeName;

// Indexed by code.
constexpr std::array<std::string_view, 34> codeNames{
    Name::none,    Name::nesk,     Name::neskka,   Name::neskpe,  Name::dorv,    Name::dorvka,
    Name::dorvtu,  Name::dorvre,   Name::dorvmo,   Name::lumo,    Name::lumoka,  Name::lumomo,
    Name::tavik,   Name::tavik4,   Name::tavik8,   Name::kelo,    Name::kelore2, Name::kelore4,
    Name::kelovi2, Name::kelovi4,  Name::kelovi8,  Name::kelono,  Name::keloka,  Name::roban,
    Name::kelowol, Name::kelodax2, Name::kelodax4, Name::jarn,    Name::jarnka,  Name::hwmock,
    Name::wexo,    Name::pirel,    Name::pirelka,  Name::unknown,
};

// The highest real model, 32. It bounds both the text conversion and the device set, and leaves
// out unknown at 33; a model added after PIRELKA must move it.
constexpr auto lastModel = static_cast<std::uint32_t>(DeviceTypeCode::PIRELKA);

boost::container::flat_set<DeviceTypeCode> makeDevicesSet() {
    boost::container::flat_set<DeviceTypeCode> devices;
    devices.reserve(lastModel + 1);
    // Codes arrive in ascending order, so each insert appends at the end of the sorted storage,
    // and the space for all 33 entries is reserved beforehand.
    for (std::uint32_t code = 0; code <= lastModel; ++code) {
        devices.insert(static_cast<DeviceTypeCode>(code));
    }
    return devices;
}

}  // namespace

DeviceTypeCode toDeviceTypeCode(const std::string& name) {
    static const std::unordered_map<std::string, DeviceTypeCode> codes = [] {
        std::unordered_map<std::string, DeviceTypeCode> map;
        for (std::size_t code = 0; code < codeNames.size(); ++code) {
            // The map also holds "none" and "unknown", so these two texts give their codes by
            // ordinary lookup.
            map.emplace(codeNames[code], static_cast<DeviceTypeCode>(code));
        }
        return map;
    }();
    // The empty text is not in the table, yet it is what toString writes for none, so it has to
    // lead back to none here.
    if (name.empty()) {
        return DeviceTypeCode::none;
    }
    const auto it = codes.find(name);
    return it == codes.end() ? DeviceTypeCode::unknown : it->second;
}

std::string toString(DeviceTypeCode code) {
    const auto value = static_cast<std::uint32_t>(code);
    // The table entry for code 0 is "none", so this case is answered before the table is read.
    if (value == 0) {
        return "";
    }
    // Covers unknown itself and values outside the enumeration, which also keeps the index below
    // in range.
    if (value > lastModel) {
        return std::string(Name::unknown);
    }
    return std::string(codeNames[value]);
}

std::ostream& operator<<(std::ostream& os, DeviceTypeCode code) {
    return os << toString(code);
}

const boost::container::flat_set<DeviceTypeCode>& allDevices() {
    static const auto devices = makeDevicesSet();
    return devices;
}

}  // namespace tarvek
