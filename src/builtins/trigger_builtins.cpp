// Trigger outputs, trigger inputs and counters.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"setTrigger", "setTrigger", nullptr, allBut(newest)},
    {"getTrigger", "getTrigger", nullptr, std::nullopt, {"getDigTrigger", "getAnaTrigger"}},
    {"setInternalTrigger", "setInternalTrigger", nullptr, newest},
    {"getAnaTrigger", "getAnaTrigger", nullptr, baltorFendral},
    {"getDigTrigger", "getDigTrigger", nullptr, std::nullopt},
    {"getCnt", "getCnt", nullptr, quensa},
};

}  // namespace

std::span<const BuiltinRow> triggerBuiltinRows() { return kRows; }

}  // namespace tarvek
