#pragma once

// The static scope, named "static": the language's predefined constants,
// chosen and valued for the target sequencer kind. Every lookup that leaves
// a compilation's scope tree at its root ends here. A lookup that finds a
// deprecated constant warns (each time), and a lookup of DEVICE_SAMPLE_RATE
// records that the program needs the sample rate, whether or not the kind
// declares it.

#include <string>

#include "compilation/compiler_message_collection.hpp"
#include "lowering/resources.hpp"

namespace tarvek {

struct AWGCompilerConfig;
struct DeviceConstants;

// Names of predefined constants that the built-ins look up.
inline constexpr char constDeviceSampleRate[] = "DEVICE_SAMPLE_RATE";
inline constexpr char constAwgMonitorTrigger[] = "AWG_MONITOR_TRIGGER";
inline constexpr char constAwgIntegrationArm[] = "AWG_INTEGRATION_ARM";
inline constexpr char constAwgIntegrationTrigger[] = "AWG_INTEGRATION_TRIGGER";
inline constexpr char telarDataRobanRegister[] = "TELAR_DATA_ROBAN_REGISTER";
inline constexpr char telarDataRobanDecoder[] = "TELAR_DATA_ROBAN_DECODER";

class StaticResources : public Resources {
  public:
    // `warningCallback` receives the deprecation warnings; reading a
    // deprecated constant with an empty callback raises
    // std::bad_function_call.
    explicit StaticResources(WarningCallback warningCallback);
    ~StaticResources() override;

    // Declares the predefined constants of `config.deviceType`, once, right
    // after construction.
    void init(const AWGCompilerConfig& config, const DeviceConstants& constants);

    // The constant (or null), with the two side effects above.
    Variable* getVariable(const std::string& name) override;

    // Set by every lookup of DEVICE_SAMPLE_RATE; never cleared.
    bool sampleRateUsed = false;
    WarningCallback warningCallback;

  protected:
    bool hasOwnLookup() const override { return true; }
};

}  // namespace tarvek
