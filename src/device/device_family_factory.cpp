/*
 * Creates device model objects for an instrument family. makeDeviceFamilyFactory turns a family
 * into a factory, and that factory builds either the family's default model or the model selected
 * by the model number inside a features code. Most families are a table of nine function pointers
 * handed to TableFactory, one for the default and eight for the possible model numbers. The none
 * and unknown families have small factories of their own that disregard the code.
 */
#include "device/device_family_factory.hpp"

#include <utility>

namespace tarvek::detail {

namespace {

// A factory whose default model and model-number table are given as
// functions; m = (code >> 6) & 7 picks the entry.
using Maker = std::unique_ptr<DeviceTypeImpl> (*)(sfc::FeaturesCode);

// The parameter is there only so that the function fits the Maker signature; the model is built by
// its default constructor.
template <typename Model>
std::unique_ptr<DeviceTypeImpl> fromNothing(sfc::FeaturesCode /*code*/) {
    return std::make_unique<Model>();
}

// Passes on the whole code, not just the model number, so the constructor can read its other bits.
template <typename Model>
std::unique_ptr<DeviceTypeImpl> fromCode(sfc::FeaturesCode code) {
    return std::make_unique<Model>(code);
}

// Makes the default of a family whose base model takes a code: the constructor gets 0 whatever was
// passed in.
template <typename Model>
std::unique_ptr<DeviceTypeImpl> fromZero(sfc::FeaturesCode /*code*/) {
    return std::make_unique<Model>(0);
}

// Both ways of making a model come down to one call through a stored function pointer. Neither
// call checks for null, so the default and all eight entries must be real functions.
class TableFactory : public DeviceFamilyFactory {
  public:
    TableFactory(Maker makeDefault, std::array<Maker, 8> models)
        : default_(makeDefault), models_(models) {}

  private:
    // The 0 is only a filler for the signature: the makers used as defaults below, fromNothing and
    // fromZero, ignore their argument.
    std::unique_ptr<DeviceTypeImpl> makeDefault() const override { return default_(0); }
    std::unique_ptr<DeviceTypeImpl> doMakeDeviceType(sfc::FeaturesCode code) const override {
        // With m as described above, code 128 gives m = 2, which in DorvFactory calls
        // fromCode<Dorvtu>. The index is not checked, so the table needs an entry for each value m
        // can take.
        return models_[sfc::modelNumber(code)](code);
    }

    Maker default_;
    std::array<Maker, 8> models_;
};

}  // namespace

// Serves the family none: callers get a plain DeviceTypeImpl, not a null pointer.
class NoDeviceTypeFactory : public DeviceFamilyFactory {
    std::unique_ptr<DeviceTypeImpl> makeDefault() const override {
        return std::make_unique<DeviceTypeImpl>();
    }
    std::unique_ptr<DeviceTypeImpl> doMakeDeviceType(sfc::FeaturesCode) const override {
        return std::make_unique<DeviceTypeImpl>();
    }
};

// Yields an UnknownDevice for any code, so an unrecognised family still produces an object.
class UnknownDeviceTypeFactory : public DeviceFamilyFactory {
    std::unique_ptr<DeviceTypeImpl> makeDefault() const override {
        return std::make_unique<UnknownDevice>();
    }
    std::unique_ptr<DeviceTypeImpl> doMakeDeviceType(sfc::FeaturesCode) const override {
        return std::make_unique<UnknownDevice>();
    }
};

// The second argument makes the default model, and the eight after it are the entries for m = 0 to
// 7 in that order, so a swapped pair silently builds the wrong model. The macro leaves out the
// final semicolon, which each use supplies.
#define TARVEK_FAMILY_FACTORY(Name, Default, m0, m1, m2, m3, m4, m5, m6, m7) \
    class Name : public TableFactory {                                       \
      public:                                                                \
        Name() : TableFactory(Default, {m0, m1, m2, m3, m4, m5, m6, m7}) {}  \
    }

// Family-level models fall back for every model number the family leaves
// unused.
TARVEK_FAMILY_FACTORY(NeskFactory, fromNothing<Nesk>, fromNothing<Nesk>, fromCode<Neskka>,
                      fromCode<Neskpe>, fromNothing<Nesk>, fromNothing<Nesk>, fromNothing<Nesk>,
                      fromNothing<Nesk>, fromNothing<Nesk>);
// m = 1 to 4 select Dorvka, Dorvtu, Dorvre and Dorvmo; 0 and 5 to 7 fall back to Dorv, which does
// not see the code.
TARVEK_FAMILY_FACTORY(DorvFactory, fromNothing<Dorv>, fromNothing<Dorv>, fromCode<Dorvka>,
                      fromCode<Dorvtu>, fromCode<Dorvre>, fromCode<Dorvmo>, fromNothing<Dorv>,
                      fromNothing<Dorv>, fromNothing<Dorv>);
TARVEK_FAMILY_FACTORY(LumoFactory, fromNothing<Lumo>, fromNothing<Lumo>, fromCode<Lumoka>,
                      fromCode<Lumomo>, fromNothing<Lumo>, fromNothing<Lumo>, fromNothing<Lumo>,
                      fromNothing<Lumo>, fromNothing<Lumo>);
// The model number is not the digit in the name: m = 1 gives Tavik4 and m = 2 gives Tavik8.
TARVEK_FAMILY_FACTORY(TavikFactory, fromNothing<Tavik>, fromNothing<Tavik>, fromCode<Tavik4>,
                      fromCode<Tavik8>, fromNothing<Tavik>, fromNothing<Tavik>, fromNothing<Tavik>,
                      fromNothing<Tavik>, fromNothing<Tavik>);
// In this family m = 3 is KELOVI4, 4 KELOVI8 and 7 KELOVI2.
TARVEK_FAMILY_FACTORY(KeloFactory, fromZero<Kelo>, fromCode<Kelo>, fromCode<Kelore2>,
                      fromCode<Kelore4>, fromCode<Kelovi4>, fromCode<Kelovi8>, fromCode<Kelono>,
                      fromCode<Keloka>, fromCode<Kelovi2>);
// The fallback entries hand the real code to Kelowol, while the default builds it from 0; the two
// can therefore differ although the class is the same.
TARVEK_FAMILY_FACTORY(KelowolFactory, fromZero<Kelowol>, fromCode<Kelowol>, fromCode<Kelodax2>,
                      fromCode<Kelodax4>, fromCode<Kelowol>, fromCode<Kelowol>, fromCode<Kelowol>,
                      fromCode<Kelowol>, fromCode<Kelowol>);
// Only m = 1 selects another class, Jarnka; the family below follows the same pattern with
// Pirelka.
TARVEK_FAMILY_FACTORY(JarnFactory, fromZero<Jarn>, fromCode<Jarn>, fromCode<Jarnka>, fromCode<Jarn>,
                      fromCode<Jarn>, fromCode<Jarn>, fromCode<Jarn>, fromCode<Jarn>,
                      fromCode<Jarn>);
TARVEK_FAMILY_FACTORY(PirelFactory, fromZero<Pirel>, fromCode<Pirel>, fromCode<Pirelka>,
                      fromCode<Pirel>, fromCode<Pirel>, fromCode<Pirel>, fromCode<Pirel>,
                      fromCode<Pirel>, fromCode<Pirel>);
// Single-model families ignore the code.
TARVEK_FAMILY_FACTORY(RobanFactory, fromNothing<Roban>, fromNothing<Roban>, fromNothing<Roban>,
                      fromNothing<Roban>, fromNothing<Roban>, fromNothing<Roban>,
                      fromNothing<Roban>, fromNothing<Roban>, fromNothing<Roban>);
TARVEK_FAMILY_FACTORY(HwmockFactory, fromNothing<Hwmock>, fromNothing<Hwmock>, fromNothing<Hwmock>,
                      fromNothing<Hwmock>, fromNothing<Hwmock>, fromNothing<Hwmock>,
                      fromNothing<Hwmock>, fromNothing<Hwmock>, fromNothing<Hwmock>);
TARVEK_FAMILY_FACTORY(WexoFactory, fromNothing<Wexo>, fromNothing<Wexo>, fromNothing<Wexo>,
                      fromNothing<Wexo>, fromNothing<Wexo>, fromNothing<Wexo>, fromNothing<Wexo>,
                      fromNothing<Wexo>, fromNothing<Wexo>);

#undef TARVEK_FAMILY_FACTORY

// Expects a single family. The result is never null and belongs to the caller. A union of
// families, such as DORV | LUMO = 6, matches no case and gets the unknown factory.
std::unique_ptr<DeviceFamilyFactory> makeDeviceFamilyFactory(DeviceFamily family) {
    switch (family) {
        // none has its own factory, so a missing device stays distinct from an unrecognised one.
        case DeviceFamily::none:
            return std::make_unique<NoDeviceTypeFactory>();
        case DeviceFamily::NESK:
            return std::make_unique<NeskFactory>();
        case DeviceFamily::DORV:
            return std::make_unique<DorvFactory>();
        case DeviceFamily::LUMO:
            return std::make_unique<LumoFactory>();
        case DeviceFamily::TAVIK:
            return std::make_unique<TavikFactory>();
        case DeviceFamily::KELO:
            return std::make_unique<KeloFactory>();
        case DeviceFamily::ROBAN:
            return std::make_unique<RobanFactory>();
        case DeviceFamily::HWMOCK:
            return std::make_unique<HwmockFactory>();
        case DeviceFamily::KELOWOL:
            return std::make_unique<KelowolFactory>();
        case DeviceFamily::JARN:
            return std::make_unique<JarnFactory>();
        case DeviceFamily::WEXO:
            return std::make_unique<WexoFactory>();
        case DeviceFamily::PIREL:
            return std::make_unique<PirelFactory>();
        case DeviceFamily::unknown:
            break;
    }
    return std::make_unique<UnknownDeviceTypeFactory>();
}

}  // namespace tarvek::detail
