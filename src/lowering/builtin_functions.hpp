#pragma once

// What the evaluation of a call needs of the built-in function library, which
// lives in a later layer: whether a name is a built-in (user functions may not
// take such names) and the call itself. The library reports unknown names,
// device refusals and deprecations itself; it raises CustomFunctionsException,
// CustomFunctionsValueException or WavetableException for the call's
// evaluation to report at the call's line.

#include <memory>
#include <string>
#include <vector>

#include "lowering/eval_results.hpp"

namespace tarvek {

class Resources;

class BuiltinFunctions {
  public:
    virtual ~BuiltinFunctions() = default;

    virtual bool functionExists(const std::string& name) const = 0;
    virtual std::shared_ptr<EvalResults> call(const std::string& name,
                                              const std::vector<EvalResultValue>& args,
                                              std::shared_ptr<Resources> scope) = 0;
};

}  // namespace tarvek
