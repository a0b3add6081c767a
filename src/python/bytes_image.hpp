#pragma once

// The image of a compilation written straight into a Python bytes object: the
// compile entry asks for a buffer once it knows the image's exact size, and
// gets the storage of a new bytes object made under the interpreter lock. No
// one else holds the object yet, so its bytes may be filled after the lock is
// given back.
//
// A large image is asked for with kLargeImageSlack bytes more than it needs,
// and the object is cut to the image's size once the compilation is over (in
// place: a shorter size never moves it). Why: when the C library's heap has
// no room for a block that large, the block gets a mapping of its own, and
// once such a block is freed the library serves every later block up to its
// size from the heap. A process that compiles the same program again would
// then keep each image in the heap, and the room of the image before (free,
// but still resident) would stay with the process between compilations,
// split by whatever small blocks land in it. Asked for a little more than
// the last image took, the next one gets a mapping of its own again and its
// memory goes back to the system with the bytes object.

#include <cstddef>
#include <new>

#include <pybind11/pybind11.h>

namespace tarvek {

class BytesImage {
  public:
    // Images from this size on are asked for with the slack: below it the
    // C library never maps a block of its own.
    static constexpr std::size_t kLargeImageBytes = std::size_t{128} << 10;
    // More than a page and the library's rounding of a mapped block, for
    // pages of up to 64 KiB. Never touched: a mapping's pages past the image
    // are not made resident, and heap room past it goes back when the
    // object is cut.
    static constexpr std::size_t kLargeImageSlack = std::size_t{128} << 10;

    BytesImage() = default;
    BytesImage(const BytesImage&) = delete;
    BytesImage& operator=(const BytesImage&) = delete;

    // A buffer request for the compile entry. The object must outlive the
    // compilation. A failed allocation is std::bad_alloc, with no Python
    // error left set.
    auto request() {
        return [this](std::size_t bytes) -> char* {
            const pybind11::gil_scoped_acquire locked;
            const std::size_t slack = bytes >= kLargeImageBytes ? kLargeImageSlack : 0;
            if (bytes > static_cast<std::size_t>(PY_SSIZE_T_MAX) - slack) {
                throw std::bad_alloc();
            }
            PyObject* const made =
                PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bytes + slack));
            if (made == nullptr) {
                PyErr_Clear();
                throw std::bad_alloc();
            }
            image_ = pybind11::reinterpret_steal<pybind11::object>(made);
            bytes_ = bytes;
            return PyBytes_AS_STRING(made);
        };
    }

    // The bytes object of exactly the image's size (None when no image was
    // asked for). Call with the interpreter lock held, once the compilation
    // is over.
    pybind11::object take() {
        if (!image_ || static_cast<std::size_t>(PyBytes_GET_SIZE(image_.ptr())) == bytes_) {
            return std::move(image_);
        }
        PyObject* bytes = image_.release().ptr();
        if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(bytes_)) != 0) {
            throw pybind11::error_already_set();
        }
        return pybind11::reinterpret_steal<pybind11::object>(bytes);
    }

  private:
    pybind11::object image_;
    std::size_t bytes_ = 0;
};

}  // namespace tarvek
