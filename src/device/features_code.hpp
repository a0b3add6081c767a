#pragma once

// Features codes: one 64-bit number packing a model of a family (bits 6 to 8)
// and the options installed on it (single bits of the low 32 bits, whose
// meaning depends on the model).

#include <array>
#include <cstdint>
#include <string>

#include "device/device_family.hpp"
#include "device/device_option.hpp"

namespace tarvek {

namespace sfc {

using FeaturesCode = std::uint64_t;

// The model number of a code; its meaning depends on the family.
constexpr unsigned modelNumber(FeaturesCode code) {
    return static_cast<unsigned>((code >> 6) & 7);
}

enum class NeskOption : std::uint32_t {
    MF = 0x1,
    PLL = 0x2,
    MOD = 0x4,
    RT = 0x8,
    UHS = 0x10,
    PID = 0x20,
    WEB = 0x1000,
};

enum class DorvOption : std::uint32_t {
    MF = 0x1,
    PID = 0x2,
    MOD = 0x4,
    QA = 0x8,
    FF = 0x20,
    AWG = 0x200,
    DIG = 0x400,
    _10G = 0x800,
    QE = 0x1000,
    RUB = 0x2000,
    BOX = 0x4000,
    CNT = 0x10000,
};

enum class LumoOption : std::uint32_t {
    MD = 0x1,
    PID = 0x2,
    MOD = 0x4,
    FF = 0x20,
    DIG = 0x400,
    F5M = 0x800,
    BOX = 0x4000,
    IA = 0x8000,
    NOUI = 0x20000,
};

enum class TavikOption : std::uint32_t {
    MF = 0x1,
    FF = 0x20,
    ME = 0x200,
    SKW = 0x800,
    PC = 0x8000,
    CNT = 0x10000,
};

// Also types the Jarnka table.
enum class KeloOption : std::uint32_t {
    MF = 0x1,
    PID = 0x2,
    MOD = 0x4,
    QC2CH = 0x8,
    QC4CH = 0x10,
    FF = 0x20,
    AWG = 0x200,
    QC6CH = 0x800,
    _16W = 0x1000,
    RTR = 0x2000,
    PLUS = 0x4000,
    LRT = 0x8000,
};

enum class PirelOption : std::uint32_t {
    MD = 0x1,
    PID = 0x2,
    MOD = 0x4,
    FF = 0x20,
    AWG = 0x200,
    BOX = 0x400,
    F200M = 0x800,
};

}  // namespace sfc

namespace detail {

template <typename Opt>
struct OptionCodePair {
    Opt mask;
    DeviceOption option;
};

// A set of `family` with the option of every entry whose mask bits are all
// set in the low 32 bits of `code`.
template <typename Opt, std::size_t N>
DeviceOptionSet initializeSfcOptions(const std::array<OptionCodePair<Opt>, N>& knownOptions,
                                     DeviceFamily family, sfc::FeaturesCode code) {
    const auto low = static_cast<std::uint32_t>(code);
    DeviceOptionSet options(family);
    for (const auto& entry : knownOptions) {
        const auto mask = static_cast<std::uint32_t>(entry.mask);
        if ((low & mask) == mask) {
            options.insert(entry.option);
        }
    }
    return options;
}

// The options each model reads from a code (without those it always adds).
DeviceOptionSet initializeNeskkaOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeNeskpeOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeDorvkaOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeDorvtuOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeDorvreOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeDorvmoOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeLumokaOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeLumomoOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeTavik4Options(sfc::FeaturesCode code);
DeviceOptionSet initializeTavik8Options(sfc::FeaturesCode code);
DeviceOptionSet initializeKelore2Options(sfc::FeaturesCode code);
DeviceOptionSet initializeKelonoOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeKelokaOptions(sfc::FeaturesCode code);
DeviceOptionSet initializeJarnkaOptions(sfc::FeaturesCode code);
DeviceOptionSet initializePirelkaOptions(sfc::FeaturesCode code);

// The code of LUMOKA or LUMOMO with those of `options` its model lists;
// throws Exception for every other model.
sfc::FeaturesCode generateLumoSfc(const std::string& name, const DeviceOptionSet& options);

}  // namespace detail

// The features code of a model from its name and option text. Only the Lumo
// models LUMOKA and LUMOMO are supported; every other name throws Exception.
sfc::FeaturesCode generateSfc(const std::string& name, const std::string& options);

}  // namespace tarvek
