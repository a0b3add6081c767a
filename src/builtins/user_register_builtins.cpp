// The user registers and the sweeper length.

#include "builtins/builtin_rows.hpp"
#include "builtins/custom_functions.hpp"

namespace tarvek {

namespace {

using namespace kinds;

const BuiltinRow kRows[] = {
    {"setUser", "setUserReg", nullptr, all, {"setUserReg", nullptr}},
    {"getUser", "getUserReg", nullptr, all, {"getUserReg", nullptr}},
    {"setUserReg", "setUserReg", nullptr, all},
    {"getUserReg", "getUserReg", nullptr, all},
    {"getSweeperLength", "getSweeperLength", nullptr, baltorFendral},
};

}  // namespace

std::span<const BuiltinRow> userRegisterBuiltinRows() { return kRows; }

}  // namespace tarvek
