// Readout and feedback configuration.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"waitQAResultTrigger", "waitQAResultTrigger", nullptr, fendral},
    {"getQAResult", "getQAResult", nullptr, fendral},
    {"startQAResult", "startQAResult", nullptr, fendral, {"startQA", nullptr}},
    {"startQAMonitor", "startQAMonitor", nullptr, fendral, {"startQA", nullptr}},
    {"startQA", "startQA", nullptr, fendral | vardelQa},
    {"configureFeedbackProcessing", "configureFeedbackProcessing", nullptr, sgKinds},
};

}  // namespace

std::span<const BuiltinRow> readoutBuiltinRows() { return kRows; }

}  // namespace tarvek
