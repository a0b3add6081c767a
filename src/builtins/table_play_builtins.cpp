// Plays chosen at run time: command-table entries, Telar-data and DIO
// plays.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"playDIOWave", "playDIOWave", nullptr, baltorFendral, {}, true},
    {"playWaveDIO", "playWaveDIO", nullptr, sgKinds},
    {"playWaveTelar", "playWaveTelar", nullptr, sgKinds, {"executeTableEntry", nullptr}},
    {"executeTableEntry", "executeTableEntry", nullptr, sgKinds},
};

}  // namespace

std::span<const BuiltinRow> tablePlayBuiltinRows() { return kRows; }

}  // namespace tarvek
