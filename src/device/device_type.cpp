/*
 * Implements DeviceType as a handle that owns one DeviceTypeImpl and forwards its queries to it.
 * Construction takes one of two paths: a family, with or without a features code, goes through the
 * family's factory, while a model name with option names is resolved by GenericDeviceType. Member
 * access goes through impl(), which substitutes a shared none object when a move has left the
 * pointer null. The free functions below work only on the public queries.
 */
#include "device/device_type.hpp"

#include "device/device_family_factory.hpp"
#include "device/device_type_impl.hpp"

namespace tarvek {

namespace {
// Shared by moved-from objects and never modified, so a query on one of them needs no allocation.
const detail::DeviceTypeImpl& noneDevice() {
    static const detail::DeviceTypeImpl none;
    return none;
}
}  // namespace

DeviceType::DeviceType() : impl_(std::make_unique<detail::DeviceTypeImpl>()) {}

// The factory is a temporary that dies at the end of this initializer; the object it made stays,
// owned by impl_.
DeviceType::DeviceType(DeviceFamily family)
    : impl_(detail::makeDeviceFamilyFactory(family)->makeDeviceType()) {}

DeviceType::DeviceType(DeviceFamily family, sfc::FeaturesCode code)
    : impl_(detail::makeDeviceFamilyFactory(family)->makeDeviceType(code)) {}

DeviceType::DeviceType(const std::string& devtype, const std::string& options)
    : DeviceType(devtype, splitDeviceOptions(options)) {}

// No factory is involved, so the options are just the recognized names from the list. A DORVMO
// built here without "IA" does not carry that option, unlike one built from a features code.
DeviceType::DeviceType(const std::string& devtype, const std::vector<std::string>& options)
    : impl_(std::make_unique<detail::GenericDeviceType>(devtype, options)) {}

// Clones through impl(), so copying a moved-from device gives a proper none device with its own
// object.
DeviceType::DeviceType(const DeviceType& other) : impl_(other.impl().clone()) {}

DeviceType::DeviceType(DeviceType&& other) noexcept = default;

DeviceType& DeviceType::operator=(const DeviceType& other) {
    if (this != &other) {
        // The clone is finished before impl_ is replaced, so if it throws, this device keeps its
        // old value.
        auto copy = other.impl().clone();
        impl_ = std::move(copy);
    }
    return *this;
}

DeviceType& DeviceType::operator=(DeviceType&& other) noexcept = default;

// Defined here, where DeviceTypeImpl is complete, because unique_ptr must see the full type to
// delete it; the header only declares it. The move assignment is placed here for the same reason.
DeviceType::~DeviceType() = default;

const detail::DeviceTypeImpl& DeviceType::impl() const {
    return impl_ ? *impl_ : noneDevice();
}

DeviceTypeCode DeviceType::code() const {
    return impl().code();
}
DeviceFamily DeviceType::family() const {
    return impl().family();
}
const DeviceOptionSet& DeviceType::options() const {
    return impl().options();
}
bool DeviceType::hasOption(DeviceOption option) const {
    return impl().hasOption(option);
}

// The none code needs its own branch: a bit test against an empty mask can never succeed. For
// other devices one shared bit is enough, so a TAVIK device (8) belongs to the mask 24, while an
// empty mask never matches.
bool DeviceType::belongsTo(DeviceFamily mask) const {
    if (code() == DeviceTypeCode::none) {
        return mask == DeviceFamily::none;
    }
    return (family() & mask) != DeviceFamily::none;
}

void DeviceType::print(std::ostream& os) const {
    os << toString(code());
}

std::string toString(const DeviceType& device) {
    return toString(device.code());
}

std::ostream& operator<<(std::ostream& os, const DeviceType& device) {
    device.print(os);
    return os;
}

// Options are ignored, and two devices with different unrecognized names are equal because both
// have the unknown code.
bool operator==(const DeviceType& a, const DeviceType& b) {
    return a.code() == b.code();
}

// Uses the same key as operator==, so an ordered container keeps one device per model code. The
// codes run from 0 to 33, so the signed cast does not alter their order.
bool operator<(const DeviceType& a, const DeviceType& b) {
    return static_cast<std::int32_t>(a.code()) < static_cast<std::int32_t>(b.code());
}

bool hasOption(const DeviceType& device, const DeviceOption& option) {
    return device.hasOption(option);
}

// Written for the device's own family, so a NESK device shows "MFK" where others show "MF".
std::string getOptionsAsString(const DeviceType& device, const std::string& separator) {
    return toString(device.options(), device.family(), separator);
}

bool isDefined(const DeviceType& device) {
    return device.code() != DeviceTypeCode::none;
}

bool isLumomo(const DeviceType& d) {
    return d.code() == DeviceTypeCode::LUMOMO;
}
bool isDorvre(const DeviceType& d) {
    return d.code() == DeviceTypeCode::DORVRE;
}
// KELONO counts as a member of this group and also has its own test, isKelono.
bool isKelore(const DeviceType& d) {
    const auto c = d.code();
    return c == DeviceTypeCode::KELORE2 || c == DeviceTypeCode::KELORE4 ||
           c == DeviceTypeCode::KELONO;
}
bool isKelovi(const DeviceType& d) {
    const auto c = d.code();
    return c == DeviceTypeCode::KELOVI2 || c == DeviceTypeCode::KELOVI4 ||
           c == DeviceTypeCode::KELOVI8;
}
bool isKelono(const DeviceType& d) {
    return d.code() == DeviceTypeCode::KELONO;
}
bool isKelodax(const DeviceType& d) {
    return d.code() == DeviceTypeCode::KELODAX2 || d.code() == DeviceTypeCode::KELODAX4;
}
bool isKeloka(const DeviceType& d) {
    return d.code() == DeviceTypeCode::KELOKA;
}
bool isJarnka(const DeviceType& d) {
    return d.code() == DeviceTypeCode::JARNKA;
}
bool isPirelka(const DeviceType& d) {
    return d.code() == DeviceTypeCode::PIRELKA;
}

// In the LUMO family the MD option answers this question instead of MF.
bool hasMf(const DeviceType& d) {
    return d.hasOption(d.family() == DeviceFamily::LUMO ? DeviceOption::MD : DeviceOption::MF);
}

bool isIa(const DeviceType& d) {
    using C = DeviceTypeCode;
    // For the listed models the answer is fixed by the code and the option set is not consulted:
    // DORVMO is true even without the IA option, TAVIK8 is false even with it. The remaining
    // codes, unknown included, depend on the option, and so will a newly added model unless it is
    // listed here.
    switch (d.code()) {
        case C::DORVMO:
        case C::LUMOMO:
            return true;
        case C::none:
        case C::TAVIK:
        case C::TAVIK4:
        case C::TAVIK8:
        case C::KELORE2:
        case C::KELORE4:
        case C::KELOVI2:
        case C::KELOVI4:
        case C::KELOVI8:
        case C::KELONO:
        case C::ROBAN:
        case C::KELODAX2:
        case C::KELODAX4:
        case C::WEXO:
            return false;
        default:
            return d.hasOption(DeviceOption::IA);
    }
}

}  // namespace tarvek
