// The extension module _tesk_compiler. Initialisation checks that the
// interpreter is the one the module was built for, sets the module's
// docstring, version and source revision, and registers compile_tesk;
// nothing else runs at import.

#include <exception>

#include <pybind11/pybind11.h>

#include "foundation/calver.hpp"
#include "python/interpreter_version.hpp"
#include "python/tesk_compiler_binding.hpp"

namespace py = pybind11;

namespace {

constexpr const char* kBuiltFor =
    PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION);

void initialise(py::module_& module) {
    module.attr("__doc__") = "Morvane Pendra Tesk Compiler.";
    module.attr("__version__") = tarvek::PendraVersion::fullVersionWithBuild;
    module.attr("__commit_hash__") = tarvek::PendraVersion::commitHash;
    tarvek::makeTeskCompiler(module, "compile_tesk", false);
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit__tesk_compiler() {
    if (const auto mismatch = tarvek::interpreterVersionMismatch(kBuiltFor, Py_GetVersion())) {
        PyErr_SetString(PyExc_ImportError, mismatch->c_str());
        return nullptr;
    }
    PYBIND11_ENSURE_INTERNALS_READY
    static py::module_::module_def definition;
    // As the binding library's own module macro does: the borrowed reference
    // is handed to the interpreter, which takes it over.
    auto module = py::module_::create_extension_module("_tesk_compiler", nullptr, &definition);
    try {
        initialise(module);
        return module.ptr();
    } catch (py::error_already_set& e) {
        py::raise_from(e, PyExc_ImportError, "initialization failed");
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
        return nullptr;
    }
}
