#pragma once

// The exact instrument models and their text forms.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <boost/container/flat_set.hpp>

namespace tarvek {

// Ordered by family (NESK, DORV, LUMO, TAVIK, KELO, ROBAN, KELOWOL, JARN,
// HWMOCK, WEXO, PIREL); comparisons follow these numbers.
enum class DeviceTypeCode : std::uint32_t {
    none = 0,
    NESK = 1,
    NESKKA = 2,
    NESKPE = 3,
    DORV = 4,
    DORVKA = 5,
    DORVTU = 6,
    DORVRE = 7,
    DORVMO = 8,
    LUMO = 9,
    LUMOKA = 10,
    LUMOMO = 11,
    TAVIK = 12,
    TAVIK4 = 13,
    TAVIK8 = 14,
    KELO = 15,
    KELORE2 = 16,
    KELORE4 = 17,
    KELOVI2 = 18,
    KELOVI4 = 19,
    KELOVI8 = 20,
    KELONO = 21,
    KELOKA = 22,
    ROBAN = 23,
    KELOWOL = 24,
    KELODAX2 = 25,
    KELODAX4 = 26,
    JARN = 27,
    JARNKA = 28,
    HWMOCK = 29,
    WEXO = 30,
    PIREL = 31,
    PIRELKA = 32,
    unknown = 33,
};

// The text of every code; code 0 is named "none" here, though toString writes
// it as the empty text.
struct DeviceTypeCodeName {
    static constexpr std::string_view none = "none";
    static constexpr std::string_view nesk = "NESK";
    static constexpr std::string_view neskka = "NESKKA";
    static constexpr std::string_view neskpe = "NESKPE";
    static constexpr std::string_view dorv = "DORV";
    static constexpr std::string_view dorvka = "DORVKA";
    static constexpr std::string_view dorvtu = "DORVTU";
    static constexpr std::string_view dorvre = "DORVRE";
    static constexpr std::string_view dorvmo = "DORVMO";
    static constexpr std::string_view lumo = "LUMO";
    static constexpr std::string_view lumoka = "LUMOKA";
    static constexpr std::string_view lumomo = "LUMOMO";
    static constexpr std::string_view tavik = "TAVIK";
    static constexpr std::string_view tavik4 = "TAVIK4";
    static constexpr std::string_view tavik8 = "TAVIK8";
    static constexpr std::string_view kelo = "KELO";
    static constexpr std::string_view kelore2 = "KELORE2";
    static constexpr std::string_view kelore4 = "KELORE4";
    static constexpr std::string_view kelovi2 = "KELOVI2";
    static constexpr std::string_view kelovi4 = "KELOVI4";
    static constexpr std::string_view kelovi8 = "KELOVI8";
    static constexpr std::string_view kelono = "KELONO";
    static constexpr std::string_view keloka = "KELOKA";
    static constexpr std::string_view roban = "ROBAN";
    static constexpr std::string_view kelowol = "KELOWOL";
    static constexpr std::string_view kelodax2 = "KELODAX2";
    static constexpr std::string_view kelodax4 = "KELODAX4";
    static constexpr std::string_view jarn = "JARN";
    static constexpr std::string_view jarnka = "JARNKA";
    static constexpr std::string_view hwmock = "HWMOCK";
    static constexpr std::string_view wexo = "WEXO";
    static constexpr std::string_view pirel = "PIREL";
    static constexpr std::string_view pirelka = "PIRELKA";
    static constexpr std::string_view unknown = "unknown";
};

// Exact, case-sensitive: "" and "none" give none, a model text its code, any
// other name unknown.
DeviceTypeCode toDeviceTypeCode(const std::string& name);

// "" for none, the model text for codes 1 to 32, "unknown" for every other
// value.
std::string toString(DeviceTypeCode code);
std::ostream& operator<<(std::ostream& os, DeviceTypeCode code);

// Every code from none to PIRELKA in ascending order (unknown is not in it).
const boost::container::flat_set<DeviceTypeCode>& allDevices();

}  // namespace tarvek
