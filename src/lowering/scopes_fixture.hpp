#pragma once

// Test helpers: the scopes of one compilation, built as the pipeline builds
// them, with the deprecation warnings collected.

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "compilation/awg_compiler_config.hpp"
#include "device/device_constants.hpp"
#include "lowering/global_resources.hpp"
#include "lowering/static_resources.hpp"
#include "value/resources_exception.hpp"

namespace tarvek::testing {

struct Compilation {
    explicit Compilation(AwgDeviceType kind = AwgDeviceType::baltor,
                         double sampleRate = std::numeric_limits<double>::quiet_NaN()) {
        statics = std::make_shared<StaticResources>(
            [this](const std::string& text) { warnings.push_back(text); });
        AWGCompilerConfig config;
        config.deviceType = kind;
        config.sampleRate = sampleRate;
        statics->init(config, getDeviceConstants(kind));
        global = std::make_shared<GlobalResources>(statics);
    }
    // The warning callback refers to this object.
    Compilation(const Compilation&) = delete;
    Compilation& operator=(const Compilation&) = delete;

    std::vector<std::string> warnings;
    std::shared_ptr<StaticResources> statics;
    std::shared_ptr<GlobalResources> global;
};

// `prefix` followed by the decimal `number`.
inline std::string numberedName(const char* prefix, int number) {
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

// The text of the ResourcesException that `action` raises, or "<none>".
template <typename Action>
std::string resourcesError(Action&& action) {
    try {
        action();
    } catch (const ResourcesException& e) {
        return e.what();
    }
    return "<none>";
}

}  // namespace tarvek::testing
