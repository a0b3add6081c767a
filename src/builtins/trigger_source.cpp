// One program triggers externally either through the digital I/O or through
// Telar, never both: the first built-in of either kind claims the source.

#include "builtins/custom_functions.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"

namespace tarvek {

void CustomFunctions::claimTriggerSource(TriggerSource source) {
    const int wanted = static_cast<int>(source);
    if (state.triggerSource != static_cast<int>(TriggerSource::None) &&
        state.triggerSource != wanted) {
        throw CustomFunctionsException(errMsg[ErrorMessageT::MSG_79]);
    }
    state.triggerSource = wanted;
}

}  // namespace tarvek
