/*
 * Keeps a device's code, family and option set in one polymorphic object that other code reads
 * through const accessors. A model's constructor hands these fields to DeviceTypeImpl and can
 * still add options through the protected addOption; the public methods declared here just read.
 * Assignment is deleted, so a holder replaces its object instead of overwriting it. The model
 * classes come from two macros, one for models that need no input and one for models that take a
 * features code.
 */
#pragma once

// The implementation objects behind DeviceType: one class per model, all
// differing only in how they are constructed.

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "device/clonable.hpp"
#include "device/device_family.hpp"
#include "device/device_option.hpp"
#include "device/device_type_code.hpp"
#include "device/features_code.hpp"

namespace tarvek::detail {

class DeviceTypeImpl : public utils::Clonable<DeviceTypeImpl> {
  public:
    DeviceTypeImpl();
    DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family);
    DeviceTypeImpl(DeviceTypeCode code, DeviceFamily family, DeviceOptionSet options);
    // Takes all three fields as one value, so a helper that works them out together can feed a
    // constructor's initializer list in one call.
    explicit DeviceTypeImpl(std::tuple<DeviceTypeCode, DeviceFamily, DeviceOptionSet> fields);
    DeviceTypeImpl(const DeviceTypeImpl&) = default;
    DeviceTypeImpl& operator=(const DeviceTypeImpl&) = delete;

    DeviceTypeCode code() const { return code_; }
    DeviceFamily family() const { return family_; }
    bool hasOption(DeviceOption option) const { return options_.contains(option); }
    const DeviceOptionSet& options() const { return options_; }

  protected:
    void addOption(DeviceOption option) { options_.insert(option); }

  private:
    // None of the models below declares its own doClone, so this override serves them too. A model
    // that gained fields would need its own override to keep them in a clone.
    std::unique_ptr<DeviceTypeImpl> doClone() const override;

    DeviceTypeCode code_;
    DeviceFamily family_;
    DeviceOptionSet options_;
};

class UnknownDevice : public DeviceTypeImpl {
  public:
    UnknownDevice();
};

// A model built from its name and option names (the compile path).
class GenericDeviceType : public DeviceTypeImpl {
  public:
    GenericDeviceType(const std::string& name, const std::vector<std::string>& optionNames);
};

#define TARVEK_MODEL_FROM_NOTHING(Name)  \
    class Name : public DeviceTypeImpl { \
      public:                            \
        Name();                          \
    }
// Being explicit keeps a plain 64-bit number from turning into a device unasked.
#define TARVEK_MODEL_FROM_CODE(Name)           \
    class Name : public DeviceTypeImpl {       \
      public:                                  \
        explicit Name(sfc::FeaturesCode code); \
    }

TARVEK_MODEL_FROM_NOTHING(Nesk);
TARVEK_MODEL_FROM_CODE(Neskka);
TARVEK_MODEL_FROM_CODE(Neskpe);
TARVEK_MODEL_FROM_NOTHING(Dorv);
TARVEK_MODEL_FROM_CODE(Dorvka);
TARVEK_MODEL_FROM_CODE(Dorvtu);
TARVEK_MODEL_FROM_CODE(Dorvre);
TARVEK_MODEL_FROM_CODE(Dorvmo);
TARVEK_MODEL_FROM_NOTHING(Lumo);
TARVEK_MODEL_FROM_CODE(Lumoka);
TARVEK_MODEL_FROM_CODE(Lumomo);
TARVEK_MODEL_FROM_NOTHING(Tavik);
TARVEK_MODEL_FROM_CODE(Tavik4);
TARVEK_MODEL_FROM_CODE(Tavik8);
// Kelo takes a code although it is the family's plain model: 0x20 holds model number 0 and still
// yields FF.
TARVEK_MODEL_FROM_CODE(Kelo);
TARVEK_MODEL_FROM_CODE(Kelore2);
TARVEK_MODEL_FROM_CODE(Kelore4);
TARVEK_MODEL_FROM_CODE(Kelovi2);
TARVEK_MODEL_FROM_CODE(Kelovi4);
TARVEK_MODEL_FROM_CODE(Kelovi8);
TARVEK_MODEL_FROM_CODE(Kelono);
TARVEK_MODEL_FROM_CODE(Keloka);
TARVEK_MODEL_FROM_NOTHING(Roban);
TARVEK_MODEL_FROM_CODE(Kelowol);
TARVEK_MODEL_FROM_CODE(Kelodax2);
TARVEK_MODEL_FROM_CODE(Kelodax4);
TARVEK_MODEL_FROM_CODE(Jarn);
TARVEK_MODEL_FROM_CODE(Jarnka);
TARVEK_MODEL_FROM_NOTHING(Hwmock);
TARVEK_MODEL_FROM_NOTHING(Wexo);
TARVEK_MODEL_FROM_CODE(Pirel);
TARVEK_MODEL_FROM_CODE(Pirelka);

#undef TARVEK_MODEL_FROM_NOTHING
#undef TARVEK_MODEL_FROM_CODE

}  // namespace tarvek::detail
