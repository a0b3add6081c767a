#pragma once

// The image of a compilation written straight into a Python bytes object: the
// compile entry asks for a buffer once it knows the image's exact size, and
// gets the storage of a new bytes object made under the interpreter lock. No
// one else holds the object yet, so its bytes may be filled after the lock is
// given back.

#include <cstddef>
#include <new>

#include <pybind11/pybind11.h>

namespace tarvek {

// A buffer request of the compile entry that puts the bytes object it makes
// into `image` (which must outlive the compilation). A failed allocation is
// std::bad_alloc, with no Python error left set.
inline auto bytesImageRequest(pybind11::object& image) {
    return [&image](std::size_t bytes) -> char* {
        const pybind11::gil_scoped_acquire locked;
        PyObject* const made = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bytes));
        if (made == nullptr) {
            PyErr_Clear();
            throw std::bad_alloc();
        }
        image = pybind11::reinterpret_steal<pybind11::object>(made);
        return PyBytes_AS_STRING(made);
    };
}

}  // namespace tarvek
