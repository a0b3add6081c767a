// A module for the tests only: compile_tesk registered as the core package
// registers it (a forwarding function and the module's own under
// "_compile_tesk").

#include <pybind11/pybind11.h>

#include "python/tesk_compiler_binding.hpp"

PYBIND11_MODULE(_tesk_compiler_core_probe, module) {
    tarvek::makeTeskCompiler(module, "compile_tesk", true);
}
