// Timing and synchronisation: timestamps, timed execution, the
// synchronisation of a device group and the real-time logger.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"waitTimestamp", "waitTimestamp", nullptr, quensa},
    {"now", "now", nullptr, baltorFendral},
    {"at", "at", nullptr, baltorFendral},
    {"sync", "sync", nullptr, allBut(vardelQa)},
    {"resetRTLoggerTimestamp", "resetRTLoggerTimestamp", nullptr, allBut(baltor | vardelQa)},
};

}  // namespace

std::span<const BuiltinRow> timingBuiltinRows() { return kRows; }

}  // namespace tarvek
