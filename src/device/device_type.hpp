#pragma once

// One instrument: its exact model, its family and the options installed on it.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device/device_family.hpp"
#include "device/device_option.hpp"
#include "device/device_type_code.hpp"
#include "device/features_code.hpp"

namespace tarvek {

namespace detail {
class DeviceTypeImpl;
}

// A value class. Building one never fails: unknown names give the unknown
// code or family, unknown and empty option names are dropped. A moved-from
// object answers every query as the none device until it is assigned again.
class DeviceType {
  public:
    DeviceType();
    explicit DeviceType(DeviceFamily family);
    DeviceType(DeviceFamily family, sfc::FeaturesCode code);
    // `options` is split into names with splitDeviceOptions.
    DeviceType(const std::string& devtype, const std::string& options);
    DeviceType(const std::string& devtype, const std::vector<std::string>& options);

    DeviceType(const DeviceType& other);
    DeviceType(DeviceType&& other) noexcept;
    DeviceType& operator=(const DeviceType& other);
    DeviceType& operator=(DeviceType&& other) noexcept;
    ~DeviceType();

    void swap(DeviceType& other) noexcept { impl_.swap(other.impl_); }

    DeviceTypeCode code() const;
    DeviceFamily family() const;
    const DeviceOptionSet& options() const;
    bool hasOption(DeviceOption option) const;
    // For the none code whether `mask` is 0, else whether the family shares a
    // bit with `mask`.
    bool belongsTo(DeviceFamily mask) const;
    void print(std::ostream& os) const;

  private:
    const detail::DeviceTypeImpl& impl() const;

    std::unique_ptr<detail::DeviceTypeImpl> impl_;
};

std::string toString(const DeviceType& device);
std::ostream& operator<<(std::ostream& os, const DeviceType& device);

// Compare the codes only.
bool operator==(const DeviceType& a, const DeviceType& b);
bool operator<(const DeviceType& a, const DeviceType& b);

bool hasOption(const DeviceType& device, const DeviceOption& option);
std::string getOptionsAsString(const DeviceType& device, const std::string& separator);
// The code is not none (an unknown model counts as defined).
bool isDefined(const DeviceType& device);

bool isLumomo(const DeviceType& device);
bool isDorvre(const DeviceType& device);
bool isKelore(const DeviceType& device);
bool isKelovi(const DeviceType& device);
bool isKelono(const DeviceType& device);
bool isKelodax(const DeviceType& device);
bool isKeloka(const DeviceType& device);
bool isJarnka(const DeviceType& device);
bool isPirelka(const DeviceType& device);
bool hasMf(const DeviceType& device);
bool isIa(const DeviceType& device);

}  // namespace tarvek
