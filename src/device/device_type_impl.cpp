/*
 * Builds the code, family and option set that make up each model. The model constructors fix code
 * and family and obtain the options from a features code, through a shared bit helper or an
 * initialize function of their own, and some then add an option the model has in any case.
 * GenericDeviceType instead derives all three from text. The option set must be created for the
 * same family as the device, because the set's family decides how its options are named.
 */
#include "device/device_type_impl.hpp"

#include <utility>

namespace tarvek::detail {

namespace {

// Options of the models that test their few bits directly.
constexpr std::uint32_t ffBit = 0x20;

// Tests a single bit: a code of 0x60 contains 0x20 and gives FF, while 0x40 gives an empty set.
// The result carries the given family even when empty.
DeviceOptionSet ffOnly(DeviceFamily family, sfc::FeaturesCode code) {
    DeviceOptionSet options(family);
    if ((static_cast<std::uint32_t>(code) & ffBit) != 0) {
        options.insert(DeviceOption::FF);
    }
    return options;
}

// Turns each listed mask that shares a bit with the code into its option. Bits not listed are
// ignored, so each model passes just the options it can have.
DeviceOptionSet keloBits(sfc::FeaturesCode code,
                         std::initializer_list<std::pair<sfc::KeloOption, DeviceOption>> bits) {
    const auto low = static_cast<std::uint32_t>(code);
    DeviceOptionSet options(DeviceFamily::KELO);
    for (const auto& [mask, option] : bits) {
        if ((low & static_cast<std::uint32_t>(mask)) != 0) {
            options.insert(option);
        }
    }
    return options;
}

// Shared by the three KELOVI models, which differ only in their model code.
DeviceOptionSet keloviOptions(sfc::FeaturesCode code) {
    using O = sfc::KeloOption;
    return keloBits(
        code,
        {{O::FF, DeviceOption::FF}, {O::RTR, DeviceOption::RTR}, {O::PLUS, DeviceOption::PLUS}});
}

}  // namespace

DeviceTypeImpl::DeviceTypeImpl() : DeviceTypeImpl(DeviceTypeCode::none, DeviceFamily::none) {}

// The option set starts empty but already belongs to `family`, so options added later are named
// correctly.
DeviceTypeImpl::DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family)
    : code_(code), family_(family), options_(family) {}

// The set is taken as given; nothing checks that it was made for the same family, so callers pass
// the family to both.
DeviceTypeImpl::DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family, DeviceOptionSet options)
    : code_(code), family_(family), options_(std::move(options)) {}

// Lets a subclass compute all three fields in one call and hand them to the base in its
// initializer. The tuple is taken by value, so its option set can be moved out.
DeviceTypeImpl::DeviceTypeImpl(std::tuple<DeviceTypeCode, DeviceFamily, DeviceOptionSet> fields)
    : code_(std::get<0>(fields)),
      family_(std::get<1>(fields)),
      options_(std::move(std::get<2>(fields))) {}

// Creates a plain DeviceTypeImpl, not the subclass of the original. Code, family and options,
// including ones added in a constructor body, are carried over as stored.
std::unique_ptr<DeviceTypeImpl> DeviceTypeImpl::doClone() const {
    return std::make_unique<DeviceTypeImpl>(*this);
}

UnknownDevice::UnknownDevice() : DeviceTypeImpl(DeviceTypeCode::unknown, DeviceFamily::unknown) {}

namespace {
std::tuple<DeviceTypeCode, DeviceFamily, DeviceOptionSet> fromName(
    const std::string& name, const std::vector<std::string>& optionNames) {
    // Code and family are looked up separately and may disagree in how much they recognize:
    // "TAVIK9" has the unknown code but still the family TAVIK, and its options are then named for
    // TAVIK.
    const auto code = toDeviceTypeCode(name);
    const auto family = toDeviceFamily(name);
    // A none device never carries options, so the names passed along with it are dropped.
    if (code == DeviceTypeCode::none) {
        return {code, family, DeviceOptionSet(family)};
    }
    return {code, family, toDeviceOptions(optionNames, family)};
}
}  // namespace

GenericDeviceType::GenericDeviceType(const std::string& name,
                                     const std::vector<std::string>& optionNames)
    : DeviceTypeImpl(fromName(name, optionNames)) {}

using C = DeviceTypeCode;
using F = DeviceFamily;

// The models without a features code parameter start with an empty option set, except HWMOCK.
Nesk::Nesk() : DeviceTypeImpl(C::NESK, F::NESK) {}
Neskka::Neskka(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::NESKKA, F::NESK, initializeNeskkaOptions(code)) {}
Neskpe::Neskpe(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::NESKPE, F::NESK, initializeNeskpeOptions(code)) {}

Dorv::Dorv() : DeviceTypeImpl(C::DORV, F::DORV) {}
Dorvka::Dorvka(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::DORVKA, F::DORV, initializeDorvkaOptions(code)) {}
Dorvtu::Dorvtu(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::DORVTU, F::DORV, initializeDorvtuOptions(code)) {
    // Added for every DORVTU, whatever the features code contains. It has to happen in the body,
    // after the base has stored the decoded options.
    addOption(DeviceOption::AWG);
}
Dorvre::Dorvre(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::DORVRE, F::DORV, initializeDorvreOptions(code)) {
    // As for DORVTU, AWG is present regardless of the code.
    addOption(DeviceOption::AWG);
}
Dorvmo::Dorvmo(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::DORVMO, F::DORV, initializeDorvmoOptions(code)) {
    // IA belongs to the model itself and does not depend on the features code.
    addOption(DeviceOption::IA);
}

Lumo::Lumo() : DeviceTypeImpl(C::LUMO, F::LUMO) {}
Lumoka::Lumoka(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::LUMOKA, F::LUMO, initializeLumokaOptions(code)) {}
Lumomo::Lumomo(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::LUMOMO, F::LUMO, initializeLumomoOptions(code)) {
    // The same rule as for DORVMO: IA is always installed.
    addOption(DeviceOption::IA);
}

Tavik::Tavik() : DeviceTypeImpl(C::TAVIK, F::TAVIK) {}
Tavik4::Tavik4(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::TAVIK4, F::TAVIK, initializeTavik4Options(code)) {}
Tavik8::Tavik8(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::TAVIK8, F::TAVIK, initializeTavik8Options(code)) {}

// The family appears twice, once for the device and once for its option set, and both must be the
// same.
Kelo::Kelo(sfc::FeaturesCode code) : DeviceTypeImpl(C::KELO, F::KELO, ffOnly(F::KELO, code)) {}
Kelore2::Kelore2(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELORE2, F::KELO, initializeKelore2Options(code)) {}
// Differs from the KELOVI models in its third option: LRT is read here, and RTR is not, even if
// its bit is set.
Kelore4::Kelore4(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELORE4, F::KELO,
                     keloBits(code, {{sfc::KeloOption::FF, DeviceOption::FF},
                                     {sfc::KeloOption::PLUS, DeviceOption::PLUS},
                                     {sfc::KeloOption::LRT, DeviceOption::LRT}})) {}
Kelovi2::Kelovi2(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELOVI2, F::KELO, keloviOptions(code)) {}
Kelovi4::Kelovi4(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELOVI4, F::KELO, keloviOptions(code)) {}
Kelovi8::Kelovi8(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELOVI8, F::KELO, keloviOptions(code)) {}
Kelono::Kelono(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELONO, F::KELO, initializeKelonoOptions(code)) {}
Keloka::Keloka(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELOKA, F::KELO, initializeKelokaOptions(code)) {}

Roban::Roban() : DeviceTypeImpl(C::ROBAN, F::ROBAN) {}

Kelowol::Kelowol(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELOWOL, F::KELOWOL, ffOnly(F::KELOWOL, code)) {}
// The KELODAX models belong to the family KELOWOL, not KELO, so their sets are created for KELOWOL
// as well.
Kelodax2::Kelodax2(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELODAX2, F::KELOWOL, ffOnly(F::KELOWOL, code)) {}
Kelodax4::Kelodax4(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::KELODAX4, F::KELOWOL, ffOnly(F::KELOWOL, code)) {}

Jarn::Jarn(sfc::FeaturesCode code) : DeviceTypeImpl(C::JARN, F::JARN, ffOnly(F::JARN, code)) {}
Jarnka::Jarnka(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::JARNKA, F::JARN, initializeJarnkaOptions(code)) {}

// Takes no features code, yet FF is always installed.
Hwmock::Hwmock()
    : DeviceTypeImpl(C::HWMOCK, F::HWMOCK, DeviceOptionSet({DeviceOption::FF}, F::HWMOCK)) {}
Wexo::Wexo() : DeviceTypeImpl(C::WEXO, F::WEXO) {}

Pirel::Pirel(sfc::FeaturesCode code) : DeviceTypeImpl(C::PIREL, F::PIREL, ffOnly(F::PIREL, code)) {}
// Unlike the plain PIREL above, which recognizes FF alone, this model has its own decoding
// function.
Pirelka::Pirelka(sfc::FeaturesCode code)
    : DeviceTypeImpl(C::PIRELKA, F::PIREL, initializePirelkaOptions(code)) {}

}  // namespace tarvek::detail
