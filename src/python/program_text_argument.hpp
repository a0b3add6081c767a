#pragma once

// The program text of a compile_tesk call, taken from the Python object
// without a copy where that is safe: a str lends its UTF-8 form (which the
// str keeps and never changes) and bytes lend their buffer, both for as long
// as the call holds the argument. Only a bytearray is copied: it can change
// size under a compilation that runs without the interpreter lock.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <pybind11/pybind11.h>

namespace tarvek {

class ProgramTextArgument {
  public:
    ProgramTextArgument() = default;
    // Text that someone else keeps alive and unchanged for as long as this
    // argument is used.
    static ProgramTextArgument lent(std::string_view text) {
        ProgramTextArgument argument;
        argument.text_ = text;
        return argument;
    }
    static ProgramTextArgument owned(std::string text) {
        ProgramTextArgument argument;
        argument.owner_ = std::make_shared<const std::string>(std::move(text));
        argument.text_ = *argument.owner_;
        return argument;
    }

    std::string_view text() const { return text_; }
    std::size_t size() const { return text_.size(); }

  private:
    // Shared, so that a copy of the argument points at the same text.
    std::shared_ptr<const std::string> owner_;
    std::string_view text_;
};

}  // namespace tarvek

namespace pybind11::detail {

// Accepts what the binding library's text conversion accepts (str as UTF-8,
// bytes, bytearray) and shows as "str" in the signature.
template <>
struct type_caster<tarvek::ProgramTextArgument> {
    PYBIND11_TYPE_CASTER(tarvek::ProgramTextArgument, const_name("str"));

    bool load(handle source, bool /*convert*/) {
        if (!source) {
            return false;
        }
        PyObject* const object = source.ptr();
        if (PyUnicode_Check(object)) {
            Py_ssize_t size = -1;
            const char* const utf8 = PyUnicode_AsUTF8AndSize(object, &size);
            if (utf8 == nullptr) {  // a lone surrogate has no UTF-8 form
                PyErr_Clear();
                return false;
            }
            value = tarvek::ProgramTextArgument::lent({utf8, static_cast<std::size_t>(size)});
            return true;
        }
        if (PyBytes_Check(object)) {
            value = tarvek::ProgramTextArgument::lent(
                {PyBytes_AS_STRING(object), static_cast<std::size_t>(PyBytes_GET_SIZE(object))});
            return true;
        }
        if (PyByteArray_Check(object)) {
            value = tarvek::ProgramTextArgument::owned(
                std::string(PyByteArray_AS_STRING(object),
                            static_cast<std::size_t>(PyByteArray_GET_SIZE(object))));
            return true;
        }
        return false;
    }

    static handle cast(const tarvek::ProgramTextArgument& source, return_value_policy /*policy*/,
                       handle /*parent*/) {
        const std::string_view text = source.text();
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
    }
};

}  // namespace pybind11::detail
