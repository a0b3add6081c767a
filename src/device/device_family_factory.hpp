#pragma once

// Factories that build the model objects of one family, by default or from a
// features code.

#include <memory>

#include "device/device_type_impl.hpp"

namespace tarvek::detail {

class DeviceFamilyFactory {
  public:
    virtual ~DeviceFamilyFactory() = default;

    std::unique_ptr<DeviceTypeImpl> makeDeviceType() const { return makeDefault(); }
    std::unique_ptr<DeviceTypeImpl> makeDeviceType(sfc::FeaturesCode code) const {
        return doMakeDeviceType(code);
    }

  private:
    virtual std::unique_ptr<DeviceTypeImpl> makeDefault() const = 0;
    virtual std::unique_ptr<DeviceTypeImpl> doMakeDeviceType(sfc::FeaturesCode code) const = 0;
};

// The factory of `family`: none gives the none object, each single family the
// family's models, every other value the unknown device.
std::unique_ptr<DeviceFamilyFactory> makeDeviceFamilyFactory(DeviceFamily family);

}  // namespace tarvek::detail
