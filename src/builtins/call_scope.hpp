#pragma once

// What the sequencer control built-ins take from the scope of their call:
// fresh registers, fresh labels and the predefined constants of the target.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "asm/asm_register.hpp"
#include "frontend/expression.hpp"
#include "lowering/resources.hpp"

namespace tarvek {

class CallScope {
  public:
    // `name` names the built-in in the refusal of a call without scope, a
    // fault of the caller.
    CallScope(const std::shared_ptr<Resources>& scope, const std::string& name)
        : scope_(*[&] {
              if (!scope) {
                  throw std::invalid_argument(name + " needs the scope of the call");
              }
              return scope.get();
          }()) {}

    AsmRegister freshRegister() { return AsmRegister(scope_.getRegisterNumber()); }
    std::string newLabel(const std::string& prefix) { return scope_.newLabel(prefix); }
    // A predefined constant of the target as an int.
    std::int32_t predefined(const std::string& name) {
        return scope_.readConst(name, EDirection::eOUT).value.toInt();
    }

  private:
    Resources& scope_;
};

}  // namespace tarvek
