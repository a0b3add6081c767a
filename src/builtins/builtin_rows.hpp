#pragma once

// The rows of every group of built-ins, each defined in the group's own file
// beside its handlers. The registry joins them in the order of
// builtinGroups().

#include <array>
#include <span>

#include "builtins/builtin_row.hpp"

namespace tarvek {

std::span<const BuiltinRow> playBuiltinRows();
std::span<const BuiltinRow> tablePlayBuiltinRows();
std::span<const BuiltinRow> playSettingsBuiltinRows();
std::span<const BuiltinRow> dioBuiltinRows();
std::span<const BuiltinRow> triggerBuiltinRows();
std::span<const BuiltinRow> waitBuiltinRows();
std::span<const BuiltinRow> oscillatorWaitBuiltinRows();
std::span<const BuiltinRow> timingBuiltinRows();
std::span<const BuiltinRow> userRegisterBuiltinRows();
std::span<const BuiltinRow> prngBuiltinRows();
std::span<const BuiltinRow> readoutBuiltinRows();
std::span<const BuiltinRow> messageBuiltinRows();
std::span<const BuiltinRow> nodeWriteBuiltinRows();
std::span<const BuiltinRow> oscillatorBuiltinRows();

// Every group, in registration order.
inline std::array<std::span<const BuiltinRow> (*)(), 14> builtinGroups() {
    return {playBuiltinRows,        tablePlayBuiltinRows,  playSettingsBuiltinRows,
            dioBuiltinRows,         triggerBuiltinRows,    waitBuiltinRows,
            oscillatorWaitBuiltinRows, timingBuiltinRows,  userRegisterBuiltinRows,
            prngBuiltinRows,        readoutBuiltinRows,    messageBuiltinRows,
            nodeWriteBuiltinRows,   oscillatorBuiltinRows};
}

}  // namespace tarvek
