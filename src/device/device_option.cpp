/*
 * Translates between option values, their names and the caller's text, and keeps the options of a
 * device in a set. Text is first split into names, then each name is looked up in a shared table,
 * and the values found are inserted into a DeviceOptionSet. The set holds its members twice, once
 * by value for membership and equality and once by name for ordered iteration, so insert has to
 * update both.
 */
#include "device/device_option.hpp"

#include <array>
#include <unordered_map>

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "foundation/exception.hpp"

namespace tarvek {

namespace {

// Indexed by the numeric value of DeviceOption, so the order here must match the enumeration:
// "10G" at index 10 is _10G. A new option needs its name at the matching position and a larger
// array size.
constexpr std::array<const char*, 31> optionNames{
    "MF",  "MD",  "FF",    "PLL",   "PID",   "MOD", "RT",   "UHS",  "AWG",   "DIG", "10G",
    "QE",  "F5M", "RUB",   "BOX",   "IA",    "WEB", "CNT",  "NOUI", "ME",    "PC",  "QA",
    "SKW", "16W", "QC2CH", "QC4CH", "QC6CH", "RTR", "PLUS", "LRT",  "F200M",
};

// Built on first use and shared by toDeviceOption and toDeviceOptions, so both accept exactly the
// same names.
const std::unordered_map<std::string, DeviceOption>& optionTable() {
    static const std::unordered_map<std::string, DeviceOption> table = [] {
        std::unordered_map<std::string, DeviceOption> t;
        for (std::size_t i = 0; i < optionNames.size(); ++i) {
            t.emplace(optionNames[i], static_cast<DeviceOption>(i));
        }
        // The Nesk spellings are understood whatever the family.
        t.emplace("MFK", DeviceOption::MF);
        t.emplace("RTK", DeviceOption::RT);
        return t;
    }();
    return table;
}

}  // namespace

std::string toString(DeviceOption option, DeviceFamily family) {
    const auto index = static_cast<std::uint32_t>(option);
    // Guards the array access below; 31 is the first value refused.
    if (index >= optionNames.size()) {
        return "";
    }
    // An exact comparison, not a bit test: NESK combined with another family gets the plain
    // spelling "MF".
    if (family == DeviceFamily::NESK) {
        if (option == DeviceOption::MF) {
            return "MFK";
        }
        if (option == DeviceOption::RT) {
            return "RTK";
        }
    }
    return optionNames[index];
}

DeviceOption toDeviceOption(const std::string& name) {
    if (name.empty()) {
        BOOST_THROW_EXCEPTION(Exception("Empty device option string."));
    }
    const auto& table = optionTable();
    const auto it = table.find(name);
    if (it == table.end()) {
        BOOST_THROW_EXCEPTION(Exception("Unknown device option '" + name + "'."));
    }
    return it->second;
}

std::vector<std::string> splitDeviceOptions(const std::string& text) {
    const auto trimmed = boost::algorithm::trim_copy(text);
    std::vector<std::string> names;
    // Splitting an empty text would yield one empty name, so blank input returns early with no
    // names at all.
    if (trimmed.empty()) {
        return names;
    }
    // Since the ends are already trimmed, empty names can arise only between two line feeds inside
    // the text. A carriage return before an inner line feed stays on its name: "ME\r\nMF" gives
    // "ME\r" and "MF".
    boost::algorithm::split(names, trimmed, [](char c) { return c == '\n'; });
    return names;
}

DeviceOptionSet::DeviceOptionSet(DeviceFamily family) : family_(family) {
    members_.max_load_factor(1.0F);
}

DeviceOptionSet::DeviceOptionSet(const std::initializer_list<DeviceOption>& options,
                                 DeviceFamily family)
    : DeviceOptionSet(family) {
    for (const auto option : options) {
        insert(option);
    }
}

// Both containers ignore a key they already hold, so inserting an option twice changes nothing.
// The name key is written for the set's own family, for example "MFK" in a NESK set.
void DeviceOptionSet::insert(DeviceOption option) {
    members_.insert(option);
    names_.emplace(toString(option, family_), option);
}

DeviceOptionSet toDeviceOptions(const std::vector<std::string>& names, DeviceFamily family) {
    DeviceOptionSet set(family);
    const auto& table = optionTable();
    for (const auto& name : names) {
        // The same outcome as asking toDeviceOption and skipping what it
        // refuses, without an exception per unknown name.
        const auto it = table.find(name);
        if (it != table.end()) {
            set.insert(it->second);
        }
    }
    return set;
}

// The order comes from the names stored in the set, while the spelling comes from the `family`
// argument, which may differ from the set's own family.
std::string toString(const DeviceOptionSet& set, DeviceFamily family,
                     const std::string& separator) {
    std::string text;
    bool first = true;
    for (const auto option : set) {
        if (!first) {
            text += separator;
        }
        first = false;
        text += toString(option, family);
    }
    return text;
}

}  // namespace tarvek
