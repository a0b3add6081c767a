#pragma once

// The refusals the instruction builders share.

#include <string>

#include "asm/asm_register.hpp"

namespace tarvek::detail {

// Throws ResourcesException "<name> command without valid register".
[[noreturn]] void refuseRegister(const std::string& name);
// The same unless `r` is valid.
inline void requireRegister(AsmRegister r, const std::string& name) {
    if (!r.isValid()) {
        refuseRegister(name);
    }
}
// Throws ResourcesException "<name> is not a valid opcode".
[[noreturn]] void refuseOpcode(const char* name);

}  // namespace tarvek::detail
