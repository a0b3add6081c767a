#pragma once

// One row of the built-in registry: the name a program calls, the handler
// that serves it, the kinds it runs on, the names that replace it when it is
// deprecated, and whether FIFO play mode refuses it. The registry checks the
// device mask, warns about a deprecated name and applies the FIFO refusal
// before the handler runs, so no handler repeats those checks.
//
// Each group of built-ins keeps its rows in its own source file next to its
// handlers; builtin_rows.hpp joins the groups into one list in registration
// order.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "device/awg_device_type.hpp"

namespace tarvek {

class CustomFunctions;
class Resources;
class EvalResults;
struct EvalResultValue;

struct BuiltinRow {
    using Member = std::shared_ptr<EvalResults> (CustomFunctions::*)(
        const std::vector<EvalResultValue>&, std::shared_ptr<Resources>);

    // The name a program calls.
    const char* name;
    // The handler's name, as device refusals (73) give it; several names may
    // share one handler.
    const char* handler;
    // Never empty: the registry refuses a row without handler when it is
    // built.
    Member member;
    // The kinds the built-in runs on; none: every kind.
    std::optional<AwgDeviceMask> mask;
    // A deprecated name's replacements (warning 55 with one, 56 with two).
    std::array<const char*, 2> deprecatedFor{nullptr, nullptr};
    // Refused in FIFO play mode (58).
    bool fifoRefused = false;
};

// Device masks written from named kinds.
namespace kinds {
constexpr AwgDeviceMask none = 0;
constexpr AwgDeviceMask all = 0x1FF;
constexpr AwgDeviceMask of(AwgDeviceType kind) { return static_cast<AwgDeviceMask>(kind); }
constexpr AwgDeviceMask allBut(AwgDeviceMask excluded) { return all & ~excluded; }
constexpr AwgDeviceMask baltor = of(AwgDeviceType::baltor);
constexpr AwgDeviceMask quensa = of(AwgDeviceType::quensa);
constexpr AwgDeviceMask fendral = of(AwgDeviceType::fendral);
constexpr AwgDeviceMask vardelQa = of(AwgDeviceType::vardel_qa);
constexpr AwgDeviceMask vardelSg = of(AwgDeviceType::vardel_sg);
constexpr AwgDeviceMask vardelQcSg = of(AwgDeviceType::vardel_qc_sg);
constexpr AwgDeviceMask vardelLi = of(AwgDeviceType::vardel_li);
constexpr AwgDeviceMask palmevo = of(AwgDeviceType::palmevo);
constexpr AwgDeviceMask duvrik = of(AwgDeviceType::duvrik);
// The two generations that play with the older play engine.
constexpr AwgDeviceMask baltorFendral = baltor | fendral;
// The signal-generator kinds with oscillator control.
constexpr AwgDeviceMask sgKinds = quensa | vardelSg | vardelQcSg | vardelLi | palmevo | duvrik;
// The three newest generations.
constexpr AwgDeviceMask newest = vardelLi | palmevo | duvrik;
}  // namespace kinds

}  // namespace tarvek
