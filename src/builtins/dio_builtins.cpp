// Digital I/O, inter-instrument data and the sequencer id.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"setDIO", "setDIO", nullptr, std::nullopt},
    {"getDIO", "getDIO", nullptr, std::nullopt},
    {"getDIOTriggered", "getDIOTriggered", nullptr, std::nullopt},
    {"getTelarData", "getTelarData", nullptr, allBut(baltor), {"getFeedback", nullptr}},
    {"getFeedback", "getFeedback", nullptr, allBut(baltor)},
    {"setID", "setID", nullptr, allBut(vardelQa)},
    {"setReadoutRegisterAddress", "setID", nullptr, allBut(vardelQa), {"startQA", nullptr}},
    {"setSeqIndex", "setID", nullptr, allBut(vardelQa)},
    {"setWaveDIO", "setWaveDIO", nullptr, std::nullopt},
};

}  // namespace

std::span<const BuiltinRow> dioBuiltinRows() { return kRows; }

}  // namespace tarvek
