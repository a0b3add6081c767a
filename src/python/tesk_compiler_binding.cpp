/*
 * Turns a Python call into a run of the compile entry and returns the image bytes with the decoded
 * extra data. pyCompileTesk converts options and keyword arguments to text while it holds the
 * interpreter lock, runCompileEntry gives the lock up for the compilation, and it is held again
 * before results become Python objects. makeTeskCompiler decides what is registered: the direct
 * function alone, or also a forwarding one that tries a separately installed package first.
 */
#include "python/tesk_compiler_binding.hpp"

#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <boost/exception/diagnostic_information.hpp>

#include "compiler/compile_tesk.hpp"
#include "foundation/calver.hpp"
#include "foundation/tracing/scoped_span.hpp"
#include "python/bytes_image.hpp"
#include "python/docstring.hpp"

namespace py = pybind11;

namespace tarvek {
namespace {

// One text passes through unchanged. Anything else is iterated and each item gets a trailing
// newline, so the list ["a", "b"] becomes "a\nb\n" and an empty list an empty text. An object that
// cannot be iterated raises Python's TypeError.
std::string optionsText(const py::object& options) {
    if (auto text = pyTryCast<std::string>(options)) {
        return std::move(*text);
    }
    std::string joined;
    for (const py::handle item : options) {
        joined += item.cast<std::string>();
        joined += '\n';
    }
    return joined;
}

// The compile entry, without the interpreter lock; the image is written
// straight into `image`'s bytes object, made (under the lock) once its size
// is known. Exceptions of the standard family keep their type (and so their
// Python class); anything else becomes a RuntimeError that still carries
// what is known of it.
std::string runCompileEntry(std::string_view code, const std::string& devtype,
                            const std::string& options, std::size_t index,
                            const std::string& kwargsJson, BytesImage& image) {
    // Obtained while the lock is still held. The release below lasts until this function returns
    // or throws; its destructor then takes the lock back, so callers can touch Python objects
    // again on both paths.
    const auto request = image.request();
    py::gil_scoped_release unlocked;
    try {
        return compileTesk(code, devtype, options, index, kwargsJson, CompileEntryLimits{},
                           request);
    } catch (const std::exception&) {
        // Without this clause the catch-all below would flatten standard exceptions into
        // runtime_error as well.
        throw;
    } catch (...) {
        throw std::runtime_error("Compilation failed: " +
                                 boost::current_exception_diagnostic_information());
    }
}

// The core package's compile_tesk: the separately installed package's
// function when its version is compatible with this one, else our own.
py::object forwardCompileTesk(const std::string& name, const py::object& code,
                              const py::object& devtype, const py::object& options,
                              const py::object& index, const py::kwargs& kwargs) {
    // The block covers the import, the version test and the forwarded call, so an ImportError from
    // any of these leads to the fallback at the end.
    try {
        const py::module_ package = py::module_::import("tarvek.tesk_compiler");
        const CalVer installed(py::str(package.attr("__version__")).cast<std::string>());
        const CalVer own = getPendraVersion();
        // Year and month must be equal and the patch at least our own: if ours is year 24, month
        // 7, patch 2, then patch 3 of that month is used, but patch 1 or month 8 is not.
        if (installed.year() == own.year() && installed.month() == own.month() &&
            installed.patch() >= own.patch()) {
            return package.attr(name.c_str())(code, devtype, options, index, **kwargs);
        }
        // A nonzero result means that a warning filter turned the warning into an exception. It is
        // thrown here and rethrown by the handler below, as it is neither a RuntimeError nor an
        // ImportError. Otherwise control goes on to the fallback.
        if (PyErr_WarnEx(PyExc_UserWarning,
                         "Installed version of tarvek-tesk-compiler is not compatible with this "
                         "version of tarvek.core. Falling back to own version.",
                         1) != 0) {
            throw py::error_already_set();
        }
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_RuntimeError)) {
            const py::object coreError =
                py::module_::import("tarvek.core.errors").attr("CoreError");
            const py::object error = coreError(e.value().attr("args")[py::int_(0)], 0x8000);
            // error_already_set picks up the pending Python error when it is constructed, so the
            // error has to be set first.
            PyErr_SetObject(coreError.ptr(), error.ptr());
            throw py::error_already_set();
        }
        if (!e.matches(PyExc_ImportError)) {  // ModuleNotFoundError is one
            throw;
        }
    }
    // The arguments stayed plain objects so that they could be forwarded as given; they are
    // converted to C++ types only on this path.
    return pyCompileTesk(code.cast<ProgramTextArgument>(), devtype.cast<std::string>(), options,
                         index.cast<std::size_t>(), kwargs);
}

}  // namespace

template <>
std::optional<std::string> pyTryCast<std::string>(const py::handle& object) {
    // The test on ndim comes before the caster so that arrays are left to iteration. A numpy.str_
    // scalar is a str with ndim 0 and still goes on to be read as text.
    if (py::hasattr(object, "ndim") && py::int_(object.attr("ndim")).cast<long long>() != 0) {
        return std::nullopt;
    }
    py::detail::make_caster<std::string> caster;
    if (!caster.load(object, true)) {
        return std::nullopt;
    }
    return py::detail::cast_op<std::string>(std::move(caster));
}

py::tuple pyCompileTesk(const ProgramTextArgument& code, const std::string& devtype,
                        const py::object& options, std::size_t index, const py::kwargs& kwargs) {
    // These two texts serve the span only; the compiler gets optionLines and kwargsJson. Being
    // declared before the span, they outlive it and the views passed to it.
    const std::string optionsShown = py::str(options).cast<std::string>();
    const std::string kwargsShown = py::str(py::handle(kwargs)).cast<std::string>();
    const tracing::ScopedSpan span(
        "tarvek.core", "compile_tesk()",
        {{"compileTesk.teskCode.sizeBytes", static_cast<std::int64_t>(code.size())},
         {"compileTesk.device.type", std::string_view(devtype)},
         {"compileTesk.device.awgCore", static_cast<std::int64_t>(index)},
         {"compileTesk.options", std::string_view(optionsShown)},
         {"compileTesk.kwargs", std::string_view(kwargsShown)}});

    const std::string optionLines = optionsText(options);
    const py::module_ json = py::module_::import("json");
    // A keyword value that JSON cannot represent makes json.dumps raise here, before the
    // compilation starts.
    const std::string kwargsJson = json.attr("dumps")(kwargs).cast<std::string>();

    BytesImage image;
    const std::string extra =
        runCompileEntry(code.text(), devtype, optionLines, index, kwargsJson, image);
    py::object imageBytes = image.take();

    // The text from the compile entry has to be valid JSON, or json.loads raises and the finished
    // image is dropped.
    py::object extraDict = json.attr("loads")(extra);
    return py::make_tuple(std::move(imageBytes), std::move(extraDict));
}

void makeTeskCompiler(py::module_& module, const std::string& name, bool inCore) {
    if (!inCore) {
        // kwargs needs no py::arg: pybind11 gathers there the keywords that match none of the four
        // named arguments.
        module.def(name.c_str(), &pyCompileTesk, docstring.c_str(), py::arg("code"),
                   py::arg("devtype"), py::arg("options") = "", py::arg("index") = 0);
        return;
    }
    module.def(("_" + name).c_str(), &pyCompileTesk, docstring.c_str(), py::arg("code"),
               py::arg("devtype"), py::arg("options") = "", py::arg("index") = 0);
    // The lambda keeps its own copy of `name`, because it is called long after the reference
    // passed to this function may have ended.
    module.def(
        name.c_str(),
        [name](const py::object& code, const py::object& devtype, const py::object& options,
               const py::object& index, const py::kwargs& kwargs) {
            return forwardCompileTesk(name, code, devtype, options, index, kwargs);
        },
        docstringWithNote.c_str(), py::arg("code"), py::arg("devtype"), py::arg("options") = "",
        py::arg("index") = 0);
}

}  // namespace tarvek
