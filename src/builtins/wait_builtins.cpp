// Waiting: for a time, for the playing waveform, for triggers, for the
// grid and the synchronisation signal, for counters and the play queue.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"wait", "wait", nullptr, std::nullopt},
    {"waitWave", "waitWave", nullptr, allBut(vardelQa)},
    {"waitTrigger", "waitTrigger", nullptr, baltorFendral},
    {"waitAnaTrigger", "waitAnaTrigger", nullptr, baltorFendral},
    {"waitDigTrigger", "waitDigTrigger", nullptr, std::nullopt},
    {"waitOnGrid", "waitOnGrid", nullptr, newest},
    {"waitOnSync", "waitOnSync", nullptr, newest},
    {"waitDIOTrigger", "waitDIOTrigger", nullptr, std::nullopt},
    {"waitTelarTrigger", "waitTelarTrigger", nullptr, allBut(baltor)},
    {"waitCntTrigger", "waitCntTrigger", nullptr, quensa},
    {"waitPlayQueueEmpty", "waitPlayQueueEmpty", nullptr, quensa},
};

}  // namespace

std::span<const BuiltinRow> waitBuiltinRows() { return kRows; }

}  // namespace tarvek
