#pragma once

// The Python function compile_tesk: argument conversion, the compile entry
// run without the interpreter lock, and the result as (bytes, dict).

#include <cstddef>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "python/program_text_argument.hpp"

namespace tarvek {

// The body of compile_tesk. `options` is one text of option names (one per
// line) or an iterable of names; `kwargs` travel to the compile entry as the
// JSON text of Python's json.dumps. `code` is lent by the Python object for
// the call (see ProgramTextArgument), so the program text is not copied.
pybind11::tuple pyCompileTesk(const ProgramTextArgument& code, const std::string& devtype,
                              const pybind11::object& options, std::size_t index,
                              const pybind11::kwargs& kwargs);

// The object as text when it is one (str, bytes, bytearray); no value for
// anything else, and for arrays of one or more dimensions, which are
// iterated instead.
template <typename T>
std::optional<T> pyTryCast(const pybind11::handle& object);

template <>
std::optional<std::string> pyTryCast<std::string>(const pybind11::handle& object);

// Registers compile_tesk in `module` under `name`. With `inCore` the module is
// the core package's: pyCompileTesk goes under "_" + name and `name` is a
// function that forwards to the separately installed compiler package when a
// compatible version of it is installed, else to pyCompileTesk.
void makeTeskCompiler(pybind11::module_& module, const std::string& name, bool inCore);

}  // namespace tarvek
