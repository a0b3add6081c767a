/*
 * Translates between features codes and option sets. For decoding, each initialize function pairs
 * a model's mask bits with device options and passes that table, the family and the code to
 * initializeSfcOptions, so a bit the table does not list is ignored. None of the tables uses bits
 * 6 to 8, which carry the model number, so the caller has to pick the function that fits the code.
 * In the other direction, generateSfc parses the text, checks the family and lets generateLumoSfc
 * build the number.
 */
#include "device/features_code.hpp"

#include "device/device_type_code.hpp"
#include "foundation/exception.hpp"

namespace tarvek {

namespace detail {

namespace {
template <typename Opt>
using Pair = OptionCodePair<Opt>;
using D = DeviceOption;
}  // namespace

// With code 0x60, bit 0x20 gives PID, while 0x40 belongs to the model number and matches no entry.
DeviceOptionSet initializeNeskkaOptions(sfc::FeaturesCode code) {
    using O = sfc::NeskOption;
    static constexpr std::array<Pair<O>, 7> knownOptions{{
        {O::MF, D::MF},
        {O::PLL, D::PLL},
        {O::MOD, D::MOD},
        {O::RT, D::RT},
        {O::UHS, D::UHS},
        {O::PID, D::PID},
        {O::WEB, D::WEB},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::NESK, code);
}

// Same bits as Neskka but without PLL: 0x83 yields MF alone, because 0x2 has no entry here.
DeviceOptionSet initializeNeskpeOptions(sfc::FeaturesCode code) {
    using O = sfc::NeskOption;
    static constexpr std::array<Pair<O>, 6> knownOptions{{
        {O::MF, D::MF},
        {O::MOD, D::MOD},
        {O::RT, D::RT},
        {O::UHS, D::UHS},
        {O::PID, D::PID},
        {O::WEB, D::WEB},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::NESK, code);
}

// 0x49 splits into 0x40 for the model, 0x8 for QA and 0x1 for MF. The _10G and QE bits have no
// entry, so they are ignored for this model.
DeviceOptionSet initializeDorvkaOptions(sfc::FeaturesCode code) {
    using O = sfc::DorvOption;
    static constexpr std::array<Pair<O>, 10> knownOptions{{
        {O::MF, D::MF},
        {O::PID, D::PID},
        {O::MOD, D::MOD},
        {O::QA, D::QA},
        {O::FF, D::FF},
        {O::AWG, D::AWG},
        {O::DIG, D::DIG},
        {O::RUB, D::RUB},
        {O::BOX, D::BOX},
        {O::CNT, D::CNT},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::DORV, code);
}

// AWG has no entry although a DORVTU device reports it: the model adds it whatever the code says.
// Code 0x1081 therefore gives just MF here, with the QE bit 0x1000 ignored.
DeviceOptionSet initializeDorvtuOptions(sfc::FeaturesCode code) {
    using O = sfc::DorvOption;
    static constexpr std::array<Pair<O>, 7> knownOptions{{
        {O::MF, D::MF},
        {O::QA, D::QA},
        {O::FF, D::FF},
        {O::DIG, D::DIG},
        {O::RUB, D::RUB},
        {O::BOX, D::BOX},
        {O::CNT, D::CNT},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::DORV, code);
}

// MF has no entry, so 0x10C1 gives QE from 0x1000 and nothing from 0x1. As with Dorvtu, the AWG
// that a DORVRE device reports does not come from this table.
DeviceOptionSet initializeDorvreOptions(sfc::FeaturesCode code) {
    using O = sfc::DorvOption;
    static constexpr std::array<Pair<O>, 5> knownOptions{{
        {O::QA, D::QA},
        {O::FF, D::FF},
        {O::DIG, D::DIG},
        {O::QE, D::QE},
        {O::RUB, D::RUB},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::DORV, code);
}

// Lists every DorvOption. IA has no bit in that enum, so the IA of a DORVMO device cannot come
// from the code and is added by the model.
DeviceOptionSet initializeDorvmoOptions(sfc::FeaturesCode code) {
    using O = sfc::DorvOption;
    static constexpr std::array<Pair<O>, 12> knownOptions{{
        {O::MF, D::MF},
        {O::PID, D::PID},
        {O::MOD, D::MOD},
        {O::QA, D::QA},
        {O::FF, D::FF},
        {O::AWG, D::AWG},
        {O::DIG, D::DIG},
        {O::_10G, D::_10G},
        {O::QE, D::QE},
        {O::RUB, D::RUB},
        {O::BOX, D::BOX},
        {O::CNT, D::CNT},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::DORV, code);
}

// Reads IA from bit 0x8000, so for this model IA depends on the code, and generateLumoSfc has to
// write that bit.
DeviceOptionSet initializeLumokaOptions(sfc::FeaturesCode code) {
    using O = sfc::LumoOption;
    static constexpr std::array<Pair<O>, 9> knownOptions{{
        {O::MD, D::MD},
        {O::PID, D::PID},
        {O::MOD, D::MOD},
        {O::FF, D::FF},
        {O::DIG, D::DIG},
        {O::F5M, D::F5M},
        {O::BOX, D::BOX},
        {O::IA, D::IA},
        {O::NOUI, D::NOUI},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::LUMO, code);
}

// The Lumoka table without IA: bit 0x8000 is ignored here, since the model has IA whether or not
// the bit is set.
DeviceOptionSet initializeLumomoOptions(sfc::FeaturesCode code) {
    using O = sfc::LumoOption;
    static constexpr std::array<Pair<O>, 8> knownOptions{{
        {O::MD, D::MD},
        {O::PID, D::PID},
        {O::MOD, D::MOD},
        {O::FF, D::FF},
        {O::DIG, D::DIG},
        {O::F5M, D::F5M},
        {O::BOX, D::BOX},
        {O::NOUI, D::NOUI},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::LUMO, code);
}

namespace {
// Shared by both Tavik models. A mask means something only within its family: 0x200 is ME here but
// AWG in the Dorv, Kelo and Pirel enums.
constexpr std::array<Pair<sfc::TavikOption>, 6> tavikOptions{{
    {sfc::TavikOption::MF, D::MF},
    {sfc::TavikOption::FF, D::FF},
    {sfc::TavikOption::ME, D::ME},
    {sfc::TavikOption::SKW, D::SKW},
    {sfc::TavikOption::PC, D::PC},
    {sfc::TavikOption::CNT, D::CNT},
}};
}  // namespace

DeviceOptionSet initializeTavik4Options(sfc::FeaturesCode code) {
    static constexpr auto knownOptions = tavikOptions;
    return initializeSfcOptions(knownOptions, DeviceFamily::TAVIK, code);
}

DeviceOptionSet initializeTavik8Options(sfc::FeaturesCode code) {
    static constexpr auto knownOptions = tavikOptions;
    return initializeSfcOptions(knownOptions, DeviceFamily::TAVIK, code);
}

// Bit 0x1 has no entry, so a code with the MF bit set does not give this model MF.
DeviceOptionSet initializeKelore2Options(sfc::FeaturesCode code) {
    using O = sfc::KeloOption;
    static constexpr std::array<Pair<O>, 4> knownOptions{{
        {O::FF, D::FF},
        {O::_16W, D::_16W},
        {O::PLUS, D::PLUS},
        {O::LRT, D::LRT},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::KELO, code);
}

// 0x8948 is model number 5 (0x140) with 0x8 for QC2CH, 0x800 for QC6CH and 0x8000 for LRT.
DeviceOptionSet initializeKelonoOptions(sfc::FeaturesCode code) {
    using O = sfc::KeloOption;
    static constexpr std::array<Pair<O>, 8> knownOptions{{
        {O::QC2CH, D::QC2CH},
        {O::QC4CH, D::QC4CH},
        {O::FF, D::FF},
        {O::QC6CH, D::QC6CH},
        {O::_16W, D::_16W},
        {O::RTR, D::RTR},
        {O::PLUS, D::PLUS},
        {O::LRT, D::LRT},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::KELO, code);
}

namespace {
// Shared by Keloka and Jarnka. RTR and PLUS are left out, so 0x6180 decodes to an empty set
// although both of their bits are set.
constexpr std::array<Pair<sfc::KeloOption>, 5> kelokaOptions{{
    {sfc::KeloOption::MF, D::MF},
    {sfc::KeloOption::PID, D::PID},
    {sfc::KeloOption::MOD, D::MOD},
    {sfc::KeloOption::FF, D::FF},
    {sfc::KeloOption::AWG, D::AWG},
}};
}  // namespace

DeviceOptionSet initializeKelokaOptions(sfc::FeaturesCode code) {
    static constexpr auto knownOptions = kelokaOptions;
    return initializeSfcOptions(knownOptions, DeviceFamily::KELO, code);
}

// Differs from Keloka just in the family given to the set, which must be JARN to agree with the
// device.
DeviceOptionSet initializeJarnkaOptions(sfc::FeaturesCode code) {
    static constexpr auto knownOptions = kelokaOptions;
    return initializeSfcOptions(knownOptions, DeviceFamily::JARN, code);
}

// BOX is bit 0x400 here, not 0x4000 as for Dorv and Lumo, so 0xC40 gives BOX and F200M.
DeviceOptionSet initializePirelkaOptions(sfc::FeaturesCode code) {
    using O = sfc::PirelOption;
    static constexpr std::array<Pair<O>, 7> knownOptions{{
        {O::MD, D::MD},
        {O::PID, D::PID},
        {O::MOD, D::MOD},
        {O::FF, D::FF},
        {O::AWG, D::AWG},
        {O::BOX, D::BOX},
        {O::F200M, D::F200M},
    }};
    return initializeSfcOptions(knownOptions, DeviceFamily::PIREL, code);
}

// Starts from the model number in place, 0x40 for number 1 or 0x80 for number 2, then sets one bit
// per option found in both the set and the table. Options outside the table are passed over
// silently: LUMOKA with MF gives plain 0x40.
sfc::FeaturesCode generateLumoSfc(const std::string& name, const DeviceOptionSet& options) {
    const auto code = toDeviceTypeCode(name);
    sfc::FeaturesCode result = 0;
    bool encodesIa = false;
    if (code == DeviceTypeCode::LUMOKA) {
        result = 0x40;
        encodesIa = true;
    } else if (code == DeviceTypeCode::LUMOMO) {
        // Decoding adds IA to every LUMOMO, so it is not encoded.
        result = 0x80;
    } else {
        // The plain LUMO model ends here too, as does a name such as LUMOKAX, which belongs to the
        // family but matches no model and is reported as unknown.
        BOOST_THROW_EXCEPTION(
            Exception("Requested to generate an SFC for an unsupported device type (" +
                      toString(code) + ")."));
    }
    using O = sfc::LumoOption;
    // Must hold the same pairs as the Lumoka and Lumomo decoding tables; a changed mask in one
    // place would make a generated code decode to other options.
    static constexpr std::array<Pair<O>, 9> lumoOptions{{
        {O::MD, D::MD},
        {O::PID, D::PID},
        {O::MOD, D::MOD},
        {O::FF, D::FF},
        {O::DIG, D::DIG},
        {O::F5M, D::F5M},
        {O::BOX, D::BOX},
        {O::IA, D::IA},
        {O::NOUI, D::NOUI},
    }};
    for (const auto& entry : lumoOptions) {
        // Asking for IA on LUMOMO is no error; the entry is skipped, so IA with DIG gives 0x480.
        if (entry.option == D::IA && !encodesIa) {
            continue;
        }
        if (options.contains(entry.option)) {
            result |= static_cast<std::uint32_t>(entry.mask);
        }
    }
    return result;
}

}  // namespace detail

sfc::FeaturesCode generateSfc(const std::string& name, const std::string& options) {
    const auto family = toDeviceFamily(name);
    const auto optionSet = toDeviceOptions(splitDeviceOptions(options), family);
    // Refuses foreign families before any model is looked at, so TAVIK8 is reported by family,
    // while LUMO passes here and is refused by model in generateLumoSfc.
    if (family != DeviceFamily::LUMO) {
        BOOST_THROW_EXCEPTION(
            Exception("Request to generate SFC code for an unsupported device family (" +
                      toString(family) + ")."));
    }
    return detail::generateLumoSfc(name, optionSet);
}

}  // namespace tarvek
